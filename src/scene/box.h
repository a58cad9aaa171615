#pragma once
// Axis-aligned boxes: the bounds of primitives, deformed meshes and views. Pure math.

#include <glm/glm.hpp>

// An axis-aligned box; empty while lo > hi.
struct Box {
  glm::vec3 lo{1e30f};
  glm::vec3 hi{-1e30f};
  bool empty() const { return lo.x > hi.x; }
  void grow(const glm::vec3& p) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  void grow(const Box& b) {
    if (b.empty()) return;
    grow(b.lo);
    grow(b.hi);
  }
};

// The box round the eight corners of `box` moved by `m`.
inline Box transformedBox(const Box& box, const glm::mat4& m) {
  Box out;
  if (box.empty()) return out;
  for (int corner = 0; corner < 8; ++corner) {
    glm::vec3 p((corner & 1) ? box.hi.x : box.lo.x, (corner & 2) ? box.hi.y : box.lo.y,
                (corner & 4) ? box.hi.z : box.lo.z);
    out.grow(glm::vec3(m * glm::vec4(p, 1.0f)));
  }
  return out;
}
