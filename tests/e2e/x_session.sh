# The start shared by the end-to-end runs of the real demo on an X server. Sourced by a script
# called as SCRIPT VORBEL_BINARY SOURCE_DIR: it runs the script again under its own Xvfb, then
# gives it a scratch folder ($work), the demo's process id slot ($pid), the `check` helper and a
# cleanup at exit that stops a demo still running and, after a failed check, calls
# `show_failure` (the script may define its own before the first check), and helpers that wait
# for the demo's lines and press its keys.
binary=$(realpath "$1")
source_dir=$(realpath "$2")

if [ -z "${VORBEL_E2E_SERVER:-}" ]; then
  exec env VORBEL_E2E_SERVER=1 xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$binary" "$source_dir"
fi

work=$(mktemp -d)
pid=
fail=0
show_failure() { echo "--- standard output"; cat "$work/out.txt"; }
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ "$fail" -ne 0 ]; then show_failure; fi
  rm -rf "$work"
}
trap cleanup EXIT
check() {  # check CONDITION_STATUS MESSAGE
  if [ "$1" -ne 0 ]; then echo "FAILED: $2"; fail=1; fi
}
# The demo's standard output is out.txt in the folder the script works in.
lines_now() { wc -l < out.txt; }
# The next line matching the regular expression $1 after line $2 of the output (at most $3 s).
wait_after() {  # wait_after REGEX LINE_COUNT SECONDS
  local deadline=$((SECONDS + $3)) hit
  while [ $SECONDS -lt $deadline ]; do
    hit=$(tail -n +"$(($2 + 1))" out.txt | grep -E -- "$1" | head -n 1)
    if [ -n "$hit" ]; then echo "$hit"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# Presses a key in the demo's window ($window) and prints the line it answers with: key KEYS REGEX
key() {
  local before
  before=$(lines_now)
  xdotool key --window "$window" "$1"
  wait_after "$2" "$before" 300
}
# Waits for the demo's banner, then finds its window ($window); ends the script when either fails.
find_demo_window() {
  wait_after "^Let's get the party started$" 0 600 >/dev/null
  check $? "the banner did not appear"
  [ $fail -eq 0 ] || exit 1
  sleep 3
  window=$(xdotool search --name '^VORBEL$' | head -n 1)
  test -n "$window"
  check $? "no window titled VORBEL"
  [ $fail -eq 0 ] || exit 1
}
# Presses Escape (in window $1 when given) and checks that the demo then ends with status 0.
escape_ends_demo() {
  if [ -n "${1:-}" ]; then xdotool key --window "$1" Escape; else xdotool key Escape; fi
  local deadline=$((SECONDS + 120)) status
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  wait "$pid"
  status=$?
  pid=
  check $status "Escape ended the demo with status $status"
}
