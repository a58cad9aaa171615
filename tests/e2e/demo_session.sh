#!/usr/bin/env bash
# Drives the real demo like a user: its own X server, a working directory holding the assets, real
# key events from xdotool and a screenshot of the screen.
# Usage: demo_session.sh VORBEL_BINARY SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/x_session.sh"
show_failure() {
  echo "--- standard output"; cat "$work/out.txt"
  echo "--- standard error (last lines)"; tail -n 20 "$work/err.txt"
  mkdir -p "${TMPDIR:-/tmp}/vorbel-e2e" && cp "$work"/*.png "${TMPDIR:-/tmp}/vorbel-e2e/" 2>/dev/null
}
mkdir "$work/assets"
for entry in "$source_dir"/assets/*; do ln -s "$entry" "$work/assets/"; done
cd "$work"

# Waits until standard output holds a line equal to $1 (at most $2 seconds).
wait_for_line() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    grep -qxF -- "$1" out.txt && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# White pixels (grey level above 90 %) of the screen within WIDTHxHEIGHT+X+Y.
white_pixels() {
  import -window root "$2" 2>/dev/null
  convert "$2" -crop "$1" +repage -colorspace gray -threshold 90% \
    -format "%[fx:round(mean*w*h)]" info:
}

# Debug output on: every GL error and driver warning comes out as a line, and an error fails.
VORBEL_GL_DEBUG=1 "$binary" </dev/null >out.txt 2>err.txt &
pid=$!

wait_for_line "Let's get the party started" 600
check $? "the banner did not appear"
[ $fail -eq 0 ] || exit 1
sleep 2  # a few frames
window=$(xdotool search --name '^VORBEL$' | head -n 1)
test -n "$window"
check $? "no window titled VORBEL"
xdotool mousemove 640 360

# The frame-time line sits at the top right: x from 896, baseline 36 pixels below the top.
hud_area=384x44+896+0
before=$(white_pixels $hud_area before.png)

xdotool key F2
wait_for_line "HUD: 1" 120
check $? "F2 printed no HUD line"
for i in 1 2 3; do xdotool key F4; done
wait_for_line "ShadowMode: 0; (0 = soft, 1 = hard, 2 = none)" 120
check $? "F4 three times did not cycle back to 0"
xdotool key F5
wait_for_line "SSAO: 0" 120
check $? "F5 printed no SSAO line"

# The HUD text shows up within a few frames.
after=$before
for attempt in $(seq 1 60); do
  after=$(white_pixels $hud_area hud.png)
  [ "$after" -ge $((before + 150)) ] && break
  sleep 1
done
[ "$after" -ge $((before + 150)) ]
check $? "no HUD text on screen (white pixels before F2: $before, after: $after)"

escape_ends_demo

expected="******( 0 0 )************( 0 0 )***********( 0 0 )******
Let's get the party started
HUD: 1
ShadowMode: 1; (0 = soft, 1 = hard, 2 = none)
ShadowMode: 2; (0 = soft, 1 = hard, 2 = none)
ShadowMode: 0; (0 = soft, 1 = hard, 2 = none)
SSAO: 0"
actual=$(grep -E "^(\*\*\*\*\*\*\(|Let's get the party|HUD: |ShadowMode: |SSAO: )" out.txt)
[ "$actual" = "$expected" ]
check $? "banner and switch lines differ"
# The banner's two lines follow each other directly.
grep -A1 -xF "******( 0 0 )************( 0 0 )***********( 0 0 )******" out.txt | tail -n 1 |
  grep -qxF "Let's get the party started"
check $? "the banner lines are not adjacent"
! grep -E "^ERR" out.txt
check $? "start-up reported errors"
grep -qxF "GL debug output on" out.txt
check $? "the GL debug output was not switched on"
! grep -E "^GL ERROR" out.txt
check $? "the demo made GL errors"
exit $fail
