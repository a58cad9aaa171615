#include "app/recorder.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/data_paths.h"
#include "app/command_line.h"
#include "app/demo_timeline.h"
#include "app/frame_clock.h"
#include "app/frame_loop.h"
#include "app/settings.h"
#include "app/sound_engine.h"
#include "platform/frame_readback.h"
#include "platform/frame_timer.h"
#include "platform/music_reader.h"
#include "platform/video_encoder.h"
#include "scene/scene.h"

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted = true; }

using Clock = std::chrono::steady_clock;

std::string sizeText(std::uintmax_t bytes) {
  char text[32];
  if (bytes >= 1000000) std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  else std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  return text;
}

std::string clockText(double seconds) {
  int s = static_cast<int>(std::lround(std::max(0.0, seconds)));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

// A bar redrawn in place on a terminal; elsewhere (a log file) one line per tenth done.
struct Progress {
  bool terminal = isatty(STDOUT_FILENO) != 0;
  int lastTenth = 0;
  Clock::time_point start = Clock::now();

  void show(long done, long total) {
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    double left = rate > 0.0 ? static_cast<double>(total - done) / rate : 0.0;
    int tenth = static_cast<int>(10 * done / std::max(total, 1L));
    if (!terminal && tenth == lastTenth && done != total) return;
    lastTenth = tenth;
    constexpr int width = 30;
    int filled = static_cast<int>(width * done / std::max(total, 1L));
    char line[160];
    std::snprintf(line, sizeof line, "[%s%s] %ld/%ld frames, %.2f fps, %s left",
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(width - filled), '-').c_str(), done, total,
                  rate, clockText(left).c_str());
    if (terminal) std::cout << '\r' << line << "\033[K" << std::flush;
    else std::cout << line << std::endl;
  }
  void end() {
    if (terminal) std::cout << std::endl;
  }
};

// The audio of one frame: the music's samples scaled by the volume the frame loop has set, ramped
// from the previous frame's so that the fade does not click.
std::vector<float> frameAudio(MusicReader& music, std::int64_t samples, float fromGain, float toGain) {
  std::vector<float> stereo(2 * static_cast<std::size_t>(samples));
  readMusic(music, stereo.data(), samples);
  for (std::int64_t i = 0; i < samples; ++i) {
    float t = samples > 1 ? static_cast<float>(i) / static_cast<float>(samples) : 1.0f;
    float gain = fromGain + (toGain - fromGain) * t;
    stereo[2 * static_cast<std::size_t>(i)] *= gain;
    stereo[2 * static_cast<std::size_t>(i) + 1] *= gain;
  }
  return stereo;
}

// The gain the music plays at demo time t, with the mixer's steps, as the real-time demo sounds.
float heardGain(float t) {
  return static_cast<float>(mixerVolume(musicGainAt(t))) / 128.0f;
}

}  // namespace

int runRecording(const CommandLine& options) {
  readRunSettings(options.settingsPath, app.settings);
  if (!options.scenePath.empty()) app.settings.scenePath = options.scenePath;
  app.sceneRequest = options.choose;
  if (!chooseFromSceneFile()) return 2;
  if (options.width > 0) {
    app.settings.windowWidth = options.width;
    app.settings.windowHeight = options.height;
  }
  app.settings.fullscreen = false;
  // 4:2:0 video halves the colour planes: an odd window size loses its last row or column.
  int width = app.settings.windowWidth & ~1;
  int height = app.settings.windowHeight & ~1;
  if (width < 2 || height < 2) {
    std::cout << "ERROR: cannot record a " << app.settings.windowWidth << "x"
              << app.settings.windowHeight << " picture" << std::endl;
    return 1;
  }

  // The file is created before anything is loaded, so an unwritable path fails at once.
  VideoEncoder encoder;
  VideoOptions video{options.recordPath, width, height, options.fps, options.quality};
  std::string error;
  if (!openVideoFile(encoder, video, error)) {
    std::cout << "ERROR: " << error << std::endl;
    return 1;
  }
  // From the moment the file exists a Ctrl-C ends the recording cleanly: before the first frame
  // the file is removed, after it the video is closed playable.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (!openContext()) {
    closeVideoFile(encoder, error);
    std::remove(options.recordPath.c_str());
    return 1;
  }
  // No sound device: the engine only keeps the volume the music fade sets.
  app.audioEngine = new SoundEngine;
  loadText();
  drawSplash();
  loadDemoScene();
  createRenderTargets();
  startClock();
  Scene& scene = *app.scene;

  double musicLength = musicDuration(dataPath(musicPath));
  double end = options.to >= 0.0f ? options.to
                                   : std::max(musicLength, static_cast<double>(animationLength(scene)));
  double from = options.from;
  long total = recordingFrameCount(from, end, options.fps);
  if (total < 1) {
    std::cout << "ERROR: nothing to record between " << from << " s and " << end << " s" << std::endl;
    closeVideoFile(encoder, error);
    std::remove(options.recordPath.c_str());
    closeWindow();
    return 1;
  }

  MusicReader music;
  if (!openMusic(music, dataPath(musicPath), VideoEncoder::sampleRate, error)) {
    std::cout << "WARNING: " << musicPath << " cannot be decoded (" << error
              << "); the video's sound track stays silent" << std::endl;
  }
  const std::int64_t rate = VideoEncoder::sampleRate;
  auto sampleAt = [&](long frame) { return static_cast<std::int64_t>(frame) * rate / options.fps; };
  {
    // Skip the music before --from, a second at a time.
    std::int64_t skip = static_cast<std::int64_t>(std::llround(from * static_cast<double>(rate)));
    std::vector<float> discard(2 * static_cast<std::size_t>(rate));
    for (; skip > 0; skip -= rate) readMusic(music, discard.data(), std::min(skip, rate));
  }

  LoadedPose loaded;
  loaded.capture(scene);
  if (from > 0.0) {
    replayAnimations(scene, static_cast<float>(from));
    app.redrawAllShadows = true;  // the first frame renders every cube map, as the demo's does
  }

  FrameReadback readback;
  createReadback(readback, width, height);
  std::cout << "Recording " << options.recordPath << ": " << total << " frames at " << options.fps
            << " fps, " << width << "x" << height << ", " << from << " s to " << end << " s"
            << std::endl;

  Progress progress;
  std::vector<unsigned char> pixels;
  float gain = heardGain(static_cast<float>(from));
  long drawn = 0;
  long written = 0;
  bool windowClosed = false;
  bool failed = false;
  const float step = 1.0f / static_cast<float>(options.fps);
  for (long k = 0; k < total && !interrupted; ++k) {
    // Each frame's time from its number, so no error builds up over thousands of frames.
    float t = static_cast<float>(from + static_cast<double>(k) / options.fps);
    app.demoTime = t;
    app.lastTime = t;
    app.deltaTime = k == 0 ? 0.0f : step;
    setTimerSeconds(t);
    drawFrame();
    advanceClock(t + step);
    ++drawn;

    float nextGain = heardGain(static_cast<float>(from + static_cast<double>(k + 1) / options.fps));
    bool ok = writeAudioSamples(encoder, frameAudio(music, sampleAt(k + 1) - sampleAt(k), gain, nextGain));
    gain = nextGain;
    if (readFrame(readback, pixels)) {
      ok = ok && writeVideoFrame(encoder, std::move(pixels));
      ++written;
    }
    if (!ok) {
      failed = true;
      break;
    }
    progress.show(drawn, total);
    if (app.window != nullptr) {
      presentFrame();
      glfwPollEvents();
      if (glfwWindowShouldClose(app.window) != GLFW_FALSE) {
        windowClosed = true;
        break;
      }
    }
  }
  if (!failed && takeOldestFrame(readback, pixels)) {
    failed = !writeVideoFrame(encoder, std::move(pixels));
    if (!failed) ++written;
  }
  progress.end();
  double seconds = std::chrono::duration<double>(Clock::now() - progress.start).count();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  closeMusic(music);
  closeWindow();

  // A failed encoder has stopped taking frames; the close reports why.
  bool closed = closeVideoFile(encoder, error);
  if (written == 0 && (interrupted || windowClosed)) {
    // Stopped before the first frame (while the scene loaded, say): no file rather than a stub.
    std::remove(options.recordPath.c_str());
    std::cout << "Interrupted before the first frame; " << options.recordPath << " was not written"
              << std::endl;
    return interrupted ? 130 : 0;
  }
  if (!closed || failed) {
    std::cout << "ERROR: " << (error.empty() ? "recording failed" : error) << std::endl;
    return 1;
  }
  std::error_code ignored;
  std::uintmax_t bytes = std::filesystem::file_size(options.recordPath, ignored);
  double duration = static_cast<double>(written) / options.fps;
  char summary[256];
  std::snprintf(summary, sizeof summary, "%s: %.2f s, %ld frames at %d fps, %dx%d, %s (%.3f s per frame)",
                options.recordPath.c_str(), duration, written, options.fps, width, height,
                sizeText(bytes).c_str(), drawn > 0 ? seconds / static_cast<double>(drawn) : 0.0);
  if (interrupted || windowClosed) {
    std::cout << "Interrupted after " << written << " of " << total << " frames; the video is complete up to there: "
              << summary << std::endl;
    return interrupted ? 130 : 0;
  }
  std::cout << "Recorded " << summary << std::endl;
  return 0;
}
