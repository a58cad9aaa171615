#pragma once

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

// The views of the shadow maps that project the scene onto one plane: a perspective view down a
// spot light's axis, an orthographic one down a directional light. Pure math, no GL.
struct ProjectedShadowView {
  glm::mat4 viewProjection{1.0f};  // world to the map's clip space (depth -1..1)
  // A spot's map stores distance to the light / `far`; a directional map its window depth, which
  // is linear from the near to the far plane of the orthographic view.
  float far = 1.0f;
  float texelSize = 1.0f;  // world size of one texel: at unit distance for a spot, anywhere for a sun
};

// The widest spot map, in radians either side of the axis; light further out is not shadowed.
constexpr float spotShadowMaxHalfAngle = 1.309f;  // 75 degrees

inline glm::vec3 shadowUpFor(const glm::vec3& d) {
  return std::fabs(d.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
}

inline glm::vec3 unitOr(const glm::vec3& v, const glm::vec3& fallback) {
  return glm::dot(v, v) > 1e-12f ? glm::normalize(v) : fallback;
}

// A spot light at `position` shining down `direction`: its outer cone plus a texel's margin, as
// far as `reach` (render/shadow_faces.h, shadowReach).
inline ProjectedShadowView spotShadowView(const glm::vec3& position, const glm::vec3& direction,
                                          float outerConeAngle, float reach, int mapSize) {
  glm::vec3 d = unitOr(direction, glm::vec3(0.0f, -1.0f, 0.0f));
  float size = static_cast<float>(std::max(mapSize, 1));
  float half = std::clamp(outerConeAngle, 0.01f, spotShadowMaxHalfAngle);
  // Widen by one texel so the filter taps at the cone's rim stay inside the map.
  float tanHalf = std::tan(half) * (size + 2.0f) / size;
  float far = std::max(reach, 0.2f);
  glm::mat4 view = glm::lookAt(position, position + d, shadowUpFor(d));
  glm::mat4 projection = glm::perspective(2.0f * std::atan(tanHalf), 1.0f, 0.1f, far);
  return {projection * view, far, 2.0f * tanHalf / size};
}

// A directional light shining down `direction` over the box [lo, hi] (a unit box at the origin
// when lo > hi). The map covers the sphere round the box whatever the camera does, so it never
// moves while the camera moves; its light-space origin sits on whole texels, so a sun that
// drifts slides the map by whole texels and the shadow edges do not crawl.
inline ProjectedShadowView directionalShadowView(const glm::vec3& direction, const glm::vec3& lo,
                                                 const glm::vec3& hi, int mapSize) {
  glm::vec3 centre(0.0f);
  float radius = 1.0f;
  if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) {
    centre = (lo + hi) * 0.5f;
    radius = std::max(glm::length(hi - lo) * 0.5f, 1e-3f);
  }
  glm::vec3 d = unitOr(direction, glm::vec3(0.0f, -1.0f, 0.0f));
  // Rotation only: the light looks down d from the origin.
  glm::mat4 view = glm::lookAt(glm::vec3(0.0f), d, shadowUpFor(d));
  glm::vec3 c = glm::vec3(view * glm::vec4(centre, 1.0f));
  float size = static_cast<float>(std::max(mapSize, 1));
  // Two texels more on every side keep the whole sphere inside after the snap.
  float r = radius * (size + 4.0f) / size;
  float texel = 2.0f * r / size;
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  glm::mat4 projection = glm::ortho(c.x - r, c.x + r, c.y - r, c.y + r, -(c.z + r), -(c.z - r));
  return {projection * view, 2.0f * r, texel};
}
