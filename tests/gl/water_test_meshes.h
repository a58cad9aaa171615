#pragma once

#include <cmath>
#include <vector>

#include "scene/mesh.h"

// Small meshes for the water and glass tests (counter-clockwise seen from outside).
namespace watertest {

// A horizontal square at height y, facing up.
inline Mesh horizontalQuad(float y, float halfSize) {
  std::vector<MeshVertex> v(4);
  v[0].position = {-halfSize, y, halfSize};
  v[1].position = {halfSize, y, halfSize};
  v[2].position = {halfSize, y, -halfSize};
  v[3].position = {-halfSize, y, -halfSize};
  for (MeshVertex& m : v) m.normal = {0.0f, 1.0f, 0.0f};
  return Mesh(v, {0, 1, 2, 0, 2, 3}, {});
}

// An upright rectangle [x0, x1] x [y0, y1] at depth z, facing +z.
inline Mesh wall(float x0, float x1, float y0, float y1, float z) {
  std::vector<MeshVertex> v(4);
  v[0].position = {x0, y0, z};
  v[1].position = {x1, y0, z};
  v[2].position = {x1, y1, z};
  v[3].position = {x0, y1, z};
  for (MeshVertex& m : v) m.normal = {0.0f, 0.0f, 1.0f};
  return Mesh(v, {0, 1, 2, 0, 2, 3}, {});
}

// A unit ball around the origin.
inline Mesh ball(int rings = 24, int segments = 32) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> index;
  const float pi = 3.14159265f;
  for (int r = 0; r <= rings; ++r) {
    float theta = pi * static_cast<float>(r) / static_cast<float>(rings);
    for (int s = 0; s <= segments; ++s) {
      float phi = 2.0f * pi * static_cast<float>(s) / static_cast<float>(segments);
      MeshVertex m;
      m.position = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      m.normal = m.position;
      v.push_back(m);
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      unsigned int a = static_cast<unsigned int>(r * (segments + 1) + s);
      unsigned int b = a + static_cast<unsigned int>(segments + 1);
      index.insert(index.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  }
  return Mesh(v, index, {});
}

}  // namespace watertest
