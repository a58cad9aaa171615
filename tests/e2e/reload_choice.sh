#!/usr/bin/env bash
# F7 in the real demo keeps the scene chosen with --scene: the reload builds the chosen scene of
# the new file again, looked up by name; a file that no longer has it keeps the old scene.
# Usage: reload_choice.sh VORBEL_BINARY SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/x_session.sh"
cd "$work"
cp "$source_dir/tests/e2e/small.ini" .
scene_file() {  # scene_file FIRST_SCENE_NAME SECOND_SCENE_NAME DEFAULT_SCENE
  cat > two.gltf <<GLTF
{"asset": {"version": "2.0"}, "scene": $3,
 "scenes": [{"name": "$1", "nodes": [0]}, {"name": "$2", "nodes": [1]}],
 "nodes": [{"name": "InMain"}, {"name": "InAlt"}]}
GLTF
}
scene_file Main Alt 0
"$binary" two.gltf --scene Alt --settings small.ini </dev/null >out.txt 2>err.txt &
pid=$!
find_demo_window
grep -qx 'Loading node: InAlt' out.txt && ! grep -qx 'Loading node: InMain' out.txt
check $? "the start did not build scene Alt alone"

# The scenes swap places and the file's default becomes scene 1: the name finds Alt at its new
# index 0 (neither the old index nor the default would).
scene_file Alt Main 1
before=$(lines_now)
line=$(key F7 '^Scene reload')
echo "$line" | grep -qE '^Scene reloaded: two\.gltf at [0-9]+\.[0-9]{2} s$'
check $? "F7 printed '$line'"
tail -n +"$((before + 1))" out.txt | grep -x 'Loading node: In.*' | tr '\n' ' ' | grep -qx 'Loading node: InMain '
check $? "F7 did not build the scene named Alt (now scene 0, holding InMain)"

# A file without the name: one ERROR line listing the scenes, and the old scene stays.
scene_file Main Other 0
line=$(key F7 '^Scene reload')
[ "$line" = "Scene reload failed: two.gltf lacks the chosen scene, clip or variant; the old scene stays" ]
check $? "F7 with the name gone printed '$line'"
grep -qx 'ERROR: the file has no scene "Alt"; it has: 0 "Main", 1 "Other"' out.txt
check $? "no ERROR line listing the file's scenes"
escape_ends_demo "$window"
exit $fail
