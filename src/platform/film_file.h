#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VideoEncoder;
struct VideoOptions;

// Reading the parts of a film back with FFmpeg's libraries, for the join and for the check that
// a part is already complete.

struct PartFile {
  std::vector<std::pair<std::string, std::string>> tags;  // the file's metadata
  long frames = 0;            // video frames the container lists
  int width = 0;
  int height = 0;
  std::string codec;          // "h264"
  std::string headers;        // the stream's decoder set-up (for H.264 in MP4: SPS and PPS)
};

// Opens `path` far enough to read its metadata and its video stream's description. False with
// `error` set when it cannot be read as a video.
bool readPartFile(const std::string& path, PartFile& out, std::string& error);

// Opens `options.path` for a film whose video stream is copied from the part at `firstPart`
// (its codec parameters), with the audio encoder of `options`.
bool openFilmLike(VideoEncoder& film, VideoOptions options, const std::string& firstPart, std::string& error);

// Hands every video packet of the part at `path` to `film` without decoding it, its timestamps
// moved so that its first picture shows at film frame `firstFrame`. `beforePacket` runs before
// each packet with the packet's decoding time in frames (to interleave the sound); returning
// false stops. False with `error` set when the part does not open with a key frame, does not
// hold exactly `frames` pictures, or a write fails.
bool copyPartVideo(VideoEncoder& film, const std::string& path, long firstFrame, long frames,
                   const std::function<bool(std::int64_t)>& beforePacket, std::string& error);
