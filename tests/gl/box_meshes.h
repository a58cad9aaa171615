#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "scene/mesh.h"

// Boxes and ground planes for the lighting tests (counter-clockwise seen from their front).
namespace boxmesh {

// A quad centred at c spanning +-u and +-w; cross(u, w) is its normal.
inline void addFace(std::vector<MeshVertex>& v, std::vector<unsigned int>& idx, glm::vec3 c,
                    glm::vec3 u, glm::vec3 w) {
  glm::vec3 n = glm::normalize(glm::cross(u, w));
  unsigned int base = static_cast<unsigned int>(v.size());
  glm::vec3 corners[4] = {c - u - w, c + u - w, c + u + w, c - u + w};
  glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) v.push_back({corners[i], n, uv[i]});
  for (unsigned int i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + i);
}

// One draw range over the whole mesh with a grey dielectric: diffuse surfaces whose shadows and
// falloff the lighting tests reason about.
inline Mesh greyMesh(std::vector<MeshVertex> v, std::vector<unsigned int> idx) {
  Mesh mesh(std::move(v), std::move(idx), {});
  MeshPrimitive p;
  p.indexCount = static_cast<std::uint32_t>(mesh.indexList.size());
  p.material.baseColorFactor = glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);
  p.material.metallicFactor = 0.0f;
  p.material.roughnessFactor = 0.6f;
  mesh.primitives.push_back(p);
  return mesh;
}

// An axis-aligned box; `inward` turns its faces to the inside (a room).
inline Mesh box(glm::vec3 center, glm::vec3 half, bool inward = false) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  struct Side {
    glm::vec3 n, u, w;
  } sides[] = {{x, y, z}, {-x, z, y}, {y, z, x}, {-y, x, z}, {z, x, y}, {-z, y, x}};
  for (const Side& s : sides) {
    glm::vec3 c = center + s.n * half;
    glm::vec3 u = s.u * half, w = s.w * half;
    if (inward) std::swap(u, w);
    addFace(v, idx, c, u, w);
  }
  return greyMesh(v, idx);
}

// A square of 2 halfSize at y = 0, facing up.
inline Mesh ground(float halfSize) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  addFace(v, idx, glm::vec3(0), glm::vec3(0, 0, halfSize), glm::vec3(halfSize, 0, 0));
  return greyMesh(v, idx);
}

}  // namespace boxmesh
