#pragma once

// The real-time demo's frame-rate control: frame times in, render scale out. No GL, no clock;
// the frame loop feeds it the time each frame took to draw and makes the frame targets anew
// when the scale it returns differs from the last.
//
// The time is smoothed (an exponential average) and compared with the target frame time. A
// frame far too slow brings the scale down at once to where the smoothed time, scaled by the
// area, would meet the target; a frame a little too slow (beyond the dead band) one step. The
// scale goes up one step only when the smoothed time scaled to the larger area still lies within
// the target: at a steady frame time the scale settles and stays, never swinging between steps.
// After a change the old times no longer count, and the scale holds for a few frames.
struct AdaptiveScale {
  static constexpr float minScale = 0.5f;
  static constexpr float maxScale = 1.0f;
  static constexpr float step = 1.0f / 16.0f;
  // Frames after a change before the next one; the first of them (the targets made anew) and
  // any frame with no time are not counted.
  static constexpr int holdFrames = 8;
  // Share of a new frame time in the smoothed one.
  static constexpr float smoothing = 0.25f;
  // Slower than this share over the target: one step down. Slower than far x target: straight
  // to the scale that meets it.
  static constexpr float slowBand = 1.05f;
  static constexpr float far = 1.5f;
  // A step up must leave the frame this far within the target.
  static constexpr float fastBand = 0.95f;

  float targetSeconds = 0.0f;  // 1 / the frame rate to hold; 0 or less: the scale stays
  float scale = 1.0f;
  float smoothed = 0.0f;  // seconds; 0 until the first counted frame since the last change
  int framesSinceChange = 0;

  // Counts the time one frame took to draw at `scale` and returns the scale for the next frame.
  float update(float frameSeconds);
};

// The control for a frame rate (0: off) starting at `startScale` (kept within its bounds).
AdaptiveScale adaptiveScaleFor(int targetFps, float startScale);
