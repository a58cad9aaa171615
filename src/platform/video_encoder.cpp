/*
 * Builds an MP4 from pictures, sound and ready-made packets, with one worker thread behind a short
 * queue. openVideoFile sets up the muxer and codecs, writes the header and only then starts the
 * worker. The write functions push jobs, and encodeJobs takes them in order and passes them
 * through the codecs, or straight to the muxer for packets. Until the worker has ended, the queue
 * and the flags are shared under the mutex, while the codecs and the muxer are driven by the
 * worker alone. closeVideoFile joins it first, then drains the encoders and writes the trailer on
 * the calling thread.
 */
#include "platform/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <utility>

namespace {

// Frames allowed to wait for the encoder before the renderer waits in turn.
constexpr std::size_t maxQueuedJobs = 6;

std::string avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Works at any stage of a half-finished set-up, because the parts not yet created are null and
// skipped. Freeing the format context frees its streams but does not close the file, so that comes
// first.
void release(VideoEncoder& e) {
  if (e.format != nullptr) {
    if (e.format->pb != nullptr) avio_closep(&e.format->pb);
    avformat_free_context(e.format);
    e.format = nullptr;
  }
  avcodec_free_context(&e.video);
  avcodec_free_context(&e.audio);
  av_frame_free(&e.picture);
  av_frame_free(&e.sound);
  if (e.pendingAudio != nullptr) av_audio_fifo_free(e.pendingAudio);
  e.pendingAudio = nullptr;
  sws_freeContext(e.scaler);
  e.scaler = nullptr;
}

// Sends one frame (or the flush, for null) and writes every packet that comes out.
bool encode(VideoEncoder& e, AVCodecContext* codec, AVStream* stream, AVFrame* frame,
            std::string& error) {
  // An encoder may hold frames back, so one call can yield no packet or several. EAGAIN below
  // means it wants more input, EOF that a flush has given out everything.
  int status = avcodec_send_frame(codec, frame);
  if (status < 0) {
    error = "encoding failed (" + avErrorText(status) + ")";
    return false;
  }
  AVPacket* packet = av_packet_alloc();
  bool ok = true;
  while (ok) {
    status = avcodec_receive_packet(codec, packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) break;
    if (status < 0) {
      error = "encoding failed (" + avErrorText(status) + ")";
      ok = false;
      break;
    }
    // The muxer may have chosen another tick for the stream than the codec's. With 60 fps and a
    // stream tick of 1/15360, picture 3 becomes 3 * 256 = 768.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
    // the next round.
    status = av_interleaved_write_frame(e.format, packet);
    if (status < 0) {
      error = "writing " + e.path + " failed (" + avErrorText(status) + ")";
      ok = false;
    }
  }
  av_packet_free(&packet);
  return ok;
}

bool encodePicture(VideoEncoder& e, const std::vector<unsigned char>& rgba, std::string& error) {
  // The encoder may still refer to the buffers of an earlier picture; this gives the frame fresh
  // ones in that case, or the conversion would overwrite a picture still waiting inside the
  // encoder.
  if (av_frame_make_writable(e.picture) < 0) {
    error = "out of memory for a video frame";
    return false;
  }
  // GL's rows run bottom to top: start at the last row and step backwards.
  const int stride = e.width * 4;
  // For a 4 x 3 picture the stride is 16 bytes: reading starts at byte 32 and goes on at 16 and 0.
  // The buffer must hold width * height * 4 bytes; its size is not checked here.
  const uint8_t* source[1] = {rgba.data() + static_cast<std::size_t>(stride) * static_cast<std::size_t>(e.height - 1)};
  const int strides[1] = {-stride};
  sws_scale(e.scaler, source, strides, 0, e.height, e.picture->data, e.picture->linesize);
  // With firstFrame 120 the pictures get the timestamps 120, 121, 122 and so on.
  e.picture->pts = e.firstFrame + e.framesEncoded++;
  return encode(e, e.video, e.videoStream, e.picture, error);
}

// Encodes whole AAC frames from the queue; with `flush`, also the last partial one.
bool encodePendingAudio(VideoEncoder& e, bool flush, std::string& error) {
  // With a frame size of 1024 and 2500 samples waiting, two frames go out and 452 samples stay for
  // the next call or the flush.
  const int frameSize = e.audio->frame_size;
  while (av_audio_fifo_size(e.pendingAudio) >= frameSize ||
         (flush && av_audio_fifo_size(e.pendingAudio) > 0)) {
    if (av_frame_make_writable(e.sound) < 0) {
      error = "out of memory for an audio frame";
      return false;
    }
    int n = av_audio_fifo_read(e.pendingAudio, reinterpret_cast<void**>(e.sound->data), frameSize);
    // Fewer than frameSize samples can come only from the flush; the encoder accepts a short frame
    // only as its last.
    e.sound->nb_samples = n;
    // The codec's tick is one sample, so the timestamp is the number of samples already sent: 0,
    // 1024, 2048.
    e.sound->pts = e.samplesEncoded;
    e.samplesEncoded += n;
    if (!encode(e, e.audio, e.audioStream, e.sound, error)) return false;
  }
  return true;
}

// The queue and the encoder take one plane per channel, so 1, 2, 3, 4 is split into left 1, 3 and
// right 2, 4. The queue grows when needed.
bool queueAudio(VideoEncoder& e, const std::vector<float>& stereo, std::string& error) {
  const int n = static_cast<int>(stereo.size() / 2);
  std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    left[static_cast<std::size_t>(i)] = stereo[2 * static_cast<std::size_t>(i)];
    right[static_cast<std::size_t>(i)] = stereo[2 * static_cast<std::size_t>(i) + 1];
  }
  void* planes[2] = {left.data(), right.data()};
  if (av_audio_fifo_write(e.pendingAudio, planes, n) < n) {
    error = "out of memory for the audio";
    return false;
  }
  return encodePendingAudio(e, false, error);
}

// Timestamps and duration arrive counted in frames, so the source tick is 1/fps and no codec is
// involved.
bool writePacket(VideoEncoder& e, AVPacket* packet, std::string& error) {
  av_packet_rescale_ts(packet, AVRational{1, e.fps}, e.videoStream->time_base);
  packet->stream_index = e.videoStream->index;
  int status = av_interleaved_write_frame(e.format, packet);
  if (status < 0) {
    error = "writing " + e.path + " failed (" + avErrorText(status) + ")";
    return false;
  }
  return true;
}

// Leaves only when the queue is empty and closing is set, or after a failure, so jobs queued
// before the close are still encoded. The lock is held just to take a job, which lets the caller
// queue more during the slow work.
void encodeJobs(VideoEncoder* e) {
  for (;;) {
    VideoEncoder::Job job;
    {
      std::unique_lock<std::mutex> lock(e->mutex);
      e->changed.wait(lock, [&] { return !e->jobs.empty() || e->closing; });
      if (e->jobs.empty()) return;
      job = std::move(e->jobs.front());
      e->jobs.pop_front();
    }
    // A place is free now: wakes a caller waiting in queueJob, which shares this condition
    // variable with the worker.
    e->changed.notify_all();
    std::string error;
    // The filled field tells the kind of job. A packet comes first, and a job without pixels
    // counts as sound.
    bool ok = job.packet != nullptr ? writePacket(*e, job.packet, error)
              : job.rgba.empty()  ? queueAudio(*e, job.stereo, error)
                                  : encodePicture(*e, job.rgba, error);
    // The write empties a packet but does not free it; for the other kinds this is null and does
    // nothing.
    av_packet_free(&job.packet);
    if (!ok) {
      // Jobs do not free their packets themselves, so those still queued are released by hand. The
      // notification matters because a caller waiting at a full queue would otherwise wait for a
      // worker that has gone.
      std::lock_guard<std::mutex> lock(e->mutex);
      e->failed = true;
      e->error = error;
      for (VideoEncoder::Job& left : e->jobs) av_packet_free(&left.packet);
      e->jobs.clear();
      e->changed.notify_all();
      return;
    }
  }
}

// Holds the caller back at six waiting jobs, since pictures are large: six of 1920 x 1080 take
// about 50 MB. The job's packet is taken over in either outcome, so a caller must not free it
// after false.
bool queueJob(VideoEncoder& e, VideoEncoder::Job&& job) {
  std::unique_lock<std::mutex> lock(e.mutex);
  e.changed.wait(lock, [&] { return e.jobs.size() < maxQueuedJobs || e.failed; });
  if (e.failed) {
    av_packet_free(&job.packet);
    return false;
  }
  e.jobs.push_back(std::move(job));
  e.changed.notify_all();
  return true;
}

bool openVideoCodec(VideoEncoder& e, const VideoOptions& o, std::string& error) {
  // The preset and crf options set below belong to libx264, hence the choice by name before
  // falling back to whichever H.264 encoder is there.
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (codec == nullptr) {
    error = "FFmpeg has no H.264 encoder";
    return false;
  }
  e.video = avcodec_alloc_context3(codec);
  e.video->width = o.width;
  e.video->height = o.height;
  e.video->time_base = AVRational{1, o.fps};
  e.video->framerate = AVRational{o.fps, 1};
  e.video->pix_fmt = AV_PIX_FMT_YUV420P;
  // At most two seconds between key frames, 120 pictures at 60 fps, which keeps seeking quick.
  e.video->gop_size = o.fps * 2;
  // swscale converts with BT.601 limited-range coefficients: say so in the stream.
  e.video->colorspace = AVCOL_SPC_SMPTE170M;
  e.video->color_primaries = AVCOL_PRI_SMPTE170M;
  e.video->color_trc = AVCOL_TRC_SMPTE170M;
  e.video->color_range = AVCOL_RANGE_MPEG;
  // MP4 keeps the codec's parameter sets in its header instead of in the stream; the flag has to
  // be set before the codec is opened.
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(e.video->priv_data, "preset", "veryfast", 0);
  av_opt_set_int(e.video->priv_data, "crf", o.crf, 0);
  int status = avcodec_open2(e.video, codec, nullptr);
  if (status < 0) {
    error = "cannot start the H.264 encoder (" + avErrorText(status) + ")";
    return false;
  }
  e.videoStream = avformat_new_stream(e.format, nullptr);
  e.videoStream->time_base = e.video->time_base;
  e.videoStream->avg_frame_rate = e.video->framerate;
  // Only after opening does the codec hold the header data that is copied here.
  avcodec_parameters_from_context(e.videoStream->codecpar, e.video);

  e.picture = av_frame_alloc();
  e.picture->format = AV_PIX_FMT_YUV420P;
  e.picture->width = o.width;
  e.picture->height = o.height;
  av_frame_get_buffer(e.picture, 0);
  e.scaler = sws_getContext(o.width, o.height, AV_PIX_FMT_RGBA, o.width, o.height,
                            AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                            nullptr);
  // False without a message; openVideoFile then reports a lack of memory.
  return e.scaler != nullptr && e.picture->data[0] != nullptr;
}

// Leaves e.video null, and closeVideoFile takes that as the sign that there is no video encoder to
// flush.
bool addCopiedVideo(VideoEncoder& e, const VideoOptions& o, std::string& error) {
  e.videoStream = avformat_new_stream(e.format, nullptr);
  if (e.videoStream == nullptr || avcodec_parameters_copy(e.videoStream->codecpar, o.copiedVideo) < 0) {
    error = "out of memory for the video stream";
    return false;
  }
  // Zero lets the muxer pick its own tag; one carried over from another container might be
  // refused.
  e.videoStream->codecpar->codec_tag = 0;
  e.videoStream->time_base = AVRational{1, o.fps};
  e.videoStream->avg_frame_rate = AVRational{o.fps, 1};
  return true;
}

bool openAudioCodec(VideoEncoder& e, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) {
    error = "FFmpeg has no AAC encoder";
    return false;
  }
  e.audio = avcodec_alloc_context3(codec);
  e.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
  e.audio->sample_rate = VideoEncoder::sampleRate;
  e.audio->bit_rate = 160000;
  av_channel_layout_default(&e.audio->ch_layout, 2);
  e.audio->time_base = AVRational{1, VideoEncoder::sampleRate};
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int status = avcodec_open2(e.audio, codec, nullptr);
  if (status < 0) {
    error = "cannot start the AAC encoder (" + avErrorText(status) + ")";
    return false;
  }
  e.audioStream = avformat_new_stream(e.format, nullptr);
  e.audioStream->time_base = e.audio->time_base;
  avcodec_parameters_from_context(e.audioStream->codecpar, e.audio);

  e.sound = av_frame_alloc();
  e.sound->format = AV_SAMPLE_FMT_FLTP;
  e.sound->sample_rate = VideoEncoder::sampleRate;
  // The frame size is known only once the codec is open, and the buffer allocated below is sized
  // from it.
  e.sound->nb_samples = e.audio->frame_size;
  av_channel_layout_copy(&e.sound->ch_layout, &e.audio->ch_layout);
  av_frame_get_buffer(e.sound, 0);
  e.pendingAudio = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, e.audio->frame_size * 4);
  return e.pendingAudio != nullptr && e.sound->data[0] != nullptr;
}

}  // namespace

bool openVideoFile(VideoEncoder& e, const VideoOptions& o, std::string& error) {
  e.path = o.path;
  e.width = o.width;
  e.height = o.height;
  e.fps = o.fps;
  av_log_set_level(AV_LOG_ERROR);  // FFmpeg's statistics would drown the progress lines
  int status = avformat_alloc_output_context2(&e.format, nullptr, "mp4", o.path.c_str());
  if (status < 0 || e.format == nullptr) {
    error = "cannot set up an MP4 file (" + avErrorText(status) + ")";
    return false;
  }
  // Opening the file first: an unwritable path is known before anything is rendered.
  status = avio_open(&e.format->pb, o.path.c_str(), AVIO_FLAG_WRITE);
  if (status < 0) {
    error = "cannot write " + o.path + " (" + avErrorText(status) + ")";
    e.format->pb = nullptr;
    release(e);
    return false;
  }
  e.firstFrame = o.firstFrame;
  bool ok = o.copiedVideo != nullptr ? addCopiedVideo(e, o, error) : openVideoCodec(e, o, error);
  if (ok && o.audio) ok = openAudioCodec(e, error);
  // With flags 0 a repeated key replaces the earlier value.
  for (const auto& [key, value] : o.tags) av_dict_set(&e.format->metadata, key.c_str(), value.c_str(), 0);
  if (ok) {
    AVDictionary* muxerOptions = nullptr;
    // Our own keys are kept only as "mdta" metadata.
    if (!o.tags.empty()) av_dict_set(&muxerOptions, "movflags", "use_metadata_tags", 0);
    // This call may change the streams' ticks, which is why the packet writers read them from the
    // stream each time.
    status = avformat_write_header(e.format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (status < 0) {
      error = "cannot write " + o.path + " (" + avErrorText(status) + ")";
      ok = false;
    }
  }
  if (!ok) {
    if (error.empty()) error = "out of memory for the encoders";
    // Closes the file before it is removed, as some systems refuse to delete an open one.
    release(e);
    std::remove(o.path.c_str());
    return false;
  }
  // The worker keeps this pointer, so the encoder must stay where it is until closeVideoFile has
  // joined the thread.
  e.worker = std::thread(encodeJobs, &e);
  return true;
}

bool writeVideoFrame(VideoEncoder& e, std::vector<unsigned char>&& rgba) {
  VideoEncoder::Job job;
  job.rgba = std::move(rgba);
  return queueJob(e, std::move(job));
}

bool writeVideoPacket(VideoEncoder& e, AVPacket* packet) {
  VideoEncoder::Job job;
  job.packet = packet;
  return queueJob(e, std::move(job));
}

bool writeAudioSamples(VideoEncoder& e, std::vector<float>&& stereo) {
  // Without sound to write or a sound track this counts as success, so callers need not ask
  // whether the film has audio.
  if (stereo.empty() || e.audio == nullptr) return true;
  VideoEncoder::Job job;
  job.stereo = std::move(stereo);
  return queueJob(e, std::move(job));
}

bool closeVideoFile(VideoEncoder& e, std::string& error) {
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    // Set under the lock, or the worker could test the flag, miss the notification and sleep on.
    e.closing = true;
  }
  e.changed.notify_all();
  if (e.worker.joinable()) e.worker.join();
  bool ok = !e.failed;
  if (!ok) error = e.error;
  if (ok && e.video != nullptr) ok = encode(e, e.video, e.videoStream, nullptr, error);
  // The short last frame has to go in before the null frame, after which the encoder takes no more
  // input.
  if (ok && e.audio != nullptr)
    ok = encodePendingAudio(e, true, error) && encode(e, e.audio, e.audioStream, nullptr, error);
  if (ok) {
    int status = av_write_trailer(e.format);
    if (status < 0) {
      error = "finishing " + e.path + " failed (" + avErrorText(status) + ")";
      ok = false;
    }
  }
  if (ok && e.format->pb != nullptr) {
    // Output is buffered, so a full disk may show up only at this flush.
    avio_flush(e.format->pb);
    if (e.format->pb->error < 0) {
      error = "writing " + e.path + " failed (" + avErrorText(e.format->pb->error) + ")";
      ok = false;
    }
  }
  release(e);
  if (!ok) std::remove(e.path.c_str());
  return ok;
}
