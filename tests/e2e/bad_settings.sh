#!/usr/bin/env bash
# The real demo started with settings no device can honour: a negative window height, a
# shadow-map edge of a billion pixels and a preset that does not exist, while it holds a frame
# rate (so the scale moves and the frame targets are made anew). It warns about each with the
# value it uses instead, runs, makes no GL error (debug output on) and ends with status 0 on
# Escape.
# Usage: bad_settings.sh VORBEL_BINARY SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/x_session.sh"
mkdir "$work/assets"
for entry in "$source_dir"/assets/*; do
  [ "$(basename "$entry")" = settings.ini ] || ln -s "$entry" "$work/assets/"
done
sed -e 's/^height = .*/height = -5/' -e 's/^\(; \)\{0,1\}size = .*/size = 1000000000/' \
  -e 's/^preset = .*/preset = fastest/' -e 's/^targetFps = .*/targetFps = 500/' \
  "$source_dir/assets/settings.ini" > "$work/assets/settings.ini"
cd "$work"

VORBEL_GL_DEBUG=1 "$binary" </dev/null >out.txt 2>err.txt &
pid=$!
deadline=$((SECONDS + 600))
until grep -qxF "Let's get the party started" out.txt; do
  if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then break; fi
  sleep 0.2
done
grep -qxF "Let's get the party started" out.txt
check $? "the banner did not appear"
sleep 3  # a few frames
window=$(xdotool search --name '^VORBEL$' | head -n 1)
test -n "$window"
check $? "no window titled VORBEL"
escape_ends_demo "$window"

grep -qxF "WARNING: [window] height = -5 is outside 2 to 8192; using 2" out.txt
check $? "no warning about the window height"
grep -qxF "WARNING: [shadows] size = 1000000000 is outside 1 to 4096; using 4096" out.txt
check $? "no warning about the shadow-map size"
grep -qxF "WARNING: [render] preset = fastest is not low, medium, high or ultra; using high" out.txt
check $? "no warning about the preset"
grep -qxF "GL debug output on" out.txt
check $? "the GL debug output was not switched on"
! grep -E "^GL ERROR" out.txt
check $? "the demo made GL errors"
exit $fail
