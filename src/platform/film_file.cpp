/*
 * Reads finished video parts through libavformat and copies their compressed packets into a film.
 * readPartFile() only describes a part, openFilmLike() opens the film with a part's codec
 * parameters, and copyPartVideo() then appends parts to that open film. Each function opens its
 * own input and closes it again before returning, and errors come back as text.
 */
#include "platform/film_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/video_encoder.h"

namespace {

std::string avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Opens `path` and finds its video stream; the caller closes `format`.
int openVideoInput(const std::string& path, AVFormatContext*& format, std::string& error) {
  // A null pointer makes avformat_open_input allocate the context; on failure it frees that
  // context itself, so only the later error paths close it.
  format = nullptr;
  int status = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
  if (status < 0) {
    error = avErrorText(status);
    format = nullptr;
    return -1;
  }
  if (avformat_find_stream_info(format, nullptr) < 0) {
    error = "no stream information";
    avformat_close_input(&format);
    return -1;
  }
  int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    error = "no video stream";
    avformat_close_input(&format);
    return -1;
  }
  return stream;
}

}  // namespace

bool readPartFile(const std::string& path, PartFile& out, std::string& error) {
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  int stream = openVideoInput(path, format, error);
  if (stream < 0) return false;
  // Filled locally and moved to `out` at the end, so a failed read leaves the caller's `out`
  // unchanged.
  PartFile part;
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
  // back continues from there.
  while ((entry = av_dict_get(format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    part.tags.emplace_back(entry->key, entry->value);
  const AVStream* video = format->streams[stream];
  part.frames = static_cast<long>(video->nb_frames);
  part.width = video->codecpar->width;
  part.height = video->codecpar->height;
  part.codec = avcodec_get_name(video->codecpar->codec_id);
  if (video->codecpar->extradata != nullptr)
    part.headers.assign(reinterpret_cast<const char*>(video->codecpar->extradata),
                        static_cast<std::size_t>(video->codecpar->extradata_size));
  avformat_close_input(&format);
  out = std::move(part);
  return true;
}

bool openFilmLike(VideoEncoder& film, VideoOptions options, const std::string& firstPart, std::string& error) {
  AVFormatContext* format = nullptr;
  int stream = openVideoInput(firstPart, format, error);
  if (stream < 0) {
    error = "cannot read " + firstPart + " (" + error + ")";
    return false;
  }
  // This pointer belongs to `format`, so the input has to stay open until openVideoFile() has
  // returned.
  options.copiedVideo = format->streams[stream]->codecpar;
  bool ok = openVideoFile(film, options, error);
  avformat_close_input(&format);
  return ok;
}

bool copyPartVideo(VideoEncoder& film, const std::string& path, long firstFrame, long frames,
                   const std::function<bool(std::int64_t)>& beforePacket, std::string& error) {
  AVFormatContext* format = nullptr;
  int stream = openVideoInput(path, format, error);
  if (stream < 0) {
    error = "cannot read " + path + " (" + error + ")";
    return false;
  }
  const AVRational inBase = format->streams[stream]->time_base;
  // One tick per film frame. At 30 fps a pts of 1024 in a 1/15360 time base becomes frame 2.
  const AVRational frameBase{1, film.fps};
  AVPacket* packet = av_packet_alloc();
  long copied = 0;
  std::int64_t shift = 0;
  bool ok = true;
  while (ok) {
    int status = av_read_frame(format, packet);
    if (status == AVERROR_EOF) break;
    if (status < 0) {
      error = "reading " + path + " failed (" + avErrorText(status) + ")";
      ok = false;
      break;
    }
    if (packet->stream_index != stream) {
      av_packet_unref(packet);
      continue;
    }
    std::int64_t pts = av_rescale_q(packet->pts, inBase, frameBase);
    std::int64_t dts = packet->dts == AV_NOPTS_VALUE ? pts : av_rescale_q(packet->dts, inBase, frameBase);
    // A copied stream can only be decoded from a key frame, so the first video packet must be one.
    if (copied == 0) {
      // Where the part put its first picture is its own business: it is placed by its range.
      if ((packet->flags & AV_PKT_FLAG_KEY) == 0) {
        error = path + " does not open with a key frame";
        ok = false;
        break;
      }
      // With firstFrame 300 and a first pts of 2 the shift is 298. It is added to every pts and
      // dts alike, which keeps the distance between decoding and showing.
      shift = firstFrame - pts;
    }
    // One packet too many leaves copied at frames + 1, so the check after the loop reports it; the
    // extra packet is not written.
    if (++copied > frames) break;
    AVPacket* moved = av_packet_alloc();
    // Moving the reference leaves `packet` blank and ready for the next av_read_frame.
    av_packet_move_ref(moved, packet);
    moved->pts = pts + shift;
    moved->dts = dts + shift;
    moved->duration = 1;
    moved->pos = -1;
    if (!beforePacket(moved->dts) || !writeVideoPacket(film, moved)) {
      error = "writing the film failed";
      ok = false;
    }
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  // Catches parts that are too short as well as too long; an earlier error keeps its own message
  // because ok is already false.
  if (ok && copied != frames) {
    error = path + " holds " + std::to_string(copied) + " frames instead of " + std::to_string(frames);
    ok = false;
  }
  return ok;
}
