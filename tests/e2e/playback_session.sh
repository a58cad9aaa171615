#!/usr/bin/env bash
# Pause, seek and reload in the real demo under its own X server, with key events from xdotool:
# the printed lines and the demo time after each key, a paused picture that holds still, F6 with
# the debug quads on that gives back the same picture (the occlusion and the water included), a
# shader broken on disk before F6 (the picture stays, the compile report is printed), a scene
# file broken before F7, and GL debug output on throughout without a GL error.
# Usage: playback_session.sh VORBEL_BINARY SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/x_session.sh"
show_failure() {
  echo "--- standard output"; grep -v '^Loading node' "$work/out.txt" | tail -n 60
  mkdir -p "${TMPDIR:-/tmp}/vorbel-e2e" && cp "$work"/*.png "${TMPDIR:-/tmp}/vorbel-e2e/" 2>/dev/null
}
# The assets by link, except the shaders and the scene file, which the test breaks.
mkdir -p "$work/assets" "$work/scene"
for entry in "$source_dir"/assets/*; do
  [ "$(basename "$entry")" = shader ] || ln -s "$entry" "$work/assets/"
done
cp -r "$source_dir/assets/shader" "$work/assets/shader"
for entry in "$source_dir"/assets/models/All/*; do ln -s "$entry" "$work/scene/"; done
rm "$work/scene/sphere.gltf" && cp "$source_dir/assets/models/All/sphere.gltf" "$work/scene/"
cp "$(dirname "$0")/small.ini" "$work/"
cd "$work"

seconds() { sed -E 's/.* ([0-9]+\.[0-9]+) s.*/\1/'; }
# Mean grey level (0..1) of the window's picture.
brightness() {
  import -window "$window" "$1" 2>/dev/null
  convert "$1" -colorspace gray -format "%[fx:mean]" info:
}

VORBEL_GL_DEBUG=1 "$binary" scene/sphere.gltf --settings small.ini </dev/null >out.txt 2>err.txt &
pid=$!
find_demo_window

paused=$(key space '^Paused at [0-9]+\.[0-9]{2} s$')
check $? "Space printed no pause line"
t0=$(echo "$paused" | seconds)
awk -v t="$t0" 'BEGIN { exit !(t > 0) }'
check $? "the demo time did not run before the pause ($t0 s)"
expect_seek() {  # expect_seek KEYS SECONDS
  local line
  line=$(key "$1" '^Seek to ')
  [ "$line" = "Seek to $2 s" ]
  check $? "$1 printed '$line', expected 'Seek to $2 s'"
}
expect_seek Right "$(awk -v t="$t0" 'BEGIN { printf "%.2f", t + 5 }')"
expect_seek shift+Right "$(awk -v t="$t0" 'BEGIN { printf "%.2f", t + 35 }')"
expect_seek Left "$(awk -v t="$t0" 'BEGIN { printf "%.2f", t + 30 }')"
expect_seek shift+Left "$(awk -v t="$t0" 'BEGIN { printf "%.2f", t }')"
expect_seek Home 0.00
line=$(key space '^Playing from ')
[ "$line" = "Playing from 0.00 s" ]
check $? "Space after Home printed '$line'"
sleep 3
line=$(key space '^Paused at ')
t1=$(echo "$line" | seconds)
awk -v t="$t1" 'BEGIN { exit !(t > 0 && t < 60) }'
check $? "the demo time did not run on from 0 ($line)"

# Paused, with the debug quads on: the picture holds still, the water included.
key F1 '^DebugQuads: 1$' >/dev/null
check $? "F1 printed no DebugQuads line"
sleep 2
lit_before=$(brightness before_f6.png)
sleep 3
import -window "$window" paused_later.png 2>/dev/null
moved=$(compare -metric AE -fuzz 2% before_f6.png paused_later.png null: 2>&1)
[ "$moved" = 0 ]
check $? "the paused picture moved: $moved pixels differ after 3 s"

# A shader broken on disk: F6 prints its compile report, keeps the old program and the picture.
echo "this is not GLSL" >> assets/shader/texture_pbr.frag
before=$(lines_now)
line=$(key F6 '^Shaders reloaded: ')
[[ "$line" =~ ^Shaders\ reloaded:\ ([0-9]+)\ of\ ([0-9]+)\ programs\;\ ([0-9]+)\ kept\ the\ old\ program$ ]] &&
  [ "${BASH_REMATCH[3]}" -ge 1 ] && [ $((BASH_REMATCH[1] + BASH_REMATCH[3])) -eq "${BASH_REMATCH[2]}" ]
check $? "F6 with a broken shader printed '$line'"
tail -n +"$((before + 1))" out.txt | grep -qx "ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT"
check $? "F6 printed no compile report for the broken fragment shader"
sleep 3
lit_after=$(brightness after_f6.png)
awk -v a="$lit_before" -v b="$lit_after" 'BEGIN { d = a - b; exit !(a > 0.03 && (d < 0 ? -d : d) < 0.02) }'
check $? "the picture changed after F6 with a broken shader (mean grey $lit_before, then $lit_after)"
cp "$source_dir/assets/shader/texture_pbr.frag" assets/shader/texture_pbr.frag
line=$(key F6 '^Shaders reloaded: ')
[[ "$line" =~ ^Shaders\ reloaded:\ ([0-9]+)\ of\ ([0-9]+)\ programs$ ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]
check $? "F6 with good shaders printed '$line'"
# Rebuilt programs get every value again: the occlusion quads and the water look as before.
sleep 3
import -window "$window" after_good_f6.png 2>/dev/null
changed=$(compare -metric AE -fuzz 3% before_f6.png after_good_f6.png null: 2>&1)
awk -v n="$changed" 'BEGIN { exit !(n != "" && n + 0 <= 320 * 180 / 200) }'
check $? "the picture changed after F6: $changed pixels differ"
key F1 '^DebugQuads: 0$' >/dev/null
sleep 2
lit_before=$(brightness before_f7.png)

# F7 keeps the demo time; a broken scene file keeps the old scene.
line=$(key F7 '^Scene reload')
[ "$line" = "Scene reloaded: scene/sphere.gltf at $t1 s" ]
check $? "F7 printed '$line', expected the demo time $t1 s"
echo "{ broken" > scene/sphere.gltf
line=$(key F7 '^Scene reload')
[ "$line" = "Scene reload failed: scene/sphere.gltf did not load; the old scene stays" ]
check $? "F7 with a broken file printed '$line'"
sleep 3
lit_kept=$(brightness after_f7.png)
awk -v a="$lit_before" -v b="$lit_kept" 'BEGIN { d = a - b; exit !((d < 0 ? -d : d) < 0.02) }'
check $? "the picture changed after a failed F7 (mean grey $lit_before, then $lit_kept)"

# The shader broken on purpose reports through the compiler; nothing else may fail.
! grep -E "^GL ERROR" out.txt | grep -v "^GL ERROR (shader compiler, error)"
check $? "the session made GL errors"
escape_ends_demo "$window"
exit $fail
