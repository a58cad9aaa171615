#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVAudioFifo;
struct AVCodecParameters;
struct AVPacket;
struct SwsContext;

// Writes an MP4 file with one H.264 video stream and one AAC stereo audio stream through
// FFmpeg's libraries. The audio can be left out (a part of a film), and the video can arrive
// already encoded (a film joined from parts). Encoding and muxing run on a thread of their own, so the caller can draw
// the next frame meanwhile; the calls below only hand data over.
struct VideoEncoder {
  static constexpr int sampleRate = 44100;  // audio handed in: interleaved stereo floats at this rate

  std::string path;
  int width = 0;
  int height = 0;
  int fps = 0;

  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* picture = nullptr;     // YUV 4:2:0 frame handed to the video encoder
  AVFrame* sound = nullptr;       // planar float frame handed to the audio encoder
  AVAudioFifo* pendingAudio = nullptr;
  std::int64_t firstFrame = 0;     // film frame number of the first picture: its timestamp
  std::int64_t framesEncoded = 0;
  std::int64_t samplesEncoded = 0;

  // Hand-over to the encoding thread. A job is one RGBA frame (bottom row first, as GL reads
  // it), a run of audio samples or one encoded video packet (owned by the job).
  struct Job {
    std::vector<unsigned char> rgba;
    std::vector<float> stereo;
    AVPacket* packet = nullptr;
  };
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  bool closing = false;
  bool failed = false;
  std::string error;  // why the encoding thread stopped
};

struct VideoOptions {
  std::string path;
  int width = 0;
  int height = 0;
  int fps = 60;
  int crf = 20;
  bool audio = true;                  // false: video only
  std::int64_t firstFrame = 0;        // timestamp of the first picture, in frames
  // Not null: no video encoder; packets of a stream with these parameters, timestamps in
  // 1/fps, come through writeVideoPacket.
  const AVCodecParameters* copiedVideo = nullptr;
  // Metadata of the file (MP4 "mdta" keys).
  std::vector<std::pair<std::string, std::string>> tags;
};

// Creates the file, sets up both encoders, writes the header and starts the encoding thread.
// On failure returns false with the reason in `error`; no file is left behind.
bool openVideoFile(VideoEncoder& encoder, const VideoOptions& options, std::string& error);
// Queue one frame of width x height RGBA pixels, bottom row first. Waits while several frames
// are already queued. Returns false once encoding has failed.
bool writeVideoFrame(VideoEncoder& encoder, std::vector<unsigned char>&& rgba);
// Queue one encoded video packet (copy mode); its timestamps and duration count frames.
bool writeVideoPacket(VideoEncoder& encoder, AVPacket* packet);
// Queue interleaved stereo samples (left, right, left, ...).
bool writeAudioSamples(VideoEncoder& encoder, std::vector<float>&& stereo);
// Encodes what is queued, flushes both encoders and finishes the file. Returns false with the
// reason in `error` when anything failed on the way; the file is then removed.
bool closeVideoFile(VideoEncoder& encoder, std::string& error);
