#!/usr/bin/env bash
# F7 over and over in the real demo under its own X server: every reload frees the scene it
# replaces, so resident memory after eleven reloads stays within 40 MB of memory after the first,
# and the paused picture after the last reload is the picture after the first. GL debug output is
# on throughout and no GL error may appear.
# Usage: reload_memory.sh VORBEL_BINARY SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/x_session.sh"
show_failure() {
  echo "--- standard output"; grep -E '^(ERROR|WARNING|GL ERROR|Scene|Paused)' "$work/out.txt" | tail -n 40
  mkdir -p "${TMPDIR:-/tmp}/vorbel-e2e" && cp "$work"/*.png "${TMPDIR:-/tmp}/vorbel-e2e/" 2>/dev/null
}
cp "$(dirname "$0")/small.ini" "$work/"
cd "$work"
ln -s "$source_dir/assets" assets

# The demo keeps drawing while paused, and each frame allocates and frees its own working memory:
# the lowest of ten readings over five seconds is the memory the demo holds. The readings start
# after the first frames of the new scene have built their program variants (each draw's program
# is compiled when it is first drawn, a second or more on a software rasteriser): earlier, the
# lowest reading can be the scene without its programs.
resident_kb() {
  local low= now
  sleep 4
  for _ in $(seq 10); do
    now=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    if [ -z "$low" ] || [ "$now" -lt "$low" ]; then low=$now; fi
    sleep 0.5
  done
  echo "$low"
}

VORBEL_GL_DEBUG=1 "$binary" --settings small.ini </dev/null >out.txt 2>err.txt &
pid=$!
find_demo_window
key space '^Paused at ' >/dev/null
check $? "Space printed no pause line"

key F7 '^Scene reloaded: ' >/dev/null
check $? "the first F7 printed no reload line"
first=$(resident_kb)
import -window "$window" first.png 2>/dev/null
start=$SECONDS
for n in $(seq 10); do
  key F7 '^Scene reloaded: ' >/dev/null
  check $? "F7 number $((n + 1)) printed no reload line"
done
echo "ten reloads took $((SECONDS - start)) s"
last=$(resident_kb)
import -window "$window" last.png 2>/dev/null
echo "resident memory after the first reload: $((first / 1024)) MB, after eleven: $((last / 1024)) MB"
[ $((last - first)) -le $((40 * 1024)) ]
check $? "resident memory grew by $(((last - first) / 1024)) MB over ten reloads"

# The scene drawn after the last reload is the one drawn after the first. Each load draws new
# random numbers for the water's ripples and the occlusion noise, which move a few pixels a little;
# a texture, mesh or map freed while still in use changes far more.
lit=$(convert first.png -colorspace gray -format "%[fx:mean]" info:)
awk -v a="$lit" 'BEGIN { exit !(a > 0.03) }'
check $? "the picture after the first reload is black (mean grey $lit)"
changed=$(compare -metric AE -fuzz 10% first.png last.png null: 2>&1)
awk -v n="$changed" 'BEGIN { exit !(n != "" && n + 0 <= 320 * 180 / 100) }'
check $? "the picture changed over ten reloads: $changed pixels differ"

! grep -E "^GL ERROR" out.txt
check $? "the session made GL errors"
escape_ends_demo "$window"
exit $fail
