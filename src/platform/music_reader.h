#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// Decodes a music file with FFmpeg's libraries into interleaved stereo floats at a fixed rate,
// piece by piece, for the recorder's audio track.
struct MusicReader {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int sampleRate = 0;
  bool ended = false;
  std::vector<float> pending;  // decoded samples not yet handed out (interleaved stereo)
  std::size_t pendingStart = 0;
};

// Opens `path` for decoding to stereo at `sampleRate`. False with `error` set on failure.
bool openMusic(MusicReader& reader, const std::string& path, int sampleRate, std::string& error);
// Fills `out` with the next `frames` stereo frames (2 floats each); after the end of the music,
// with silence.
void readMusic(MusicReader& reader, float* out, std::int64_t frames);
void closeMusic(MusicReader& reader);
// Length of the music file in seconds, 0 when it cannot be read.
double musicDuration(const std::string& path);
