#pragma once

#include <array>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

// The cube-map geometry shared by the shadow pass and the lit pass. Pure math, no GL.

// Near and far planes of every shadow face; the lit pass reads the cube maps with the same pair.
constexpr float shadowNear = 0.1f;
constexpr float shadowFar = 200.0f;
// The light array of the lit shaders holds 24 lights; their shadow cubes are the cubes of one
// cube-map array on unit 1.
constexpr int maxLights = 24;

// 90 degree square perspective shared by all six faces.
inline glm::mat4 shadowFaceProjection() {
  return glm::perspective(glm::radians(90.0f), 1.0f, shadowNear, shadowFar);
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
