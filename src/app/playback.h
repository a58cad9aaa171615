#pragma once

#include <string>

// Pause and seek in the real-time demo (Space, Left / Right, Home). The demo time, the
// animations and the music move together; each call prints one line. No GL: the next frame
// draws the new time.

// Space: stops or resumes the demo time and the music. "Paused at 12.50 s" / "Playing from 12.50 s".
void togglePause();
// Places the demo at `seconds`, limited to 0 .. the demo's end: the poses as the demo has them
// there, the music at the same place and volume; "Seek to 17.50 s". A jump to the start also
// redraws the shadow maps rendered only in the first frame.
void seekDemo(float seconds);
// The demo's end: the later of the music's end and the last animation key.
float demoLength();
// Remembers the poses of the scene as loaded, for later seeks (after loading or reloading).
void captureLoadedPose();

// "12.50 s (paused)": the text drawn while paused or for a moment after a seek; empty otherwise.
std::string demoTimeText(double now);

// How long the demo time stays on screen after a seek, seconds of the window timer.
constexpr double seekTextSeconds = 3.0;
