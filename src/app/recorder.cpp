#include "app/recorder.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/data_paths.h"
#include "app/command_line.h"
#include "app/demo_timeline.h"
#include "app/film_parts.h"
#include "app/film_sound.h"
#include "app/frame_clock.h"
#include "app/frame_loop.h"
#include "app/settings.h"
#include "app/sound_engine.h"
#include "platform/frame_readback.h"
#include "platform/film_file.h"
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

}  // namespace

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "host";
  return name;
}

// The film's values that the part's pictures depend on, prefixed for the container.
std::vector<std::pair<std::string, std::string>> containerTags(const FilmTags& film, const std::string& part) {
  std::vector<std::pair<std::string, std::string>> tags;
  for (const auto& [name, value] : film) tags.emplace_back(partTagPrefix + name, value);
  tags.emplace_back(std::string(partTagPrefix) + "part", part);
  return tags;
}

}  // namespace

FilmTags filmTagsOfFile(const std::vector<std::pair<std::string, std::string>>& tags, std::string& part) {
  FilmTags film;
  const std::string prefix = partTagPrefix;
  part.clear();
  for (const auto& [key, value] : tags) {
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = key.substr(prefix.size());
    if (name == "part") part = value;
    else film.emplace_back(name, value);
  }
  return film;
}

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

  // A part is written under a name of its own (this machine and process) and renamed into place
  // after its last frame: a part file under its own name is complete.
  const bool segmented = options.segments > 0;
  const std::string partFile = segmented ? partPath(options.recordPath, options.segment, options.segments) : "";
  const std::string outputPath =
      segmented ? partFile + "." + hostName() + "-" + std::to_string(getpid()) + ".partial" : options.recordPath;

  // The file is created before anything is loaded, so an unwritable path fails at once.
  VideoEncoder encoder;
  VideoOptions video;
  video.path = outputPath;
  video.width = width;
  video.height = height;
  video.fps = options.fps;
  video.crf = options.quality;
  std::string error;
  if (segmented) {
    // The part's timestamps and tags are known only once the scene says how long the film is.
    std::FILE* probe = std::fopen(outputPath.c_str(), "wb");
    if (probe == nullptr) {
      std::cout << "ERROR: cannot write " << outputPath << " (" << std::strerror(errno) << ")" << std::endl;
      return 1;
    }
    std::fclose(probe);
    std::remove(outputPath.c_str());
  } else if (!openVideoFile(encoder, video, error)) {
    std::cout << "ERROR: " << error << std::endl;
    return 1;
  }
  bool encoderOpen = !segmented;
  auto dropOutput = [&] {
    if (encoderOpen) closeVideoFile(encoder, error);
    encoderOpen = false;
    std::remove(outputPath.c_str());
  };
  // From the moment the file exists a Ctrl-C ends the recording cleanly: before the first frame
  // the file is removed, after it the video is closed playable.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (!openContext()) {
    dropOutput();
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
    dropOutput();
    closeWindow();
    return 1;
  }

  // The frames this run renders: the whole film, or one part of it.
  FrameRange range{0, total};
  if (segmented) {
    if (!filmPart(total, options.segment, options.segments, range, error)) {
      std::cout << "ERROR: " << error << std::endl;
      closeWindow();
      return 1;
    }
    FilmSettings film;
    film.width = width;
    film.height = height;
    film.fps = options.fps;
    film.quality = options.quality;
    film.from = from;
    film.end = end;
    film.frames = total;
    film.parts = options.segments;
    film.scene = app.settings.scenePath;
    film.choice = "scene=" + options.choose.scene + " animation=" + options.choose.animation +
                  " variant=" + options.choose.variant;
    film.settings = digestOf(fileBytes(settingsFileFor(options.settingsPath)));
    film.version = vorbelVersion;
    FilmTags tags = filmTags(film);
    std::string place = partTag(options.segment, options.segments, range);
    char frames[160];
    std::snprintf(frames, sizeof frames, "part %d/%d of %s (frames %ld to %ld of %ld)", options.segment,
                  options.segments, options.recordPath.c_str(), range.first, range.first + range.count - 1, total);

    // A farm re-runs every part after a failure: one already complete is kept as it is.
    PartFile existing;
    std::string why;
    if (std::filesystem::exists(partFile) && !readPartFile(partFile, existing, why)) {
      std::cout << "Replacing " << partFile << " (unreadable: " << why << ")" << std::endl;
    } else if (std::filesystem::exists(partFile)) {
      std::string existingPlace;
      FilmTags existingTags = filmTagsOfFile(existing.tags, existingPlace);
      std::vector<std::string> differences = filmDifferences(tags, existingTags);
      if (differences.empty() && existingPlace == place && existing.frames == range.count) {
        std::cout << "Skipped " << frames << ": " << partFile << " is already complete" << std::endl;
        closeWindow();
        return 0;
      }
      std::cout << "Replacing " << partFile << " ("
                << (differences.empty() ? std::string("other frames") : "other settings: " + differences.front())
                << ")" << std::endl;
    }
    video.audio = false;
    video.firstFrame = range.first;
    video.tags = containerTags(tags, place);
    if (!openVideoFile(encoder, video, error)) {
      std::cout << "ERROR: " << error << std::endl;
      closeWindow();
      return 1;
    }
    encoderOpen = true;
    std::cout << "Recording " << frames << " into " << partFile << std::endl;
  }

  FilmSound sound;
  if (!segmented && !openFilmSound(sound, dataPath(musicPath), from, options.fps, error)) {
    std::cout << "WARNING: " << musicPath << " cannot be decoded (" << error
              << "); the video's sound track stays silent" << std::endl;
  }

  const double startTime = from + static_cast<double>(range.first) / options.fps;
  LoadedPose loaded;
  loaded.capture(scene);
  if (startTime > 0.0) {
    replayAnimations(scene, static_cast<float>(startTime));
    app.redrawAllShadows = true;  // the first frame renders every cube map, as the demo's does
  }

  FrameReadback readback;
  createReadback(readback, width, height);
  if (!segmented)
    std::cout << "Recording " << options.recordPath << ": " << total << " frames at " << options.fps
            << " fps, " << width << "x" << height << ", " << from << " s to " << end << " s"
            << std::endl;

  Progress progress;
  std::vector<unsigned char> pixels;
  long drawn = 0;
  long written = 0;
  bool windowClosed = false;
  bool failed = false;
  const float step = 1.0f / static_cast<float>(options.fps);
  for (long k = range.first; k < range.first + range.count && !interrupted; ++k) {
    // Each frame's time from its number in the film, so no error builds up over thousands of
    // frames and every part shows what the film in one go shows at that frame.
    float t = static_cast<float>(from + static_cast<double>(k) / options.fps);
    app.demoTime = t;
    app.lastTime = t;
    app.deltaTime = k == 0 ? 0.0f : step;
    setTimerSeconds(t);
    drawFrame();
    advanceClock(t + step);
    ++drawn;

    bool ok = segmented || writeAudioSamples(encoder, nextFrameSound(sound));
    if (readFrame(readback, pixels)) {
      ok = ok && writeVideoFrame(encoder, std::move(pixels));
      ++written;
    }
    if (!ok) {
      failed = true;
      break;
    }
    progress.show(drawn, range.count);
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
  if (!segmented) closeFilmSound(sound);
  closeWindow();

  // A failed encoder has stopped taking frames; the close reports why.
  bool closed = closeVideoFile(encoder, error);
  if (segmented && (interrupted || windowClosed) && closed && !failed) {
    // An unfinished part is of no use to the join: the next run renders it again.
    std::remove(outputPath.c_str());
    std::cout << "Interrupted after " << written << " of " << range.count << " frames; " << partFile
              << " was not written" << std::endl;
    return interrupted ? 130 : 0;
  }
  if (written == 0 && (interrupted || windowClosed)) {
    // Stopped before the first frame (while the scene loaded, say): no file rather than a stub.
    std::remove(outputPath.c_str());
    std::cout << "Interrupted before the first frame; " << options.recordPath << " was not written"
              << std::endl;
    return interrupted ? 130 : 0;
  }
  if (!closed || failed) {
    std::cout << "ERROR: " << (error.empty() ? "recording failed" : error) << std::endl;
    if (segmented) std::remove(outputPath.c_str());
    return 1;
  }
  if (segmented) {
    std::error_code renameError;
    std::filesystem::rename(outputPath, partFile, renameError);
    if (renameError) {
      std::cout << "ERROR: cannot rename " << outputPath << " to " << partFile << " ("
                << renameError.message() << ")" << std::endl;
      std::remove(outputPath.c_str());
      return 1;
    }
  }
  const std::string& done = segmented ? partFile : options.recordPath;
  std::error_code ignored;
  std::uintmax_t bytes = std::filesystem::file_size(done, ignored);
  double duration = static_cast<double>(written) / options.fps;
  char summary[512];
  std::snprintf(summary, sizeof summary, "%s: %.2f s, %ld frames at %d fps, %dx%d, %s (%.3f s per frame)",
                done.c_str(), duration, written, options.fps, width, height,
                sizeText(bytes).c_str(), drawn > 0 ? seconds / static_cast<double>(drawn) : 0.0);
  if (interrupted || windowClosed) {
    std::cout << "Interrupted after " << written << " of " << total << " frames; the video is complete up to there: "
              << summary << std::endl;
    return interrupted ? 130 : 0;
  }
  if (segmented) {
    std::cout << "Recorded part " << options.segment << "/" << options.segments << ", frames " << range.first
              << " to " << range.first + range.count - 1 << ", " << summary << std::endl;
    return 0;
  }
  std::cout << "Recorded " << summary << std::endl;
  return 0;
}
