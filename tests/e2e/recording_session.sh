# The start shared by the end-to-end runs that record without a display. Sourced after the script
# has set $source_dir: a scratch folder ($work, the working folder from here on) with the assets
# by link and small.ini, the `check` helper, a cleanup at exit that shows the tail of each *.txt
# output after a failed check, and FFmpeg probes.
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
fail=0
cleanup() {
  if [ "$fail" -ne 0 ]; then
    for f in "$work"/*.txt; do echo "--- $(basename "$f")"; grep -v '^Loading node' "$f" | tail -n 20; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/assets"
for entry in "$source_dir"/assets/*; do ln -s "$entry" "$work/assets/"; done
cp "$(dirname "${BASH_SOURCE[0]}")/small.ini" "$work/"
cd "$work"
check() {  # check CONDITION_STATUS MESSAGE
  if [ "$1" -ne 0 ]; then echo "FAILED: $2"; fail=1; fi
}
probe() {  # probe FILE STREAM ENTRY
  ffprobe -v error -select_streams "$2" -show_entries "stream=$3" -of default=nw=1:nk=1 "$1"
}
near() {  # near VALUE EXPECTED TOLERANCE
  awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { exit !(v != "" && v - e <= t && e - v <= t) }'
}
