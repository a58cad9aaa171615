#include "app/adaptive_scale.h"

#include <algorithm>
#include <cmath>

namespace {

// The scale on the grid of steps from minScale, at or below `scale`.
float stepBelow(float scale) {
  float steps = std::floor((scale - AdaptiveScale::minScale) / AdaptiveScale::step + 1e-4f);
  return AdaptiveScale::minScale + std::max(steps, 0.0f) * AdaptiveScale::step;
}

}  // namespace

AdaptiveScale adaptiveScaleFor(int targetFps, float startScale) {
  AdaptiveScale control;
  control.targetSeconds = targetFps > 0 ? 1.0f / static_cast<float>(targetFps) : 0.0f;
  if (!std::isfinite(startScale)) startScale = AdaptiveScale::maxScale;
  control.scale = std::clamp(startScale, AdaptiveScale::minScale, AdaptiveScale::maxScale);
  return control;
}

float AdaptiveScale::update(float frameSeconds) {
  if (!(targetSeconds > 0.0f)) return scale;
  ++framesSinceChange;
  // The first frame after a change pays for the new targets; a frame without a time says nothing.
  if (framesSinceChange == 1 || !std::isfinite(frameSeconds) || frameSeconds <= 0.0f) return scale;
  smoothed = smoothed > 0.0f ? smoothed + smoothing * (frameSeconds - smoothed) : frameSeconds;
  if (framesSinceChange < holdFrames) return scale;

  // The cost of a frame goes with its pixels, the square of the scale.
  auto timeAt = [this](float s) { return smoothed * (s / scale) * (s / scale); };
  float next = scale;
  if (smoothed > far * targetSeconds) {
    float meets = scale * std::sqrt(targetSeconds / smoothed);
    next = std::min(stepBelow(meets), scale - step);
  } else if (smoothed > slowBand * targetSeconds) {
    next = scale - step;
  } else if (timeAt(scale + step) <= fastBand * targetSeconds) {
    next = scale + step;
  }
  next = std::clamp(next, minScale, maxScale);
  if (std::fabs(next - scale) < 1e-6f) return scale;
  scale = next;
  smoothed = 0.0f;
  framesSinceChange = 0;
  return scale;
}
