#!/usr/bin/env bash
# The demo started without a display from a folder without assets (and with no settings of the
# user's) reads the shipped settings, reports the failed start with a pointer to recording, and
# ends with status 1 at once, since standard input is no terminal.
# Usage: no_display.sh VORBEL_BINARY
set -uo pipefail
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_CONFIG_HOME= timeout 60 "$binary" </dev/null >out.txt 2>err.txt
status=$?
# The build tree's own data folder lies beside the binary.
expected="Settings: $(realpath "$(dirname "$binary")/assets/settings.ini")
ERROR: Failed to start GLFW
The real-time demo needs a display (DISPLAY is not set); vorbel --record FILE renders the demo without one."
fail=0
if [ "$status" -ne 1 ]; then echo "exit status $status, expected 1"; fail=1; fi
if [ "$(cat out.txt)" != "$expected" ]; then
  echo "standard output differs; got:"; cat out.txt; fail=1
fi
exit $fail
