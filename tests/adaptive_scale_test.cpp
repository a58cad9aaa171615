#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/adaptive_scale.h"
#include "app/app.h"

namespace {

// A frame's cost: a fixed part and a part that goes with the pixels, with optional noise of
// +- `noise` of the whole (a fixed sequence, the same every run).
struct CostModel {
  float fixedSeconds;
  float pixelSeconds;  // at scale 1
  float noise = 0.0f;
  std::uint32_t seed = 12345u;
  float at(float scale) {
    seed = seed * 1664525u + 1013904223u;
    float unit = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);  // [0, 1)
    float cost = fixedSeconds + pixelSeconds * scale * scale;
    return cost * (1.0f + noise * (2.0f * unit - 1.0f));
  }
};

// Runs the control for `frames` frames over the model; the scale each frame was drawn at.
std::vector<float> run(AdaptiveScale& control, CostModel& model, int frames) {
  std::vector<float> scales;
  for (int f = 0; f < frames; ++f) {
    scales.push_back(control.scale);
    control.update(model.at(control.scale));
  }
  return scales;
}

float spread(const std::vector<float>& scales, std::size_t from) {
  auto [lo, hi] = std::minmax_element(scales.begin() + static_cast<long>(from), scales.end());
  return *hi - *lo;
}

constexpr float kStep = AdaptiveScale::step;

// Steady frames, from either end of the range: the control settles on a step at which the target
// is met and stays there; one step more would leave less than a tenth of the budget spare.
TEST(AdaptiveScale, SettlesWhereTheTargetIsMetAndStays) {
  struct Case {
    const char* name;
    int fps;
    float start;
    CostModel model;
  } cases[] = {
      {"pixel bound, from full size", 60, 1.0f, {0.0f, 0.030f}},
      {"pixel bound, from half size", 60, 0.5f, {0.0f, 0.030f}},
      {"with a fixed part", 30, 1.0f, {0.010f, 0.045f}},
      {"fixed part, from half size", 30, 0.5f, {0.010f, 0.045f}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdaptiveScale control = adaptiveScaleFor(c.fps, c.start);
    std::vector<float> scales = run(control, c.model, 400);
    float settled = scales.back();
    float target = 1.0f / static_cast<float>(c.fps);
    auto cost = [&c](float s) { return c.model.fixedSeconds + c.model.pixelSeconds * s * s; };
    EXPECT_LE(cost(settled), target * AdaptiveScale::slowBand) << settled;
    if (settled + kStep <= AdaptiveScale::maxScale) EXPECT_GT(cost(settled + kStep), target * 0.9f) << settled;
    EXPECT_EQ(spread(scales, 200), 0.0f) << "the scale moved under steady frames";
  }
}

// Noisy frames near the edge of the target: the scale never swings further than one step.
TEST(AdaptiveScale, NoisyFramesMoveItAtMostOneStep) {
  for (float noise : {0.03f, 0.08f}) {
    for (float pixelSeconds : {0.020f, 0.026f, 0.031f}) {
      SCOPED_TRACE(testing::Message() << "noise " << noise << ", pixel part " << pixelSeconds);
      CostModel model{0.002f, pixelSeconds, noise};
      AdaptiveScale control = adaptiveScaleFor(60, 1.0f);
      std::vector<float> scales = run(control, model, 1200);
      EXPECT_LE(spread(scales, 300), kStep + 1e-6f);
    }
  }
}

// Far too slow at full size: the scale falls to where the target is met in one move, within the
// frames it holds after a change, not one step at a time.
TEST(AdaptiveScale, FallsFastWhenFramesAreFarTooSlow) {
  CostModel model{0.0f, 0.050f};  // 3 x the budget of 60 fps
  AdaptiveScale control = adaptiveScaleFor(60, 1.0f);
  std::vector<float> scales = run(control, model, AdaptiveScale::holdFrames + 1);
  float reached = scales.back();
  EXPECT_LE(0.050f * reached * reached, 1.0f / 60.0f * AdaptiveScale::slowBand) << reached;
  EXPECT_GE(reached, AdaptiveScale::minScale);
}

// Whatever the frames, the scale stays within half and full size, moves on steps and changes at
// most once every holdFrames frames.
TEST(AdaptiveScale, StaysInBoundsOnStepsAndHolds) {
  CostModel hopeless{1.0f, 1.0f};
  AdaptiveScale slow = adaptiveScaleFor(60, 1.0f);
  std::vector<float> down = run(slow, hopeless, 200);
  EXPECT_EQ(down.back(), AdaptiveScale::minScale);

  CostModel idle{0.0001f, 0.0001f};
  AdaptiveScale fast = adaptiveScaleFor(60, 0.5f);
  std::vector<float> up = run(fast, idle, 200);
  EXPECT_EQ(up.back(), AdaptiveScale::maxScale);

  // Alternating load: a heavy and a light stretch of frames.
  CostModel heavy{0.0f, 0.06f}, light{0.0f, 0.005f};
  AdaptiveScale control = adaptiveScaleFor(60, 0.8f);
  std::vector<float> scales;
  for (int round = 0; round < 6; ++round) {
    for (float s : run(control, round % 2 == 0 ? heavy : light, 90)) scales.push_back(s);
  }
  int lastChange = -AdaptiveScale::holdFrames;
  for (std::size_t f = 1; f < scales.size(); ++f) {
    float s = scales[f];
    EXPECT_GE(s, AdaptiveScale::minScale);
    EXPECT_LE(s, AdaptiveScale::maxScale);
    if (s == scales[f - 1]) continue;
    EXPECT_GE(static_cast<int>(f) - lastChange, AdaptiveScale::holdFrames) << "frame " << f;
    lastChange = static_cast<int>(f);
    // On the grid of steps from half size, or at full size.
    float steps = (s - AdaptiveScale::minScale) / kStep;
    if (s < AdaptiveScale::maxScale) EXPECT_NEAR(steps, std::round(steps), 1e-3f) << s;
  }
}

// The first frame after a change pays for new targets: a spike there moves nothing. Without a
// frame rate the scale never moves.
TEST(AdaptiveScale, IgnoresTheFrameAfterAChangeAndStaysOffWithoutARate) {
  AdaptiveScale control = adaptiveScaleFor(60, 0.75f);
  control.framesSinceChange = 0;
  control.update(1.0f);  // the spike
  for (int f = 0; f < 3 * AdaptiveScale::holdFrames; ++f) control.update(1.0f / 120.0f);
  EXPECT_GT(control.scale, 0.75f);

  AdaptiveScale off = adaptiveScaleFor(0, 0.7f);
  for (int f = 0; f < 100; ++f) EXPECT_EQ(off.update(f % 2 == 0 ? 1.0f : 0.0001f), 0.7f);
  EXPECT_EQ(adaptiveScaleFor(60, 0.3f).scale, AdaptiveScale::minScale);
  EXPECT_EQ(adaptiveScaleFor(60, 2.0f).scale, AdaptiveScale::maxScale);
}

// The scene's frame side at a scale: rounded, never below 2, the window's own at 1.
TEST(FrameSize, ScaledSides) {
  struct Case {
    int window;
    float scale;
    int side;
  } cases[] = {{1280, 1.0f, 1280}, {1280, 0.5f, 640}, {720, 0.75f, 540}, {1281, 0.5f, 641},
               {1280, 0.25f, 320}, {5, 0.25f, 2},    {2, 0.25f, 2},     {0, 1.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(scaledSide(c.window, c.scale), c.side) << c.window << " x " << c.scale;
}

}  // namespace
