#pragma once

#include <string>

struct SoundEngine;

// The per-frame clock and music logic of the frame loop, on app's clock fields and flags; no
// window or GL needed.

// Frame step "clock": deltaTime = now - lastTime; lastTime = now.
void advanceClock(float now);

// The demo's ending: from 237 s of demo time the music falls by 0.3 a second, silent from
// 240.33 s on. A function of the demo time alone, so the live demo at any frame rate, a seek and
// a recording (also one that starts inside the fade) hear the same gain at the same moment.
constexpr float fadeStart = 237.0f;
constexpr float fadeRate = 0.3f;
float musicGainAt(float demoTime);
// Sets the music's volume to musicGainAt(demoTime). Does nothing without an engine or while
// paused.
void fadeMusic(SoundEngine* engine);
// When a restart is requested: clears the request, sets demoTime to 0 and starts the music again
// at full volume (the sound part is skipped without an engine); paused, it stays paused.
void restartMusic(SoundEngine* engine);

// "FT: 0.015625; FPS: 64.000000" for a frame of 1/64 s; `clips` (the clips chosen on the command
// line, "clip: Walk") follows after "; " when not empty.
std::string frameTimeText(float deltaTime, const std::string& clips = "");

// The sample count the multisampled targets can use: at most the device's maximum, at least 1.
int clampSampleCount(int requested, int deviceMax);

constexpr const char* musicPath = "assets/sounds/samurai.mp3";
