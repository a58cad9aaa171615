/*
 * Delivers a film's music one frame at a time, scaled by the demo's fade. openFilmSound() sets the
 * position and first gain in FilmSound; each nextFrameSound() call then reads on from there, so
 * frames come strictly in order until closeFilmSound().
 */
#include "app/film_sound.h"

#include <algorithm>
#include <cmath>

#include "app/frame_clock.h"
#include "app/sound_engine.h"
#include "platform/video_encoder.h"

namespace {

constexpr std::int64_t rate = VideoEncoder::sampleRate;

// Counted from frame 0, so rounding never adds up: at 48000 samples and 7 frames a second, frame 1
// starts at 6857 and frame 7 at exactly 48000.
std::int64_t sampleAt(const FilmSound& s, long frame) { return static_cast<std::int64_t>(frame) * rate / s.fps; }

float gainAtFrame(const FilmSound& s, long frame) {
  return heardGain(static_cast<float>(s.from + static_cast<double>(frame) / s.fps));
}

}  // namespace

float heardGain(float t) { return static_cast<float>(mixerVolume(musicGainAt(t))) / 128.0f; }

bool openFilmSound(FilmSound& s, const std::string& musicFile, double from, int fps, std::string& error) {
  // Set before the music is opened, because nextFrameSound() needs fps and gain even when opening
  // fails.
  s.from = from;
  s.fps = fps;
  s.nextFrame = 0;
  s.gain = gainAtFrame(s, 0);
  if (!openMusic(s.music, musicFile, static_cast<int>(rate), error)) return false;
  // Skip the music before `from`, a second at a time.
  std::int64_t skip = static_cast<std::int64_t>(std::llround(from * static_cast<double>(rate)));
  std::vector<float> discard(2 * static_cast<std::size_t>(rate));
  // The last read takes only the remainder: 2.5 s is skipped as 1, 1 and 0.5 s.
  for (; skip > 0; skip -= rate) readMusic(s.music, discard.data(), std::min(skip, rate));
  return true;
}

std::vector<float> nextFrameSound(FilmSound& s) {
  long k = s.nextFrame++;
  std::int64_t samples = sampleAt(s, k + 1) - sampleAt(s, k);
  float nextGain = gainAtFrame(s, k + 1);
  std::vector<float> stereo(2 * static_cast<std::size_t>(samples));
  readMusic(s.music, stereo.data(), samples);
  for (std::int64_t i = 0; i < samples; ++i) {
    // Stops short of 1, which is the next frame's first sample: four samples use 0, 0.25, 0.5 and
    // 0.75.
    float t = samples > 1 ? static_cast<float>(i) / static_cast<float>(samples) : 1.0f;
    float gain = s.gain + (nextGain - s.gain) * t;
    stereo[2 * static_cast<std::size_t>(i)] *= gain;
    stereo[2 * static_cast<std::size_t>(i) + 1] *= gain;
  }
  s.gain = nextGain;
  return stereo;
}

void closeFilmSound(FilmSound& s) { closeMusic(s.music); }
