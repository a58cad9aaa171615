/*
 * Steps the frame clock in `app`, derives the music's gain from demo time and restarts the music
 * on request; two helpers format the frame time and bound the sample count.
 */
#include "app/frame_clock.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/data_paths.h"
#include "app/sound_engine.h"

void advanceClock(float now) {
  app.deltaTime = now - app.lastTime;
  app.lastTime = now;
}

float musicGainAt(float demoTime) {
  if (!(demoTime > fadeStart)) return 1.0f;
  // At 239 s this gives 1 - 0.3 * 2 = 0.4; the outer max keeps later times at 0 instead of going
  // negative.
  return std::max(0.0f, 1.0f - fadeRate * (demoTime - fadeStart));
}

void fadeMusic(SoundEngine* engine) {
  if (engine == nullptr || app.flags.paused) return;
  setSoundVolume(*engine, musicGainAt(app.demoTime));
}

void restartMusic(SoundEngine* engine) {
  if (!app.flags.restartRequested) return;
  if (engine != nullptr) stopAllSounds(*engine);
  app.flags.restartRequested = false;
  app.demoTime = 0.0f;
  if (engine != nullptr) {
    playSound2D(*engine, dataPath(musicPath));
    setSoundVolume(*engine, 1.0f);
    // Comes after the start, since it is the newly started music that must be held.
    if (app.flags.paused) pauseMusic(*engine, true);
  }
}

std::string frameTimeText(float deltaTime, const std::string& clips) {
  float fps = 1.0f / deltaTime;
  char text[128];
  std::snprintf(text, sizeof text, "FT: %f; FPS: %f", static_cast<double>(deltaTime),
                static_cast<double>(fps));
  return clips.empty() ? std::string(text) : std::string(text) + "; " + clips;
}

int clampSampleCount(int requested, int deviceMax) {
  // The lower bound is applied last, so even a device maximum of 0 yields 1.
  return std::max(1, std::min(requested, deviceMax));
}
