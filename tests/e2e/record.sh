#!/usr/bin/env bash
# Records the demo without a display and checks the files with FFmpeg's tools: a short recording
# (length, frames, size, rate, an audio track as long as the picture, the frame at 1 s against
# vorbel-bench --shot 1), the music's fade in recordings across it and from inside it, an
# unwritable output, and recordings stopped by SIGINT while loading and while recording. Every run
# has the GL debug output on, and no run may make a GL error.
# Usage: record.sh VORBEL_BINARY BENCH_BINARY SOURCE_DIR
set -uo pipefail
binary=$(realpath "$1")
bench=$(realpath "$2")
source_dir=$(realpath "$3")
export VORBEL_GL_DEBUG=1
source "$(dirname "$0")/recording_session.sh"

# A 2 s recording at 10 fps.
timeout 600 "$binary" --settings small.ini --record short.mp4 --fps 10 --to 2 </dev/null >record.txt 2>&1
check $? "the recording ended with status $?"
test -s short.mp4
check $? "no video file"
[ "$(probe short.mp4 v:0 codec_name)" = h264 ]
check $? "the video stream is not H.264"
[ "$(probe short.mp4 v:0 width)x$(probe short.mp4 v:0 height)" = 320x180 ]
check $? "the picture is not 320x180"
[ "$(probe short.mp4 v:0 r_frame_rate)" = 10/1 ]
check $? "the frame rate is not 10/1"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of default=nw=1:nk=1 short.mp4)
[ "$frames" = 20 ]
check $? "decoded $frames frames, expected 20"
near "$(probe short.mp4 v:0 duration)" 2.0 0.01
check $? "video duration $(probe short.mp4 v:0 duration), expected 2 s"
[ "$(probe short.mp4 a:0 codec_name)" = aac ]
check $? "no AAC audio stream"
near "$(probe short.mp4 a:0 duration)" 2.0 0.05
check $? "audio duration $(probe short.mp4 a:0 duration), expected 2 s"
# The music starts at once: the track is not silent.
volume=$(ffmpeg -v info -i short.mp4 -vn -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB/\1/p')
near "$volume" -30 25
check $? "the sound track's mean volume is $volume dB"
grep -q "^Recorded short.mp4: 2.00 s, 20 frames at 10 fps, 320x180, " record.txt
check $? "no summary line"

# Frame 10 is demo time 1 s: the benchmark's shot of the same settings, through the encoder.
timeout 600 "$bench" 0 small.ini --shot 1 shot.png </dev/null >bench.txt 2>&1
check $? "vorbel-bench --shot failed"
psnr=$(ffmpeg -v info -i short.mp4 -i shot.png -lavfi \
  "[0:v]select=eq(n\,10),setpts=PTS-STARTPTS[a];[1:v]format=yuv420p[b];[a][b]psnr" -f null - 2>&1 |
  sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p')
awk -v p="$psnr" 'BEGIN { exit !(p != "" && (p == "inf" || p > 35)) }'
check $? "frame at 1 s against --shot 1: PSNR $psnr dB, expected above 35"

# The fade: from 237 s the music falls by 0.3 a second whatever the frame rate, in a recording
# across its start and in one that starts inside it. The gain is the level of the recording's
# sound against the music file's own at the same demo time, over 0.6 s (shorter windows are
# swayed by the music's beats against the AAC frames).
level() {  # level FILE START_SECONDS: mean volume in dB of 0.6 s from START_SECONDS
  ffmpeg -v info -ss "$2" -t 0.6 -i "$1" -vn -af volumedetect -f null - 2>&1 |
    sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB/\1/p'
}
music="$source_dir/assets/sounds/samurai.mp3"
fade_check() {  # fade_check FILE FROM DEMO_TIME (the middle of the window)
  local recorded original gain expected
  recorded=$(level "$1" "$(awk -v t="$3" -v f="$2" 'BEGIN { print t - f - 0.3 }')")
  original=$(level "$music" "$(awk -v t="$3" 'BEGIN { print t - 0.3 }')")
  gain=$(awk -v r="$recorded" -v o="$original" 'BEGIN { if (r == "" || o == "") print ""; else print 10 ^ ((r - o) / 20) }')
  expected=$(awk -v t="$3" 'BEGIN { g = 1 - 0.3 * (t - 237); print (g > 1 ? 1 : (g < 0 ? 0 : g)) }')
  near "$gain" "$expected" 0.05
  check $? "$1: gain $gain at $3 s, expected $expected"
}
timeout 600 "$binary" --settings small.ini --record fade.mp4 --fps 5 --from 236.4 --to 239.6 </dev/null >fade.txt 2>&1
check $? "the recording across the fade failed"
fade_check fade.mp4 236.4 236.8
fade_check fade.mp4 236.4 238.5
fade_check fade.mp4 236.4 239.1
timeout 600 "$binary" --settings small.ini --record late.mp4 --fps 5 --from 238.5 --to 239.5 </dev/null >late.txt 2>&1
check $? "the recording from inside the fade failed"
fade_check late.mp4 238.5 238.9
fade_check late.mp4 238.5 239.15

# An output nobody can write: the error comes before the scene loads and no file is made.
timeout 120 "$binary" --settings small.ini --record missing/dir/out.mp4 </dev/null >unwritable.txt 2>&1
status=$?
[ $status -eq 1 ]
check $? "unwritable output: status $status, expected 1"
grep -q "^ERROR: cannot write missing/dir/out.mp4" unwritable.txt
check $? "unwritable output: no ERROR line"
! grep -q "^Loading node" unwritable.txt
check $? "unwritable output: the scene was loaded anyway"
[ ! -e missing/dir/out.mp4 ]
check $? "unwritable output: a file exists"

# Starts a 30 s recording NAME.mp4, waits for a line matching PATTERN in its output and sends it
# SIGINT; returns the recorder's status.
interrupt_when() {  # interrupt_when NAME PATTERN
  timeout 600 "$binary" --settings small.ini --record "$1.mp4" --fps 10 --to 30 </dev/null >"$1.txt" 2>&1 &
  local pid=$! deadline=$((SECONDS + 300))
  until grep -q "$2" "$1.txt" || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
  kill -INT $pid
  wait $pid
}

# Ctrl-C after a few frames: a playable file holding the frames written.
interrupt_when stopped "^\[.*\] [3-9][0-9]*/300 frames"
status=$?
[ $status -eq 130 ]
check $? "interrupted recording: status $status, expected 130"
grep -q "^Interrupted after [0-9]* of 300 frames" stopped.txt
check $? "interrupted recording: no line saying so"
kept=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of default=nw=1:nk=1 stopped.mp4)
[ -n "$kept" ] && [ "$kept" -ge 3 ] && [ "$kept" -lt 300 ]
check $? "interrupted recording holds '$kept' frames"
errors=$(ffmpeg -v error -i stopped.mp4 -f null - 2>&1)
[ -z "$errors" ]
check $? "interrupted recording does not decode cleanly: $errors"

# Ctrl-C while the scene loads: no file is left behind.
interrupt_when early "^Loading node"
status=$?
[ $status -eq 130 ]
check $? "recording interrupted while loading: status $status, expected 130"
if grep -q "^Recording early.mp4" early.txt && ! grep -q "^Interrupted before the first frame" early.txt; then
  # The scene had already loaded: then the file must play.
  [ -z "$(ffmpeg -v error -i early.mp4 -f null - 2>&1)" ]
  check $? "recording interrupted early does not decode cleanly"
else
  [ ! -e early.mp4 ]
  check $? "recording interrupted while loading left early.mp4 behind"
fi

! grep -h "^GL ERROR" ./*.txt
check $? "a recording made GL errors"
grep -qxF "GL debug output on" record.txt
check $? "the GL debug output was not switched on"
exit $fail
