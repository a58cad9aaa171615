#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "render/draw_list.h"

// The cube-map geometry shared by the shadow pass and the lit pass. Pure math, no GL.

// Near plane of every shadow face. The far plane is each light's own (shadowReach): the lit pass
// reads a light's cube map with the far plane it was drawn with.
constexpr float shadowNear = 0.1f;
// How far shadows reach while the scene has no box.
constexpr float fallbackShadowFar = 200.0f;
// The light array of the lit shaders holds 24 lights; their shadow cubes are the cubes of one
// cube-map array on unit 1.
constexpr int maxLights = 24;

// 90 degree square perspective shared by all six faces.
inline glm::mat4 shadowFaceProjection(float far) {
  return glm::perspective(glm::radians(90.0f), 1.0f, shadowNear, far);
}

// The far plane of a point or spot light's shadow map: its range, or the scene's farthest corner
// from it when that is nearer (or the light has no range), so a scene in centimetres or a wide
// landscape keeps all of itself in the map while a small one keeps the depth steps fine. The box
// [lo, hi] is empty when lo > hi.
inline float shadowReach(const glm::vec3& position, float range, const glm::vec3& lo,
                         const glm::vec3& hi) {
  float reach = fallbackShadowFar;
  if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) {
    glm::vec3 corner = glm::max(glm::abs(position - lo), glm::abs(position - hi));
    reach = glm::length(corner) * 1.01f + 0.1f;
  }
  if (std::isfinite(range) && range > 0.0f) reach = std::min(reach, range);
  return std::max(reach, 10.0f * shadowNear);
}

// The six face views from `p` in cube-map order +X, -X, +Y, -Y, +Z, -Z, with the up vectors that
// match GL's cube-map face orientation.
inline std::array<glm::mat4, 6> shadowFaceViews(const glm::vec3& p) {
  return {glm::lookAt(p, p + glm::vec3(1, 0, 0), glm::vec3(0, -1, 0)),
          glm::lookAt(p, p + glm::vec3(-1, 0, 0), glm::vec3(0, -1, 0)),
          glm::lookAt(p, p + glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)),
          glm::lookAt(p, p + glm::vec3(0, -1, 0), glm::vec3(0, 0, -1)),
          glm::lookAt(p, p + glm::vec3(0, 0, 1), glm::vec3(0, -1, 0)),
          glm::lookAt(p, p + glm::vec3(0, 0, -1), glm::vec3(0, -1, 0))};
}

// The first two lights draw their shadow maps in the first frame only and keep them. A kept map
// holds only what no animation moves (SceneNode::moves): anything moving would leave its shadow
// of the first frame behind, and a deforming mesh would be shadowed by its own old shape.
constexpr int keptShadowMaps = 2;
inline bool keepsShadowMap(int light) { return light < keptShadowMaps; }
// What light `light`'s map holds: the static occluders for a kept map, else all of them.
inline DrawSet keptOccluders(int light) {
  return keepsShadowMap(light) ? DrawSet::StaticOccluders : DrawSet::Occluders;
}

// A light past the kept ones redraws its map every frame. While it stands still it may keep the
// depth of its static occluders, drawn once, copy it in and draw only the moving occluders over
// it: each texel's nearest depth is the same. `key` says where the light stands and what its map
// sees (its view); the kept depth serves only the key it was drawn for.
struct StaticDepthState {
  bool kept = false;  // the kept depth was drawn for `drawnFor`
  glm::mat4 drawnFor{0.0f};
  bool seen = false;  // `last` holds the key of the frame before
  glm::mat4 last{0.0f};
};
enum class StaticDepthStep {
  Whole,  // draw the whole map, as without a kept depth: the light moves
  Draw,   // draw the static occluders' depth to keep first (the light stood still), then Copy
  Copy,   // copy the kept depth in and draw the moving occluders over it
};
// This frame's step for a light whose key is `key`: a light that moved since the frame before
// draws its whole map, so that a moving light never pays for depth it cannot keep.
inline StaticDepthStep nextStaticDepthStep(StaticDepthState& state, const glm::mat4& key) {
  bool still = !state.seen || state.last == key;
  state.seen = true;
  state.last = key;
  if (state.kept && state.drawnFor == key) return StaticDepthStep::Copy;
  if (!still) return StaticDepthStep::Whole;
  state.kept = true;
  state.drawnFor = key;
  return StaticDepthStep::Draw;
}

// The lights whose cube maps a frame re-renders, [first, end): none with shadows off (mode 2);
// every light while the demo time is still 0 (the first frame); afterwards from the third light
// on, so the first two keep the cube maps of the first frame. At most maxLights.
struct ShadowLightRange {
  int first = 0;
  int end = 0;
};

inline ShadowLightRange dueShadowLights(int lightCount, float demoTime, int shadowMode) {
  if (shadowMode == 2) return {};
  int end = lightCount < maxLights ? lightCount : maxLights;
  int first = demoTime > 0.0f ? keptShadowMaps : 0;
  if (first > end) first = end;
  return {first, end};
}
