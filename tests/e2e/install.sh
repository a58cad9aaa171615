#!/usr/bin/env bash
# The installed program away from the repository: `cmake --install` into a scratch prefix, then
# the installed vorbel-bench and vorbel run from an empty folder without a display, with the
# user's settings in ~/.config/vorbel and a scene given by a relative path. The frame matches the
# one the build tree renders from the repository root; a 1 s recording has its picture and its
# music. Then the Debian package: its file list and its Depends line; on CI (a fresh machine,
# as root) it is installed with apt-get, run, and removed again.
# Usage: install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
unset DISPLAY WAYLAND_DISPLAY

scratch=$(mktemp -d)
fail=0
cleanup() {
  if [ "$fail" -ne 0 ]; then
    for f in "$scratch"/*.txt "$scratch"/work/*.txt; do
      [ -f "$f" ] && { echo "--- $(basename "$f")"; grep -v '^Loading node' "$f" | tail -n 15; }
    done
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
check() {  # check CONDITION_STATUS MESSAGE
  if [ "$1" -ne 0 ]; then echo "FAILED: $2"; fail=1; fi
}
psnr() {  # psnr A B: PSNR in dB of two pictures of one size
  ffmpeg -v info -i "$1" -i "$2" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p'
}
above() {  # above VALUE LIMIT ("inf" is above every limit)
  awk -v p="$1" -v l="$2" 'BEGIN { exit !(p != "" && (p == "inf" || p > l)) }'
}

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.txt" 2>&1
check $? "cmake --install failed"
for f in bin/vorbel bin/vorbel-bench share/vorbel/settings.ini share/vorbel/shader/common.glsl \
         share/vorbel/fonts/arial.ttf share/vorbel/sounds/samurai.mp3 \
         share/vorbel/models/All/sphere.gltf; do
  [ -e "$prefix/$f" ]
  check $? "the install has no $f"
done

# The frame the build tree renders from the repository root.
(cd "$source_dir" && timeout 600 "$build/vorbel-bench" 0 tests/e2e/small.ini --shot 1 "$scratch/reference.png" \
  </dev/null >"$scratch/reference.txt" 2>&1)
check $? "vorbel-bench from the repository root failed"

# An empty folder elsewhere: the user's settings in the XDG folder, the scene copied beside.
mkdir -p "$scratch/work" "$scratch/config/vorbel"
cp "$source_dir/tests/e2e/small.ini" "$scratch/config/vorbel/settings.ini"
cp -r "$source_dir/assets/models/All" "$scratch/work/myscene"
cd "$scratch/work"
export XDG_CONFIG_HOME="$scratch/config"
timeout 600 "$prefix/bin/vorbel-bench" 0 --scene myscene/sphere.gltf --shot 1 shot.png \
  </dev/null >bench.txt 2>&1
check $? "the installed vorbel-bench failed"
grep -qx "Settings: $scratch/config/vorbel/settings.ini" bench.txt
check $? "the settings were not read from the XDG folder"
! grep -q "ERROR\|not found" bench.txt
check $? "the installed vorbel-bench missed a file"
p=$(psnr shot.png "$scratch/reference.png")
# Two runs of one build differ a little in the water's sparkle; the same picture stays above 35 dB.
above "$p" 35
check $? "installed frame at 1 s against the build tree's: PSNR $p dB, expected above 35"

"$prefix/bin/vorbel" --version >version.txt 2>&1
grep -qx "data: $(realpath "$prefix/share/vorbel")" version.txt
check $? "--version does not name the installed data folder"

timeout 600 "$prefix/bin/vorbel" myscene/sphere.gltf --record film.mp4 --fps 10 --to 1 \
  </dev/null >record.txt 2>&1
check $? "the installed vorbel --record failed"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of default=nw=1:nk=1 film.mp4)
[ "$frames" = 10 ]
check $? "the installed recording has $frames frames, expected 10"
volume=$(ffmpeg -v info -i film.mp4 -vn -af volumedetect -f null - 2>&1 |
  sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB/\1/p')
awk -v v="$volume" 'BEGIN { exit !(v != "" && v > -55) }'
check $? "the installed recording's music is silent or missing (mean volume $volume dB)"
! grep -q "WARNING: .*samurai\|ERROR" record.txt
check $? "the installed recording missed a file"
cd "$scratch"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.txt" 2>&1)
check $? "cpack -G DEB failed"
deb=$(ls "$scratch"/package/vorbel_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ]
check $? "no vorbel_*.deb"
if [ -n "$deb" ]; then
  files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  for f in ./usr/bin/vorbel ./usr/bin/vorbel-bench ./usr/share/vorbel/settings.ini \
           ./usr/share/vorbel/shader/texture_pbr.frag ./usr/share/vorbel/textures/night_sky.hdr; do
    grep -qx "$f" <<<"$files"
    check $? "the package has no $f"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  for d in libglfw3 libglew libfreetype6 libsdl2-mixer libavcodec libavformat libgl1-mesa-dri; do
    grep -q "$d" <<<"$depends"
    check $? "the package's Depends line has no $d: $depends"
  done
  if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] && ! dpkg-query -W vorbel >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >apt.txt 2>&1
    check $? "apt-get install of the package failed"
    (cd "$scratch/work" && vorbel --version) >installed.txt 2>&1
    grep -qx "data: /usr/share/vorbel" installed.txt
    check $? "the packaged vorbel does not find /usr/share/vorbel"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vorbel >>apt.txt 2>&1
  fi
fi
exit $fail
