#pragma once
// Files with EXT_mesh_gpu_instancing as exporters write them: one accessor per attribute in its
// own buffer view, translations and scales as floats, rotations as floats or (with
// KHR_mesh_quantization, as mesh optimisers write them) normalised shorts or bytes.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "scene_fixtures.h"

namespace fixture {

constexpr int kByte = 5120;
constexpr int kShort = 5122;

struct Copies {
  std::vector<glm::vec3> translations;  // empty: no TRANSLATION
  std::vector<glm::quat> rotations;     // empty: no ROTATION
  std::vector<glm::vec3> scales;        // empty: no SCALE
  int rotationType = kFloat;            // kFloat, or kShort / kByte normalised
};

inline int vec3Accessor(Gltf& g, const std::vector<glm::vec3>& values) {
  std::vector<float> flat;
  for (const glm::vec3& v : values) flat.insert(flat.end(), {v.x, v.y, v.z});
  return g.floats(flat, "VEC3", 3);
}

// x, y, z, w as the file stores a quaternion, in `type`.
inline int rotationAccessor(Gltf& g, const std::vector<glm::quat>& rotations, int type) {
  if (type == kFloat) {
    std::vector<float> flat;
    for (const glm::quat& q : rotations) flat.insert(flat.end(), {q.x, q.y, q.z, q.w});
    return g.floats(flat, "VEC4", 4);
  }
  float top = type == kShort ? 32767.0f : 127.0f;
  std::vector<std::int16_t> shorts;
  std::vector<std::int8_t> bytes;
  for (const glm::quat& q : rotations)
    for (float c : {q.x, q.y, q.z, q.w}) {
      long v = std::lround(c * top);
      if (type == kShort) shorts.push_back(static_cast<std::int16_t>(v));
      else bytes.push_back(static_cast<std::int8_t>(v));
    }
  int view = type == kShort ? g.view(shorts.data(), shorts.size() * 2) : g.view(bytes.data(), bytes.size());
  return g.accessor(view, type, rotations.size(), "VEC4", 0, true);
}

// The node extension for `copies`, its accessors added to `g`.
inline json instancingExtension(Gltf& g, const Copies& copies) {
  json attributes = json::object();
  if (!copies.translations.empty()) attributes["TRANSLATION"] = vec3Accessor(g, copies.translations);
  if (!copies.rotations.empty())
    attributes["ROTATION"] = rotationAccessor(g, copies.rotations, copies.rotationType);
  if (!copies.scales.empty()) attributes["SCALE"] = vec3Accessor(g, copies.scales);
  if (!g.doc.contains("extensionsUsed")) g.doc["extensionsUsed"] = json::array();
  g.doc["extensionsUsed"].push_back("EXT_mesh_gpu_instancing");
  if (copies.rotationType != kFloat) {
    g.doc["extensionsUsed"].push_back("KHR_mesh_quantization");
    g.doc["extensionsRequired"] = {"KHR_mesh_quantization"};
  }
  return {{"EXT_mesh_gpu_instancing", {{"attributes", attributes}}}};
}

// A mesh of quads: each is {centre, u, v} spanning centre +- u +- v, facing u x v; one primitive
// with `material` (or none for -1).
inline int quadMesh(Gltf& g, const std::vector<std::array<glm::vec3, 3>>& quads, const char* name,
                    int material = -1) {
  std::vector<float> positions, normals;
  std::vector<std::uint16_t> indices;
  for (const auto& q : quads) {
    glm::vec3 n = glm::normalize(glm::cross(q[1], q[2]));
    auto base = static_cast<std::uint16_t>(positions.size() / 3);
    for (glm::vec3 p : {q[0] - q[1] - q[2], q[0] + q[1] - q[2], q[0] + q[1] + q[2], q[0] - q[1] + q[2]}) {
      positions.insert(positions.end(), {p.x, p.y, p.z});
      normals.insert(normals.end(), {n.x, n.y, n.z});
    }
    for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
  }
  int pos = g.floats(positions, "VEC3", 3);
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (std::size_t i = 0; i < positions.size(); i += 3) {
    glm::vec3 p(positions[i], positions[i + 1], positions[i + 2]);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  g.doc["accessors"][pos]["min"] = {lo.x, lo.y, lo.z};
  g.doc["accessors"][pos]["max"] = {hi.x, hi.y, hi.z};
  int nor = g.floats(normals, "VEC3", 3);
  int idx = g.indices16(indices);
  json primitive = {{"attributes", {{"POSITION", pos}, {"NORMAL", nor}}}, {"indices", idx}};
  if (material >= 0) primitive["material"] = material;
  return g.add("meshes", {{"name", name}, {"primitives", {primitive}}});
}

// A cube of half-size h round the origin, faces outwards.
inline int cubeMesh(Gltf& g, float h, const char* name, int material = -1) {
  glm::vec3 x(h, 0, 0), y(0, h, 0), z(0, 0, h);
  return quadMesh(g, {{x, y, z}, {-x, z, y}, {y, z, x}, {-y, x, z}, {z, x, y}, {-z, y, x}}, name, material);
}

}  // namespace fixture
