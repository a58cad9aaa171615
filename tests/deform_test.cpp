#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include <tiny_gltf.h>

#include "deform_fixtures.h"
#include "render/draw_list.h"
#include "scene/animation.h"
#include "scene/deform.h"
#include "scene/gltf_read.h"
#include "scene/scene.h"
#include "scene/scene_loader.h"
#include "scene/skin.h"

namespace {

using fixture::json;

void markInScene(const SceneNode& node, std::vector<bool>& inScene) {
  if (node.gltfIndex >= 0 && static_cast<std::size_t>(node.gltfIndex) < inScene.size())
    inScene[static_cast<std::size_t>(node.gltfIndex)] = true;
  for (const SceneNode& child : node.children) markInScene(child, inScene);
}

// The scene build without GL: nodes, skins, animations and the first deformation step, as
// Scene::buildScene orders them. `log` receives everything printed.
std::unique_ptr<Scene> loadWithoutGl(const fixture::Gltf& g, const std::string& name,
                                     std::string& log) {
  fixture::Capture capture;
  tinygltf::Model model;
  readGltfFile(g.write(name), model);
  auto scene = std::make_unique<Scene>();
  scene->nodes = importRootNodes(model);
  std::vector<bool> inScene(model.nodes.size(), false);
  for (const SceneNode& n : scene->nodes) markInScene(n, inScene);
  scene->skins = importSkins(model, inScene);
  for (SceneNode& n : scene->nodes) bindSkins(n, scene->skins);
  updateDeformations(*scene);
  loadAnimations(*scene, model);
  log = capture.text();
  return scene;
}

const SceneNode& node(const Scene& scene, const std::string& name) {
  for (const SceneNode& n : scene.nodes)
    if (n.name == name) return n;
  throw std::runtime_error("no root node " + name);
}

std::vector<std::string> warnings(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("WARNING: ", 0) == 0) lines.push_back(line);
  return lines;
}

void expectNear(const glm::vec3& a, const glm::vec3& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// One exported action: Tip turns about z from 0 to 90 degrees while Root slides from x = 0 to
// x = 2, both over one second, in one animation whose first channel is Tip's.
fixture::BentStrip slidingBend() {
  fixture::BentStrip strip;
  strip.bendTip(90.0f);
  fixture::Gltf& g = strip.g;
  int in = g.doc["animations"][0]["samplers"][0]["input"];
  int out = g.floats({0, 0, 0, 2, 0, 0}, "VEC3", 3);
  g.doc["animations"][0]["samplers"].push_back({{"input", in}, {"output", out}});
  g.doc["animations"][0]["channels"].push_back(
      {{"sampler", 1}, {"target", {{"node", strip.rootNode}, {"path", "translation"}}}});
  return strip;
}

TEST(Skinning, TwoBoneChainFollowsItsJoints) {
  std::string log;
  std::unique_ptr<Scene> scene = loadWithoutGl(slidingBend().g, "bent_strip.gltf", log);
  EXPECT_TRUE(warnings(log).empty()) << log;
  ASSERT_EQ(scene->skins.size(), 1u);
  const Skin& skin = scene->skins[0];
  const SceneNode& strip = node(*scene, "Strip");
  ASSERT_TRUE(strip.mesh && strip.mesh->deform);
  const MeshDeform& d = *strip.mesh->deform;
  ASSERT_EQ(d.skin, 0);

  // Tip vertex (0.5, 2, 0) (joint 1 only) and middle vertex (0.5, 1, 0) (half each), worked out
  // by hand: Tip's joint matrix is T(root) T(0, 1, 0) R(angle) T(0, -1, 0).
  struct Case {
    float time;
    glm::vec3 tip;
    glm::vec3 middle;
  } cases[] = {
      {0.0f, {0.5f, 2.0f, 0.0f}, {0.5f, 1.0f, 0.0f}},
      {0.5f, {0.646447f, 2.060660f, 0.0f}, {1.426777f, 1.176777f, 0.0f}},
      {1.0f, {1.0f, 1.5f, 0.0f}, {2.25f, 1.25f, 0.0f}},
  };
  for (const Case& c : cases) {
    updateAnimations(*scene, c.time);
    std::string at = "t = " + std::to_string(c.time);
    expectNear(skinPoint(d.skinVertices[9], skin.jointMatrices, strip.mesh->vertexList[9].position),
               c.tip, 1e-5f, "tip at " + at);
    expectNear(skinPoint(d.skinVertices[5], skin.jointMatrices, strip.mesh->vertexList[5].position),
               c.middle, 1e-5f, "middle at " + at);
    // glTF ignores the skinned mesh's own node at (5, 5, 5).
    EXPECT_EQ(strip.modelMatrix, glm::mat4(1.0f)) << at;
  }
  // At t = 1: Tip's joint matrix maps (x, y) to (3 - y, 1 + x).
  glm::mat4 expected(glm::vec4(0, 1, 0, 0), glm::vec4(-1, 0, 0, 0), glm::vec4(0, 0, 1, 0),
                     glm::vec4(3, 1, 0, 1));
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(skin.jointMatrices[1][c][r], expected[c][r], 1e-6f);
  // The bounds hold the bent strip: joint 0's rows moved to x 1.5 .. 2.5, y 0 .. 1, joint 1's to
  // x 1 .. 2, y 0.5 .. 1.5.
  glm::vec3 lo(1e30f), hi(-1e30f);
  growBounds(strip, lo, hi);
  expectNear(lo, {1.0f, 0.0f, 0.0f}, 1e-5f, "bounds lo");
  expectNear(hi, {2.5f, 1.5f, 0.0f}, 1e-5f, "bounds hi");
  // The scene's box (the sun's shadow covers it) has grown to hold the bent strip as well.
  EXPECT_GE(scene->boundsMax.x, 2.5f - 1e-5f);
  EXPECT_GE(scene->boundsMax.y, 1.5f - 1e-5f);

  // Bind pose with an identity animation (back at t = 0) reproduces every vertex exactly.
  updateAnimations(*scene, 0.0f);
  for (std::size_t v = 0; v < d.skinVertices.size(); ++v) {
    glm::vec3 p = strip.mesh->vertexList[v].position;
    EXPECT_EQ(skinPoint(d.skinVertices[v], skin.jointMatrices, p), p) << "vertex " << v;
  }
}

TEST(Skinning, NoInverseBindMatricesMeansIdentity) {
  std::string log;
  std::unique_ptr<Scene> scene =
      loadWithoutGl(fixture::BentStrip(false).g, "strip_no_ibm.gltf", log);
  ASSERT_EQ(scene->skins.size(), 1u);
  EXPECT_TRUE(scene->skins[0].usable);
  // Joint matrices are then the joints' world matrices: Tip's is a lift by 1.
  updateAnimations(*scene, 0.0f);
  EXPECT_EQ(scene->skins[0].jointMatrices[1], glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0)));
}

// JOINTS_n / WEIGHTS_n in every component type glTF allows, and the second set.
TEST(Skinning, JointAndWeightLayouts) {
  struct Case {
    const char* what;
    int jointType;
    int weightType;  // 8- and 16-bit weights are normalised
    bool secondSet;
    SkinVertex expected;
  } cases[] = {
      {"8-bit joints, float weights", fixture::kUByte, fixture::kFloat, false,
       {{3, 1, 0, 0}, {0, 0, 0, 0}, {0.75f, 0.25f, 0, 0}, {0, 0, 0, 0}}},
      {"16-bit joints, 8-bit weights", fixture::kUShort, fixture::kUByte, false,
       {{300, 1, 0, 0}, {0, 0, 0, 0}, {153 / 255.0f, 102 / 255.0f, 0, 0}, {0, 0, 0, 0}}},
      {"16-bit joints, 16-bit weights", fixture::kUShort, fixture::kUShort, false,
       {{300, 1, 0, 0}, {0, 0, 0, 0}, {39321 / 65535.0f, 26214 / 65535.0f, 0, 0}, {0, 0, 0, 0}}},
      {"two sets", fixture::kUByte, fixture::kFloat, true,
       {{3, 1, 0, 0}, {7, 0, 0, 0}, {0.375f, 0.125f, 0, 0}, {0.5f, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    fixture::Gltf g;
    int pos = fixture::positionsAlongX(g, 1);
    // With a normal: a primitive without one would be drawn flat, a triangle at a time.
    json attributes = {{"POSITION", pos}, {"NORMAL", g.floats({0, 0, 1}, "VEC3", 3)}};
    auto addSet = [&](int set, const glm::u16vec4& j, const glm::vec4& w) {
      std::vector<unsigned char> bytes;
      auto put = [&](int type, float v) {
        if (type == fixture::kUByte) bytes.push_back(static_cast<unsigned char>(v));
        if (type == fixture::kUShort) {
          auto s = static_cast<std::uint16_t>(v);
          bytes.insert(bytes.end(), {static_cast<unsigned char>(s & 255), static_cast<unsigned char>(s >> 8)});
        }
        if (type == fixture::kFloat) {
          unsigned char b[4];
          std::memcpy(b, &v, 4);
          bytes.insert(bytes.end(), b, b + 4);
        }
      };
      for (int k = 0; k < 4; ++k) put(c.jointType, static_cast<float>(j[k]));
      attributes["JOINTS_" + std::to_string(set)] =
          g.accessor(g.view(bytes.data(), bytes.size()), c.jointType, 1, "VEC4");
      bytes.clear();
      float scale = c.weightType == fixture::kUByte ? 255.0f : c.weightType == fixture::kUShort ? 65535.0f : 1.0f;
      for (int k = 0; k < 4; ++k)
        put(c.weightType, c.weightType == fixture::kFloat ? w[k] : std::round(w[k] * scale));
      attributes["WEIGHTS_" + std::to_string(set)] = g.accessor(
          g.view(bytes.data(), bytes.size()), c.weightType, 1, "VEC4", 0, c.weightType != fixture::kFloat);
    };
    addSet(0, c.expected.joints0, c.expected.weights0);
    if (c.secondSet) addSet(1, c.expected.joints1, c.expected.weights1);
    g.add("meshes", {{"name", "Influences"}, {"primitives", {{{"attributes", attributes}}}}});
    g.node({{"name", "Influences"}, {"mesh", 0}});
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(g, "influences.gltf", log);
    const SceneNode& n = node(*scene, "Influences");
    ASSERT_TRUE(n.mesh && n.mesh->deform) << c.what << log;
    const SkinVertex& s = n.mesh->deform->skinVertices.at(0);
    EXPECT_EQ(s.joints0, c.expected.joints0) << c.what;
    EXPECT_EQ(s.joints1, c.expected.joints1) << c.what;
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(s.weights0[k], c.expected.weights0[k], 1e-6f) << c.what;
      EXPECT_NEAR(s.weights1[k], c.expected.weights1[k], 1e-6f) << c.what;
    }
  }
}

float vertexX(const Scene& scene, std::size_t v = 0) {
  return node(scene, "Cube").mesh->vertexList.at(v).position.x;
}

// Vertex 0 of the cube lies on the +x face at x = 0.5; target t moves it by 1 + t.
TEST(Morphing, WeightsFromMeshNodeAndTheLargestEight) {
  struct Case {
    const char* what;
    int targets;
    std::vector<double> meshWeights;
    std::vector<double> nodeWeights;
    float x;
  } cases[] = {
      {"weight 0", 1, {0.0}, {}, 0.5f},
      {"weight 0.5", 1, {0.5}, {}, 1.0f},
      {"weight 1", 1, {1.0}, {}, 1.5f},
      {"no weights at all", 1, {}, {}, 0.5f},
      {"node weights override the mesh's", 1, {0.25}, {1.0}, 1.5f},
      {"two targets", 2, {0.5, 0.5}, {}, 0.5f + 0.5f + 1.0f},
      // Ten targets at 0.9 and nine times 0.1: the eight largest are 0 .. 7 (ties by index),
      // 0.5 + 0.9 x 1 + 0.1 x (2 + ... + 8); all ten would give 6.8.
      {"ten targets, ties", 10, {0.9, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, {}, 4.9f},
      // The two smallest drop out wherever they stand: 0.5 + 0.1 x (3 + ... + 10) = 5.7.
      {"ten targets, smallest first", 10, {0.01, 0.02, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, {}, 5.7f},
  };
  for (const Case& c : cases) {
    fixture::MorphCube cube(c.targets, c.meshWeights);
    if (!c.nodeWeights.empty()) cube.g.doc["nodes"][cube.meshNode]["weights"] = c.nodeWeights;
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(cube.g, "morph_cube.gltf", log);
    EXPECT_TRUE(warnings(log).empty()) << c.what << ": " << log;
    EXPECT_NEAR(vertexX(*scene), c.x, 1e-5f) << c.what;
    // A vertex on the -x face never moves.
    EXPECT_FLOAT_EQ(vertexX(*scene, 4), -0.5f) << c.what;
    glm::vec3 lo(1e30f), hi(-1e30f);
    growBounds(node(*scene, "Cube"), lo, hi);
    EXPECT_NEAR(hi.x, c.x, 1e-5f) << c.what << ": bounds";
  }
}

// glTF's morphing of directions: normal = base + sum of weight x displacement, tangent xyz
// likewise, both renormalised, the tangent's handedness kept from the base; dense or sparse
// target data alike. Checked on every vertex of the cube against the sums worked out here.
TEST(Morphing, NormalsAndTangentsAreSummedRenormalisedAndKeepTheirHandedness) {
  struct Case {
    double thin, tilt;
    bool sparse;
  } cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, false},
               {0.5, 0.5, false}, {1, 1, true}, {0.25, 0.75, true}};
  for (const Case& c : cases) {
    fixture::TiltCube cube({c.thin, c.tilt}, c.sparse);
    std::string what = "weights " + std::to_string(c.thin) + ", " + std::to_string(c.tilt) +
                       (c.sparse ? ", sparse" : "");
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(cube.g, "tilt_cube.gltf", log);
    EXPECT_TRUE(warnings(log).empty()) << what << ": " << log;
    const Mesh& mesh = *node(*scene, "TiltCube").mesh;
    ASSERT_EQ(mesh.vertexList.size(), 24u) << what;
    ASSERT_EQ(mesh.extraList.size(), 24u) << what;
    float w0 = static_cast<float>(c.thin), w1 = static_cast<float>(c.tilt);
    for (std::size_t v = 0; v < 24; ++v) {
      std::string at = what + ", vertex " + std::to_string(v);
      glm::vec3 p = cube.positions[v] + w0 * cube.thinPosition[v] + w1 * cube.tiltPosition[v];
      glm::vec3 n = glm::normalize(cube.normals[v] + w1 * cube.tiltNormal[v]);
      glm::vec3 t = glm::normalize(glm::vec3(cube.tangents[v]) + w1 * cube.tiltTangent[v]);
      expectNear(mesh.vertexList[v].position, p, 1e-5f, at + " position");
      expectNear(mesh.vertexList[v].normal, n, 1e-5f, at + " normal");
      expectNear(glm::vec3(mesh.extraList[v].tangent), t, 1e-5f, at + " tangent");
      EXPECT_EQ(mesh.extraList[v].tangent.w, cube.tangents[v].w) << at << " handedness";
    }
  }
}

// A roof without normals (drawn flat) whose one target lifts the ridge by 1: the flat normals are
// those of the morphed slopes, whatever the target says about normals.
TEST(Morphing, FlatPrimitivesTakeTheNormalsOfTheirMorphedFaces) {
  const std::vector<float> ridge = {-1, 0, 1, -1, 0, -1, 0, 1, -1, 0, 1, 1, 1, 0, -1, 1, 0, 1};
  const std::vector<std::uint16_t> slopes = {0, 3, 2, 0, 2, 1, 3, 5, 4, 3, 4, 2};
  for (float weight : {0.0f, 1.0f}) {
    fixture::Gltf g;
    int pos = g.floats(ridge, "VEC3", 3);
    g.doc["accessors"][pos]["min"] = {-1.0, 0.0, -1.0};
    g.doc["accessors"][pos]["max"] = {1.0, 1.0, 1.0};
    int lift = g.floats({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "VEC3", 3);
    g.doc["accessors"][lift]["min"] = {0.0, 0.0, 0.0};
    g.doc["accessors"][lift]["max"] = {0.0, 1.0, 0.0};
    int turn = g.floats(std::vector<float>(18, 0.7f), "VEC3", 3);  // ignored: no base normals
    json primitive = {{"attributes", {{"POSITION", pos}}},
                      {"indices", g.indices16(slopes)},
                      {"targets", {{{"POSITION", lift}, {"NORMAL", turn}}}}};
    g.add("meshes", {{"name", "Roof"}, {"primitives", {primitive}}, {"weights", {weight}}});
    g.node({{"name", "Roof"}, {"mesh", 0}});
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(g, "flat_roof.gltf", log);
    EXPECT_TRUE(warnings(log).empty()) << log;
    const Mesh& mesh = *node(*scene, "Roof").mesh;
    ASSERT_EQ(mesh.vertexList.size(), 12u);
    float h = 1.0f + weight;  // the ridge's height
    glm::vec3 west = glm::normalize(glm::vec3(-h, 1, 0)), east = glm::normalize(glm::vec3(h, 1, 0));
    for (std::size_t k = 0; k < 12; ++k) {
      std::string what = "weight " + std::to_string(weight) + ", vertex " + std::to_string(k);
      std::size_t v = slopes[k];
      glm::vec3 p(ridge[3 * v], ridge[3 * v + 1], ridge[3 * v + 2]);
      if (v == 2 || v == 3) p.y += weight;
      expectNear(mesh.vertexList[k].position, p, 1e-6f, what + " position");
      expectNear(mesh.vertexList[k].normal, k < 6 ? west : east, 1e-6f, what + " normal");
    }
  }
}

// One target; keys at 0, 1 and 2 (LINEAR, STEP), or a cubic spline from 0 (out-tangent 2) to 1
// (in-tangent 0) over one second.
TEST(Morphing, WeightsChannels) {
  struct Case {
    const char* interpolation;
    std::vector<float> times;
    std::vector<float> values;
    float time;
    float weight;
  } cases[] = {
      {"LINEAR", {0, 1, 2}, {0, 1, 0.5f}, 0.5f, 0.5f},
      {"LINEAR", {0, 1, 2}, {0, 1, 0.5f}, 1.5f, 0.75f},
      {"STEP", {0, 1, 2}, {0, 1, 0.5f}, 0.5f, 0.0f},
      {"STEP", {0, 1, 2}, {0, 1, 0.5f}, 1.5f, 1.0f},
      {"STEP", {0, 1, 2}, {0, 1, 0.5f}, 2.0f, 0.5f},
      // Hermite at s = 0.5: 0.125 x 1 s x 2 + 0.5 x 1 = 0.75.
      {"CUBICSPLINE", {0, 1}, {0, 0, 2, 0, 1, 0}, 0.5f, 0.75f},
      {"CUBICSPLINE", {0, 1}, {0, 0, 2, 0, 1, 0}, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    fixture::MorphCube cube(1, {0.0});
    cube.animateWeights(c.times, c.values, c.interpolation);
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(cube.g, "weights_channel.gltf", log);
    EXPECT_TRUE(warnings(log).empty()) << log;
    updateAnimations(*scene, c.time);
    std::string what = std::string(c.interpolation) + " at " + std::to_string(c.time);
    EXPECT_NEAR(node(*scene, "Cube").mesh->deform->weights.at(0), c.weight, 1e-6f) << what;
    EXPECT_NEAR(vertexX(*scene), 0.5f + c.weight, 1e-6f) << what;
  }
}

// A morph target that stretches the cube 1 m along +x, keyed from weight 0 at 0 s to 1 at 1 s:
// the mesh's world box follows the weights both ways, the scene's box (the sun's shadow box)
// grows to hold the reach, and the blend sorting sees the stretched cube's middle.
TEST(Morphing, TheBoxFollowsTheWeights) {
  fixture::MorphCube cube(1, {0.0});
  cube.animateWeights({0, 1}, {0, 1}, "LINEAR");
  std::string log;
  std::unique_ptr<Scene> scene = loadWithoutGl(cube.g, "morph_box.gltf", log);
  EXPECT_TRUE(warnings(log).empty()) << log;
  const SceneNode& n = node(*scene, "Cube");
  auto distanceFromTheRight = [&] {
    std::vector<DrawItem> items;
    collectDraws(scene->nodes, DrawSet::Opaque, items);
    sortBackToFront(items, glm::vec3(10, 0, 0));
    return items.empty() ? -1.0f : std::sqrt(items[0].distance);
  };
  struct Step {
    float time, hiX, distance, sceneHiX;
  } steps[] = {{0.0f, 0.5f, 10.0f, 0.5f}, {1.0f, 1.5f, 9.5f, 1.5f}, {0.0f, 0.5f, 10.0f, 1.5f}};
  for (const Step& s : steps) {
    updateAnimations(*scene, s.time);
    updateDeformations(*scene);
    std::string at = "at " + std::to_string(s.time) + " s";
    EXPECT_NEAR(n.mesh->deform->worldBounds.hi.x, s.hiX, 1e-5f) << at;
    EXPECT_NEAR(n.mesh->deform->worldBounds.lo.x, -0.5f, 1e-5f) << at;
    EXPECT_NEAR(distanceFromTheRight(), s.distance, 1e-4f) << at;
    EXPECT_NEAR(scene->boundsMax.x, s.sceneHiX, 1e-5f) << at;
  }
}

// Each broken file: one warning naming the skin, mesh or channel, and the mesh drawn without
// that deformation. Also run under the sanitizers: nothing may read outside a buffer.
TEST(Deformation, BadInputIsWarnedOnceAndDrawnUndeformed) {
  enum class Expect { Rigid, Skinned, Unmorphed, StaticWeights };
  struct Case {
    const char* what;
    std::function<fixture::Gltf()> make;
    const char* warning;
    Expect expect;
  } cases[] = {
      {"joint index past the skin's joints",
       [] {
         fixture::BentStrip s;
         std::uint8_t j[4] = {0, 7, 0, 0};  // Tip's vertex, all its weight on joint 7
         std::memcpy(&s.g.bin[s.g.doc["bufferViews"][2]["byteOffset"].get<std::size_t>() + 4 * 9], j, 4);
         return s.g;
       },
       "mesh \"Strip\" names joint 7 past the 2 joints of skin \"Arm\"", Expect::Rigid},
      {"weights summing to 0.5",
       [] {
         fixture::BentStrip s;
         std::size_t at = s.g.doc["bufferViews"][3]["byteOffset"].get<std::size_t>();
         for (std::size_t k = 0; k < 40; ++k) {
           float w;
           std::memcpy(&w, &s.g.bin[at + 4 * k], 4);
           w *= 0.5f;
           std::memcpy(&s.g.bin[at + 4 * k], &w, 4);
         }
         return s.g;
       },
       "mesh \"Strip\" has joint weights that do not sum to 1; renormalised", Expect::Skinned},
      {"vertices without weights",
       [] {
         fixture::BentStrip s;
         std::size_t at = s.g.doc["bufferViews"][3]["byteOffset"].get<std::size_t>();
         std::memset(&s.g.bin[at], 0, 16);
         return s.g;
       },
       "mesh \"Strip\" has vertices without joint weights", Expect::Rigid},
      {"inverse bind matrices shorter than the joints",
       [] {
         fixture::BentStrip s;
         s.g.doc["accessors"][s.g.doc["skins"][0]["inverseBindMatrices"].get<int>()]["count"] = 1;
         return s.g;
       },
       "skin \"Arm\" has 1 inverse bind matrices for 2 joints", Expect::Rigid},
      {"a joint that is not in the scene",
       [] {
         fixture::BentStrip s;
         int loose = s.g.node({{"name", "Loose"}}, false);
         s.g.doc["skins"][0]["joints"][1] = loose;
         return s.g;
       },
       "skin \"Arm\" names the joint node 3, which is not in the scene", Expect::Rigid},
      {"a joint index that does not exist",
       [] {
         fixture::BentStrip s;
         s.g.doc["skins"][0]["joints"][0] = 99;
         return s.g;
       },
       "skin \"Arm\" names the joint node 99", Expect::Rigid},
      {"JOINTS_0 past its buffer view",
       [] {
         fixture::BentStrip s;
         s.g.doc["accessors"][2]["count"] = 1000;
         return s.g;
       },
       "mesh \"Strip\" primitive 0 JOINTS_0", Expect::Rigid},
      {"morph target with a different vertex count",
       [] {
         fixture::MorphCube c(1, {1.0});
         c.g.doc["accessors"][c.g.doc["meshes"][0]["primitives"][0]["targets"][0]["POSITION"].get<int>()]["count"] = 3;
         return c.g;
       },
       "mesh \"Cube\" primitive 0 target 0: POSITION has 3 elements", Expect::Unmorphed},
      {"weights animation with the wrong number of values",
       [] {
         fixture::MorphCube c(2, {0.0, 0.0});
         c.animateWeights({0, 1}, {1, 1, 1, 1, 1}, "LINEAR");
         return c.g;
       },
       "animation \"Breathe\" channel 0: weights of node 0: 5 values for 2 keys of 2", Expect::StaticWeights},
  };
  for (const Case& c : cases) {
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(c.make(), "bad_deform.gltf", log);
    updateAnimations(*scene, 0.5f);
    std::vector<std::string> lines = warnings(log);
    ASSERT_EQ(lines.size(), 1u) << c.what << ":\n" << log;
    EXPECT_NE(lines[0].find(c.warning), std::string::npos) << c.what << ": " << lines[0];
    const Mesh* strip = nullptr;
    const SceneNode* stripNode = nullptr;
    for (const SceneNode& n : scene->nodes)
      if (n.mesh) {
        strip = &*n.mesh;
        stripNode = &n;
      }
    ASSERT_NE(strip, nullptr) << c.what;
    switch (c.expect) {
      case Expect::Rigid:
        // Drawn where its node puts it, at (5, 5, 5).
        EXPECT_TRUE(!strip->deform || strip->deform->skin == -1) << c.what;
        EXPECT_EQ(glm::vec3(stripNode->modelMatrix[3]), glm::vec3(5, 5, 5)) << c.what;
        break;
      case Expect::Skinned: {
        ASSERT_EQ(strip->deform->skin, 0) << c.what;
        const SkinVertex& s = strip->deform->skinVertices[5];
        EXPECT_NEAR(s.weights0.x + s.weights0.y, 1.0f, 1e-6f) << c.what;
        break;
      }
      case Expect::Unmorphed:
        EXPECT_TRUE(!strip->deform || !strip->deform->morphUsable) << c.what;
        EXPECT_FLOAT_EQ(strip->vertexList[0].position.x, 0.5f) << c.what;
        break;
      case Expect::StaticWeights:
        EXPECT_EQ(scene->animationClips.begin()->second.channels.size(), 0u) << c.what;
        EXPECT_FLOAT_EQ(strip->vertexList[0].position.x, 0.5f) << c.what;
        break;
    }
  }
}

}  // namespace
