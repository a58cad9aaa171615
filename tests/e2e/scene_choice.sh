#!/usr/bin/env bash
# A scene, clip or variant the file lacks ends the demo and a recording with one ERROR line that
# lists what the file has, and status 2, before any window or video file is made (so also without
# a display); --help with a scene file lists what it has.
# Usage: scene_choice.sh VORBEL_BINARY
set -uo pipefail
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > two.gltf <<'GLTF'
{"asset": {"version": "2.0"}, "scene": 0,
 "scenes": [{"name": "Main", "nodes": [0]}, {"name": "Alt", "nodes": [1]}],
 "nodes": [{"name": "a"}, {"name": "b"}],
 "animations": [{"name": "Idle", "channels": [], "samplers": []}],
 "extensions": {"KHR_materials_variants": {"variants": [{"name": "Red"}, {"name": "Blue"}]}}}
GLTF
fail=0
run() {  # expected-status expected-output args...
  local status=$1 expected=$2; shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_CONFIG_HOME= timeout 60 "$binary" "$@" \
    </dev/null >out.txt 2>err.txt
  local got=$?
  if [ "$got" -ne "$status" ]; then echo "$*: exit status $got, expected $status"; fail=1; fi
  if ! grep -qxF -- "$expected" out.txt; then
    echo "$*: no line '$expected' in:"; cat out.txt; fail=1
  fi
  if [ "$status" -eq 2 ] && [ "$(grep -c '^ERROR: ' out.txt)" -ne 1 ]; then
    echo "$*: not exactly one ERROR line:"; cat out.txt; fail=1
  fi
}
run 2 'ERROR: the file has no scene "Nope"; it has: 0 "Main", 1 "Alt"' two.gltf --scene Nope
run 2 'ERROR: the file has no scene 2; it has: 0 "Main", 1 "Alt"' two.gltf --scene 2
run 2 'ERROR: the file has no animation "Run"; it has: 0 "Idle"' two.gltf --animation Run
run 2 'ERROR: the file has no variant "Green"; it has: "Red", "Blue"' two.gltf --variant Green --scene Alt
run 2 'ERROR: the file has no scene "Nope"; it has: 0 "Main", 1 "Alt"' two.gltf --scene Nope --record out.mp4
if [ -e out.mp4 ]; then echo "the failed recording left out.mp4 behind"; fail=1; fi
run 0 '  scenes: 0 "Main", 1 "Alt"' two.gltf --help
run 0 '  variants: "Red", "Blue"' two.gltf --help
exit $fail
