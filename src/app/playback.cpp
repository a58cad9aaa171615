/*
 * Keeps demo time, animated poses and music in step when the demo is paused or moved.
 * captureLoadedPose has to run after a scene is loaded and before the first seek, because seekDemo
 * returns to those poses and replays the animations up to the target. Scene and audio engine are
 * both optional.
 */
#include "app/playback.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "app/demo_timeline.h"
#include "app/frame_clock.h"
#include "app/sound_engine.h"
#include "scene/scene.h"

namespace {

LoadedPose loadedPose;

std::string secondsText(float seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(seconds));
  return text;
}

}  // namespace

void captureLoadedPose() {
  if (app.scene != nullptr) loadedPose.capture(*app.scene);
}

float demoLength() {
  float length = app.scene != nullptr ? animationLength(*app.scene) : 0.0f;
  if (app.audioEngine != nullptr) length = std::max(length, musicLength(*app.audioEngine));
  return length;
}

void togglePause() {
  app.flags.paused = !app.flags.paused;
  if (app.audioEngine != nullptr) pauseMusic(*app.audioEngine, app.flags.paused);
  std::cout << (app.flags.paused ? "Paused at " : "Playing from ") << secondsText(app.demoTime)
            << std::endl;
}

void seekDemo(float seconds) {
  float end = demoLength();
  float target = std::max(0.0f, seconds);
  // A length of 0 means there is no end to limit to; with 100 s, a seek to 130 lands on 100.
  if (end > 0.0f) target = std::min(target, end);
  app.demoTime = target;
  if (app.scene != nullptr) {
    // Restoring first keeps a backward seek from building on poses already animated.
    loadedPose.restore(*app.scene);
    replayAnimations(*app.scene, target);
  }
  // The exact comparison holds because the clamp yields precisely 0.0f for negative requests.
  if (target == 0.0f) app.redrawAllShadows = true;
  if (app.audioEngine != nullptr) {
    setMusicPosition(*app.audioEngine, target);
    setSoundVolume(*app.audioEngine, musicGainAt(target));
  }
  app.seekShownUntil = app.lastTime + seekTextSeconds;
  std::cout << "Seek to " << secondsText(target) << std::endl;
}

std::string demoTimeText(double now) {
  if (app.flags.paused) return secondsText(app.demoTime) + " (paused)";
  if (now < app.seekShownUntil) return secondsText(app.demoTime);
  return "";
}
