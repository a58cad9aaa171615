#!/usr/bin/env bash
# Renders a 3 s film at 160x90 in three parts with scripts/render-film (GNU parallel, two jobs)
# without a display and checks it against the same film recorded in one go: frame count,
# duration and frame rate equal, every frame alike (PSNR above 35 dB), one audio track of the
# film's length whose level runs on across each seam. Then the join's refusals: a missing part
# and a part made at another size are named, exit 1; a second run keeps the complete parts.
# Usage: film.sh VORBEL_BINARY SOURCE_DIR
set -uo pipefail
binary=$(realpath "$1")
source_dir=$(realpath "$2")
export VORBEL="$binary"
source "$(dirname "$0")/recording_session.sh"
frames() {  # decoded video frames of FILE
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$1"
}
level() {  # level FILE START_SECONDS: mean volume in dB of the 40 ms of sound from there
  ffmpeg -v info -i "$1" -vn -af "atrim=start=$2:duration=0.04,volumedetect" -f null - 2>&1 |
    sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB/\1/p'
}
film_options=(--settings small.ini --fps 30 --size 160x90 --to 3)

timeout 600 "$binary" "${film_options[@]}" --record one.mp4 </dev/null >one.txt 2>&1
check $? "the recording in one go failed"
timeout 900 "$source_dir/scripts/render-film" film.mp4 --jobs 2 --parts 3 "${film_options[@]}" </dev/null >render.txt 2>&1
check $? "render-film failed"
for k in 1 2 3; do
  grep -q "^Recorded part $k/3, frames $(((k - 1) * 30)) to $((k * 30 - 1)), film.part-$k-of-3.mp4: 1.00 s, 30 frames" render.txt
  check $? "part $k does not say it holds frames $(((k - 1) * 30)) to $((k * 30 - 1))"
  [ -z "$(probe "film.part-$k-of-3.mp4" a codec_type)" ]
  check $? "part $k has a sound track"
  near "$(probe "film.part-$k-of-3.mp4" v:0 start_time)" "$((k - 1))" 0.001
  check $? "part $k starts at $(probe "film.part-$k-of-3.mp4" v:0 start_time) s, not at its place in the film"
done
grep -q "^Joined film.mp4: 3.00 s, 90 frames at 30 fps, 160x90, 3 parts" render.txt
check $? "no line saying the film was joined"

# The same film as in one go.
[ "$(frames film.mp4)" = "$(frames one.mp4)" ] && [ "$(frames film.mp4)" = 90 ]
check $? "the film has $(frames film.mp4) frames, the one-go recording $(frames one.mp4)"
[ "$(probe film.mp4 v:0 r_frame_rate)" = "$(probe one.mp4 v:0 r_frame_rate)" ]
check $? "frame rate $(probe film.mp4 v:0 r_frame_rate) instead of $(probe one.mp4 v:0 r_frame_rate)"
near "$(probe film.mp4 v:0 duration)" "$(probe one.mp4 v:0 duration)" 0.0001
check $? "video duration $(probe film.mp4 v:0 duration) s instead of $(probe one.mp4 v:0 duration) s"
[ -z "$(ffmpeg -v error -i film.mp4 -f null - 2>&1)" ]
check $? "the film does not decode cleanly"
ffmpeg -v error -i film.mp4 -i one.mp4 -lavfi "[0:v][1:v]psnr=stats_file=psnr.log" -f null - 2>&1
compared=$(wc -l <psnr.log)
worst=$(sed -n 's/.*psnr_avg:\([0-9.inf]*\).*/\1/p' psnr.log | sort -g | head -n 1)
[ "$compared" = 90 ] && awk -v p="$worst" 'BEGIN { exit !(p == "inf" || p > 35) }'
check $? "$compared frames compared, the worst PSNR against the one-go recording is $worst dB"

# One sound track, as long as the film's, without a gap where the parts meet.
[ "$(probe film.mp4 a codec_name)" = aac ]
check $? "the film's sound is not one AAC track"
near "$(probe film.mp4 a:0 duration)" "$(probe one.mp4 a:0 duration)" 0.001
check $? "audio duration $(probe film.mp4 a:0 duration) s instead of $(probe one.mp4 a:0 duration) s"
for seam in 1 2; do
  for offset in -0.12 -0.08 -0.04 0 0.04 0.08; do
    at=$(awk -v s="$seam" -v o="$offset" 'BEGIN { print s + o }')
    joined=$(level film.mp4 "$at")
    whole=$(level one.mp4 "$at")
    near "$joined" "$whole" 0.5 && awk -v l="$joined" 'BEGIN { exit !(l > -50) }'
    check $? "sound at $at s: $joined dB in the film, $whole dB in one go"
  done
done

# A missing part: named, exit 1, no film.
mv film.part-2-of-3.mp4 kept.mp4
mv film.mp4 first.mp4
timeout 120 "$binary" --join film.mp4 </dev/null >missing.txt 2>&1
status=$?
[ $status -eq 1 ]
check $? "join without part 2: status $status, expected 1"
grep -q "^ERROR: film.part-2-of-3.mp4 is missing" missing.txt
check $? "join without part 2 does not name it"
[ "$(grep -c '^ERROR: film.part' missing.txt)" = 1 ]
check $? "join without part 2 names other parts too"
[ ! -e film.mp4 ]
check $? "join without part 2 wrote a film"

# A part made at another size: named with the difference, exit 1.
timeout 600 "$binary" --settings small.ini --fps 30 --size 320x180 --to 3 --record film.mp4 --segment 2/3 \
  </dev/null >other.txt 2>&1
check $? "rendering part 2 at 320x180 failed"
timeout 120 "$binary" --join film.mp4 </dev/null >different.txt 2>&1
status=$?
[ $status -eq 1 ]
check $? "join with a part at 320x180: status $status, expected 1"
grep -q "^ERROR: film.part-2-of-3.mp4 was made with other settings: size 320x180 instead of 160x90" different.txt
check $? "join with a part at 320x180 does not name it"
[ ! -e film.mp4 ]
check $? "join with a part at 320x180 wrote a film"

# Run again after the failure: the complete parts are kept, the wrong one is rendered anew.
timeout 900 "$source_dir/scripts/render-film" film.mp4 --jobs 2 --parts 3 "${film_options[@]}" </dev/null >again.txt 2>&1
check $? "the second render-film failed"
grep -q "^Skipped part 1/3 of film.mp4 (frames 0 to 29 of 90): film.part-1-of-3.mp4 is already complete" again.txt &&
  grep -q "^Skipped part 3/3 of film.mp4" again.txt
check $? "the complete parts were not skipped"
grep -q "^Replacing film.part-2-of-3.mp4 (other settings: size" again.txt && grep -q "^Recorded part 2/3" again.txt
check $? "the part of another size was not rendered anew"
[ "$(frames film.mp4)" = 90 ] && [ "$(probe film.mp4 v:0 width)" = 160 ]
check $? "the film of the second run has $(frames film.mp4) frames of width $(probe film.mp4 v:0 width)"
cmp -s <(ffmpeg -v error -i film.mp4 -f framemd5 -) <(ffmpeg -v error -i first.mp4 -f framemd5 -)
check $? "the film of the second run differs from the first's"
exit $fail
