/*
 * Decodes an audio file into interleaved stereo floats at a chosen sample rate, on demand.
 * openMusic() sets up demuxer, decoder and resampler; readMusic() hands out samples from `pending`
 * and has decodeMore() refill it when it runs dry. Once the file has ended, the rest of a request
 * is filled with silence. closeMusic() frees it all.
 */
#include "platform/music_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace {

std::string avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Appends the resampled samples of `frame` (null: what the resampler still holds).
void appendResampled(MusicReader& r, const AVFrame* frame) {
  int inSamples = frame != nullptr ? frame->nb_samples : 0;
  // This is an upper bound that includes samples the resampler still holds. The buffer grows to it
  // and is trimmed afterwards: with capacity 1056 and 1024 made, 2048 floats stay.
  int capacity = swr_get_out_samples(r.resampler, inSamples);
  if (capacity <= 0) return;
  std::size_t start = r.pending.size();
  r.pending.resize(start + 2 * static_cast<std::size_t>(capacity));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(r.pending.data() + start)};
  int made = swr_convert(r.resampler, out, capacity,
                         frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                         inSamples);
  // swr_convert returns samples per channel, or a negative error, which here counts as nothing
  // added.
  r.pending.resize(start + 2 * static_cast<std::size_t>(std::max(made, 0)));
}

// Decodes until at least one more sample is pending or the file has ended.
void decodeMore(MusicReader& r) {
  while (!r.ended) {
    // Frames are taken out before packets go in: only AVERROR(EAGAIN), the decoder asking for
    // input, leads on to reading the file.
    int status = avcodec_receive_frame(r.codec, r.frame);
    if (status == 0) {
      appendResampled(r, r.frame);
      av_frame_unref(r.frame);
      return;
    }
    if (status == AVERROR_EOF) {
      // The resampler keeps a few samples back while it runs; this fetches them before the end is
      // marked.
      appendResampled(r, nullptr);
      r.ended = true;
      return;
    }
    if (status != AVERROR(EAGAIN)) {  // a broken stream ends the music here
      r.ended = true;
      return;
    }
    status = av_read_frame(r.format, r.packet);
    if (status < 0) {
      // An empty packet puts the decoder into draining: the next rounds receive its remaining
      // frames and then AVERROR_EOF.
      avcodec_send_packet(r.codec, nullptr);  // drain
      continue;
    }
    // Packets of other streams, such as cover art, are dropped.
    if (r.packet->stream_index == r.stream) avcodec_send_packet(r.codec, r.packet);
    av_packet_unref(r.packet);
  }
}

}  // namespace

bool openMusic(MusicReader& r, const std::string& path, int sampleRate, std::string& error) {
  r.sampleRate = sampleRate;
  int status = avformat_open_input(&r.format, path.c_str(), nullptr, nullptr);
  if (status < 0) {
    error = avErrorText(status);
    return false;
  }
  // Used once the file is open. closeMusic() copes with a half-built reader because FFmpeg's free
  // functions accept pointers that are still null.
  auto fail = [&](const std::string& why) {
    error = why;
    closeMusic(r);
    return false;
  };
  if (avformat_find_stream_info(r.format, nullptr) < 0) return fail("no stream information");
  const AVCodec* decoder = nullptr;
  r.stream = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (r.stream < 0 || decoder == nullptr) return fail("no audio stream");
  r.codec = avcodec_alloc_context3(decoder);
  // The decoder needs the stream's parameters before it is opened, and the resampler below reads
  // its input format from the opened decoder.
  avcodec_parameters_to_context(r.codec, r.format->streams[r.stream]->codecpar);
  if (avcodec_open2(r.codec, decoder, nullptr) < 0) return fail("cannot decode its audio");
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  status = swr_alloc_set_opts2(&r.resampler, &stereo, AV_SAMPLE_FMT_FLT, sampleRate,
                               &r.codec->ch_layout, r.codec->sample_fmt, r.codec->sample_rate, 0,
                               nullptr);
  if (status < 0 || swr_init(r.resampler) < 0) return fail("cannot resample its audio");
  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  return true;
}

void readMusic(MusicReader& r, float* out, std::int64_t frames) {
  // A frame here is one left and right pair, so 1024 frames are 2048 floats.
  std::size_t wanted = 2 * static_cast<std::size_t>(frames);
  std::size_t done = 0;
  while (done < wanted) {
    // The buffer is emptied only when fully used, so samples left over from one call start the
    // next.
    if (r.pendingStart >= r.pending.size()) {
      r.pending.clear();
      r.pendingStart = 0;
      // A reader without a decoder ends here as well and yields pure silence.
      if (r.codec == nullptr || r.ended) break;
      decodeMore(r);
      // A refill may add nothing, so the loop checks `pending` again instead of copying straight
      // away.
      continue;
    }
    std::size_t n = std::min(wanted - done, r.pending.size() - r.pendingStart);
    std::copy_n(r.pending.begin() + static_cast<std::ptrdiff_t>(r.pendingStart), n, out + done);
    r.pendingStart += n;
    done += n;
  }
  std::fill(out + done, out + wanted, 0.0f);
}

void closeMusic(MusicReader& r) {
  // Each call also sets its pointer to null, so closing twice does no harm.
  av_packet_free(&r.packet);
  av_frame_free(&r.frame);
  swr_free(&r.resampler);
  avcodec_free_context(&r.codec);
  avformat_close_input(&r.format);
  r.pending.clear();
  r.pendingStart = 0;
}

double musicDuration(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0.0;
  double seconds = 0.0;
  // The duration counts microseconds: 2,500,000 gives 2.5 s. An unknown duration is negative and
  // leaves the result at 0, as does a file that cannot be opened.
  if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration > 0)
    seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  avformat_close_input(&format);
  return seconds;
}
