#pragma once
// Deforming glTF fixtures shaped as exporters write them, shared by the CPU and the GL tests:
// a strip bent by a two-bone chain and a cube with morph targets.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "scene_fixtures.h"

namespace fixture {

// A strip 1 wide (x from -0.5 to 0.5) and 2 high (y from 0 to 2), facing +z, in rows at
// y = 0, 0.5, 1, 1.5, 2. Joint 0 ("Root", node at the origin) carries the rows up to 0.5, joint 1
// ("Tip", a child of Root at y = 1) the rows from 1.5, the middle row half each. The mesh's own
// node sits at (5, 5, 5), which glTF ignores for a skinned mesh.
struct BentStrip {
  Gltf g;
  int rootNode = -1;
  int tipNode = -1;
  int meshNode = -1;
  int skin = -1;

  static constexpr int kRows = 5;

  BentStrip(bool withInverseBind = true) {
    std::vector<float> positions, normals;
    std::vector<std::uint8_t> joints;
    std::vector<float> weights;
    for (int row = 0; row < kRows; ++row) {
      float y = 0.5f * static_cast<float>(row);
      float tip = row < 2 ? 0.0f : row == 2 ? 0.5f : 1.0f;
      for (float x : {-0.5f, 0.5f}) {
        positions.insert(positions.end(), {x, y, 0.0f});
        normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
        joints.insert(joints.end(), {0, 1, 0, 0});
        weights.insert(weights.end(), {1.0f - tip, tip, 0.0f, 0.0f});
      }
    }
    std::vector<std::uint16_t> indices;
    for (std::uint16_t row = 0; row + 1 < kRows; ++row) {
      std::uint16_t a = static_cast<std::uint16_t>(2 * row);
      indices.insert(indices.end(), {a, static_cast<std::uint16_t>(a + 1),
                                     static_cast<std::uint16_t>(a + 3), a,
                                     static_cast<std::uint16_t>(a + 3),
                                     static_cast<std::uint16_t>(a + 2)});
    }
    int pos = g.floats(positions, "VEC3", 3);
    g.doc["accessors"][pos]["min"] = {-0.5, 0.0, 0.0};
    g.doc["accessors"][pos]["max"] = {0.5, 2.0, 0.0};
    int nrm = g.floats(normals, "VEC3", 3);
    int jv = g.view(joints.data(), joints.size());
    int jnt = g.accessor(jv, kUByte, joints.size() / 4, "VEC4");
    int wgt = g.floats(weights, "VEC4", 4);
    int idx = g.indices16(indices);
    g.add("meshes", {{"name", "Strip"},
                     {"primitives", {{{"attributes", {{"POSITION", pos}, {"NORMAL", nrm},
                                                      {"JOINTS_0", jnt}, {"WEIGHTS_0", wgt}}},
                                      {"indices", idx}}}}});
    tipNode = 2;
    rootNode = g.node({{"name", "Root"}, {"children", {tipNode}}});
    meshNode = g.node({{"name", "Strip"}, {"mesh", 0}, {"skin", 0}, {"translation", {5, 5, 5}}});
    g.node({{"name", "Tip"}, {"translation", {0, 1, 0}}}, false);
    json s = {{"name", "Arm"}, {"joints", {rootNode, tipNode}}, {"skeleton", rootNode}};
    if (withInverseBind) {
      // Inverse bind matrices: identity for Root, a translation by (0, -1, 0) for Tip.
      std::vector<float> ibm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
      s["inverseBindMatrices"] = g.floats(ibm, "MAT4", 16);
    }
    skin = g.add("skins", s);
  }

  // An animation turning Tip about z from 0 (t = 0) to `degrees` (t = 1), LINEAR.
  void bendTip(float degrees) {
    float h = 0.5f * degrees * 3.14159265358979f / 180.0f;
    std::vector<float> times = {0.0f, 1.0f};
    std::vector<float> rotations = {0, 0, 0, 1, 0, 0, std::sin(h), std::cos(h)};
    int in = g.floats(times, "SCALAR", 1);
    g.doc["accessors"][in]["min"] = {0.0};
    g.doc["accessors"][in]["max"] = {1.0};
    int out = g.floats(rotations, "VEC4", 4);
    g.add("animations", {{"name", "Bend"},
                         {"samplers", {{{"input", in}, {"output", out}, {"interpolation", "LINEAR"}}}},
                         {"channels", {{{"sampler", 0}, {"target", {{"node", tipNode}, {"path", "rotation"}}}}}}});
  }
};

// A unit cube (12 triangles, 24 vertices, each face its own four) centred at the origin, with
// `targets` morph targets. Target t moves every vertex with x > 0 by (1 + t, 0, 0) and leaves
// the rest; the normals do not change.
struct MorphCube {
  Gltf g;
  int meshNode = -1;

  explicit MorphCube(int targets = 1, std::vector<double> meshWeights = {}) {
    std::vector<float> positions, normals;
    std::vector<std::uint16_t> indices;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& f : n) {
      glm::vec3 normal(f[0], f[1], f[2]);
      glm::vec3 u = std::fabs(normal.x) > 0.5f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
      glm::vec3 v = glm::cross(normal, u);
      std::uint16_t base = static_cast<std::uint16_t>(positions.size() / 3);
      for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
        glm::vec3 p = 0.5f * (normal + c.x * u + c.y * v);
        positions.insert(positions.end(), {p.x, p.y, p.z});
        normals.insert(normals.end(), {normal.x, normal.y, normal.z});
      }
      // Counter-clockwise seen from outside: u x v points along the normal.
      bool outward = glm::dot(glm::cross(u, v), normal) > 0.0f;
      std::uint16_t q[6] = {0, 1, 2, 0, 2, 3};
      if (!outward) std::swap(q[1], q[2]), std::swap(q[4], q[5]);
      for (std::uint16_t k : q) indices.push_back(static_cast<std::uint16_t>(base + k));
    }
    json primitive = {{"attributes", {{"POSITION", g.floats(positions, "VEC3", 3)},
                                      {"NORMAL", g.floats(normals, "VEC3", 3)}}},
                      {"indices", g.indices16(indices)}};
    g.doc["accessors"][0]["min"] = {-0.5, -0.5, -0.5};
    g.doc["accessors"][0]["max"] = {0.5, 0.5, 0.5};
    for (int t = 0; t < targets; ++t) {
      std::vector<float> d;
      for (std::size_t k = 0; k < positions.size(); k += 3)
        d.insert(d.end(), {positions[k] > 0.0f ? 1.0f + static_cast<float>(t) : 0.0f, 0.0f, 0.0f});
      int a = g.floats(d, "VEC3", 3);
      g.doc["accessors"][a]["min"] = {0.0, 0.0, 0.0};
      g.doc["accessors"][a]["max"] = {1.0 + t, 0.0, 0.0};
      primitive["targets"].push_back({{"POSITION", a}});
    }
    json mesh = {{"name", "Cube"}, {"primitives", {primitive}}};
    if (!meshWeights.empty()) mesh["weights"] = meshWeights;
    g.add("meshes", mesh);
    meshNode = g.node({{"name", "Cube"}, {"mesh", 0}});
  }

  // A "weights" animation of the cube's node: `values` holds targets x keys numbers (x 3 for a
  // cubic spline), keys at `times`.
  void animateWeights(const std::vector<float>& times, const std::vector<float>& values,
                      const std::string& interpolation) {
    int in = g.floats(times, "SCALAR", 1);
    g.doc["accessors"][in]["min"] = {times.front()};
    g.doc["accessors"][in]["max"] = {times.back()};
    int out = g.floats(values, "SCALAR", 1);
    json sampler = {{"input", in}, {"output", out}, {"interpolation", interpolation}};
    json channel = {{"sampler", 0}, {"target", {{"node", meshNode}, {"path", "weights"}}}};
    g.add("animations", {{"name", "Breathe"}, {"samplers", {sampler}}, {"channels", {channel}}});
  }
};

// A unit cube as MorphCube, with tangents (the u axis of each face; handedness -1 on the top face,
// +1 elsewhere) and two morph targets carrying POSITION, NORMAL and TANGENT displacements as an
// exporter writes them, the new attribute minus the base one:
// - "thin" moves every vertex with x > 0 by (-0.3, 0, 0); normals and tangents stay (zeros);
// - "tilt" lifts the top face's vertices with x < 0 by 0.5: the top turns to the normal
//   (0.5, 1, 0) / |.| and the tangent (1, -0.5, 0) / |.|; the other faces' directions stay.
// With `sparseTilt` the tilt's NORMAL and TANGENT come as sparse accessors without a buffer view
// that list only the top face's four vertices.
struct TiltCube {
  Gltf g;
  int meshNode = -1;
  std::vector<glm::vec3> positions, normals;
  std::vector<glm::vec4> tangents;
  std::vector<glm::vec3> thinPosition, tiltPosition, tiltNormal, tiltTangent;

  explicit TiltCube(std::vector<double> meshWeights, bool sparseTilt = false) {
    std::vector<std::uint16_t> indices;
    const glm::vec3 faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const glm::vec3 topNormal = glm::normalize(glm::vec3(0.5f, 1.0f, 0.0f));
    const glm::vec3 topTangent = glm::normalize(glm::vec3(1.0f, -0.5f, 0.0f));
    std::vector<std::uint32_t> topVertices;
    for (const glm::vec3& normal : faces) {
      glm::vec3 u = std::fabs(normal.x) > 0.5f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
      glm::vec3 v = glm::cross(normal, u);
      std::uint16_t base = static_cast<std::uint16_t>(positions.size());
      bool top = normal.y > 0.5f;
      for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
        glm::vec3 p = 0.5f * (normal + c.x * u + c.y * v);
        if (top) topVertices.push_back(static_cast<std::uint32_t>(positions.size()));
        positions.push_back(p);
        normals.push_back(normal);
        tangents.push_back(glm::vec4(u, top ? -1.0f : 1.0f));
        thinPosition.push_back(p.x > 0.0f ? glm::vec3(-0.3f, 0, 0) : glm::vec3(0.0f));
        tiltPosition.push_back(p.y > 0.0f && p.x < 0.0f ? glm::vec3(0, 0.5f, 0) : glm::vec3(0.0f));
        tiltNormal.push_back(top ? topNormal - normal : glm::vec3(0.0f));
        tiltTangent.push_back(top ? topTangent - u : glm::vec3(0.0f));
      }
      bool outward = glm::dot(glm::cross(u, v), normal) > 0.0f;
      std::uint16_t q[6] = {0, 1, 2, 0, 2, 3};
      if (!outward) std::swap(q[1], q[2]), std::swap(q[4], q[5]);
      for (std::uint16_t k : q) indices.push_back(static_cast<std::uint16_t>(base + k));
    }
    auto vec3s = [&](const std::vector<glm::vec3>& list) {
      return g.floats(std::vector<float>(&list[0].x, &list[0].x + 3 * list.size()), "VEC3", 3);
    };
    auto withBounds = [&](int accessor, const std::vector<glm::vec3>& list) {
      glm::vec3 lo(1e30f), hi(-1e30f);
      for (const glm::vec3& p : list) lo = glm::min(lo, p), hi = glm::max(hi, p);
      g.doc["accessors"][accessor]["min"] = {lo.x, lo.y, lo.z};
      g.doc["accessors"][accessor]["max"] = {hi.x, hi.y, hi.z};
      return accessor;
    };
    // Only the listed vertices' values, on zeros.
    auto sparse = [&](const std::vector<glm::vec3>& list) {
      std::vector<float> values;
      for (std::uint32_t k : topVertices) values.insert(values.end(), {list[k].x, list[k].y, list[k].z});
      int iv = g.view(topVertices.data(), topVertices.size() * 4);
      int vv = g.view(values.data(), values.size() * 4);
      return g.add("accessors", {{"componentType", kFloat}, {"count", list.size()}, {"type", "VEC3"},
                                 {"sparse", {{"count", topVertices.size()},
                                             {"indices", {{"bufferView", iv}, {"componentType", kUInt}}},
                                             {"values", {{"bufferView", vv}}}}}});
    };
    int tan = g.floats(std::vector<float>(&tangents[0].x, &tangents[0].x + 4 * tangents.size()), "VEC4", 4);
    json primitive = {{"attributes", {{"POSITION", withBounds(vec3s(positions), positions)},
                                      {"NORMAL", vec3s(normals)},
                                      {"TANGENT", tan}}},
                      {"indices", g.indices16(indices)}};
    primitive["targets"].push_back({{"POSITION", withBounds(vec3s(thinPosition), thinPosition)},
                                    {"NORMAL", vec3s(std::vector<glm::vec3>(24, glm::vec3(0.0f)))},
                                    {"TANGENT", vec3s(std::vector<glm::vec3>(24, glm::vec3(0.0f)))}});
    primitive["targets"].push_back({{"POSITION", withBounds(vec3s(tiltPosition), tiltPosition)},
                                    {"NORMAL", sparseTilt ? sparse(tiltNormal) : vec3s(tiltNormal)},
                                    {"TANGENT", sparseTilt ? sparse(tiltTangent) : vec3s(tiltTangent)}});
    g.add("meshes", {{"name", "TiltCube"}, {"primitives", {primitive}}, {"weights", meshWeights}});
    meshNode = g.node({{"name", "TiltCube"}, {"mesh", 0}});
  }

  // Both weights from 0 at t = 0 to 1 at t = 1, LINEAR.
  void growToFullWeight() {
    int in = g.floats({0.0f, 1.0f}, "SCALAR", 1);
    g.doc["accessors"][in]["min"] = {0.0};
    g.doc["accessors"][in]["max"] = {1.0};
    int out = g.floats({0.0f, 0.0f, 1.0f, 1.0f}, "SCALAR", 1);
    json sampler = {{"input", in}, {"output", out}, {"interpolation", "LINEAR"}};
    json channel = {{"sampler", 0}, {"target", {{"node", meshNode}, {"path", "weights"}}}};
    g.add("animations", {{"name", "Shape"}, {"samplers", {sampler}}, {"channels", {channel}}});
  }
};

}  // namespace fixture
