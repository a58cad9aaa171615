// EXT_mesh_gpu_instancing read from files: the copies' matrices, their bounds and draws, and what
// broken attributes leave (one warning, the node drawn once).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <tiny_gltf.h>

#include "instancing_fixtures.h"
#include "render/draw_list.h"
#include "scene/deform.h"
#include "scene/instancing.h"
#include "scene/scene.h"
#include "scene/scene_loader.h"

namespace {

using fixture::json;

glm::quat about(glm::vec3 axis, float degrees) {
  return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

std::vector<SceneNode> importFile(const fixture::Gltf& g, const std::string& name, std::string& log) {
  tinygltf::Model model;
  {
    fixture::Capture quiet;
    EXPECT_TRUE(readGltfFile(g.write(name), model)) << quiet.text();
  }
  fixture::Capture capture;
  std::vector<SceneNode> roots = importRootNodes(model);
  log = capture.text();
  return roots;
}

const SceneNode* named(const std::vector<SceneNode>& roots, const std::string& name) {
  for (const SceneNode& n : roots)
    if (n.name == name) return &n;
  return nullptr;
}

// A cube on node "Grid" (placed by `node`) with the copies' extension, and a plain node "Other".
fixture::Gltf gridFile(const fixture::Copies& copies, const json& node = json::object()) {
  fixture::Gltf g;
  int cube = fixture::cubeMesh(g, 0.5f, "Cube");
  json grid = node;
  grid["name"] = "Grid";
  grid["mesh"] = cube;
  grid["extensions"] = fixture::instancingExtension(g, copies);
  g.node(grid);
  g.node({{"name", "Other"}, {"mesh", cube}, {"translation", {0, 5, 0}}});
  return g;
}

glm::mat4 trs(glm::vec3 t, glm::quat r, glm::vec3 s) {
  return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

// Each attribute present or absent, rotations in every stored form, a sparse accessor: the copies'
// matrices are T x R x S of their values, with the defaults where an attribute is absent, and the
// node keeps its own transform.
TEST(InstancingImport, MatricesFromTheAttributesPresent) {
  const std::vector<glm::vec3> t = {{-2, 0, 0}, {0, 1, 3}, {2.5f, -1, 0}};
  const std::vector<glm::quat> r = {about({0, 1, 0}, 90), about({1, 0, 0}, -30), about({1, 1, 0}, 200)};
  const std::vector<glm::vec3> s = {{1, 1, 1}, {2, 0.5f, 1}, {0.25f, 0.25f, 3}};
  const glm::quat none(1, 0, 0, 0);
  struct Case {
    const char* name;
    fixture::Copies copies;
    std::function<glm::mat4(int)> expected;
    float tolerance;
  } cases[] = {
      {"translation only", {t, {}, {}}, [&](int i) { return trs(t[i], none, glm::vec3(1)); }, 1e-6f},
      {"all three, float", {t, r, s}, [&](int i) { return trs(t[i], r[i], s[i]); }, 1e-5f},
      // A short keeps a quaternion to 1/32767, a byte to 1/127: the rotation is normalised after.
      {"rotation as normalised shorts", {t, r, {}, fixture::kShort},
       [&](int i) { return trs(t[i], r[i], glm::vec3(1)); }, 2e-4f},
      {"rotation as normalised bytes", {{}, r, {}, fixture::kByte},
       [&](int i) { return trs(glm::vec3(0), r[i], glm::vec3(1)); }, 2e-2f},
      {"scale only", {{}, {}, s}, [&](int i) { return trs(glm::vec3(0), none, s[i]); }, 1e-6f},
  };
  const json node = {{"translation", {1, 2, 3}}, {"scale", {2, 2, 2}}};
  for (const Case& c : cases) {
    std::string log;
    std::vector<SceneNode> roots = importFile(gridFile(c.copies, node), "instancing_matrices.gltf", log);
    const SceneNode* grid = named(roots, "Grid");
    ASSERT_NE(grid, nullptr) << c.name;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << c.name << "\n" << log;
    ASSERT_TRUE(grid->instances) << c.name;
    ASSERT_EQ(grid->instances->count(), 3u) << c.name;
    EXPECT_EQ(grid->instances->mirroredFrom, 3u) << c.name;
    for (int i = 0; i < 3; ++i) {
      glm::mat4 want = c.expected(i), got = grid->instances->matrices[static_cast<std::size_t>(i)];
      for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(got[k / 4][k % 4], want[k / 4][k % 4], c.tolerance) << c.name << ", copy " << i << " [" << k << "]";
    }
    // The node's transform stays its own: it applies after each copy's when drawn.
    EXPECT_EQ(grid->modelMatrix, trs({1, 2, 3}, none, glm::vec3(2))) << c.name;
    EXPECT_FALSE(named(roots, "Other")->instances) << c.name;
  }
}

// A translation list written as a sparse accessor without a view (zeros but for the listed
// copies) and a copy mirrored by a negative scale: the mirrored copies come last, so that they
// can be drawn with the winding turned round.
TEST(InstancingImport, SparseTranslationsAndMirroredCopies) {
  fixture::Gltf g = gridFile({{}, {}, {{1, 1, 1}, {-1, 1, 1}, {2, 2, 2}, {1, 1, -3}}});
  std::vector<std::uint16_t> which = {1, 3};
  std::vector<float> where = {5, 0, 0, 0, 0, -7};
  int indexView = g.view(which.data(), which.size() * 2);
  int valueView = g.view(where.data(), where.size() * 4);
  g.doc["accessors"].push_back({{"componentType", fixture::kFloat}, {"count", 4}, {"type", "VEC3"},
                                {"sparse", {{"count", 2},
                                            {"indices", {{"bufferView", indexView}, {"componentType", fixture::kUShort}}},
                                            {"values", {{"bufferView", valueView}}}}}});
  g.doc["nodes"][0]["extensions"]["EXT_mesh_gpu_instancing"]["attributes"]["TRANSLATION"] =
      g.doc["accessors"].size() - 1;
  std::string log;
  std::vector<SceneNode> roots = importFile(g, "instancing_sparse.gltf", log);
  const SceneNode* grid = named(roots, "Grid");
  ASSERT_TRUE(grid != nullptr && grid->instances) << log;
  EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
  const NodeInstances& in = *grid->instances;
  ASSERT_EQ(in.count(), 4u);
  EXPECT_EQ(in.mirroredFrom, 2u);
  const glm::mat4 want[] = {trs({0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}), trs({0, 0, 0}, {1, 0, 0, 0}, {2, 2, 2}),
                            trs({5, 0, 0}, {1, 0, 0, 0}, {-1, 1, 1}), trs({0, 0, -7}, {1, 0, 0, 0}, {1, 1, -3})};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(in.matrices[i], want[i]) << "copy " << i;
  EXPECT_EQ(in.translations.lo, glm::vec3(0, 0, -7));
  EXPECT_EQ(in.translations.hi, glm::vec3(5, 0, 0));
}

// Attributes that cannot be used: one WARNING naming the node and the attribute, no copies (the
// node is drawn once), and the rest of the file loads.
TEST(InstancingImport, BadAttributesWarnOnceAndTheNodeIsDrawnOnce) {
  const std::vector<glm::vec3> four = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  const std::vector<glm::quat> three = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  auto attributes = [](fixture::Gltf& g) -> json& {
    return g.doc["nodes"][0]["extensions"]["EXT_mesh_gpu_instancing"]["attributes"];
  };
  struct Case {
    const char* name;
    std::function<void(fixture::Gltf&)> spoil;
    std::string warning;
  } cases[] = {
      {"counts disagree", [&](fixture::Gltf& g) {
         attributes(g)["ROTATION"] = fixture::rotationAccessor(g, three, fixture::kFloat);
       }, "WARNING: node \"Grid\": instancing attribute ROTATION has 3 entries, TRANSLATION 4; the node is drawn once"},
      {"translation as VEC4", [&](fixture::Gltf& g) {
         g.doc["accessors"][static_cast<std::size_t>(attributes(g)["TRANSLATION"])]["type"] = "VEC4";
         g.doc["accessors"][static_cast<std::size_t>(attributes(g)["TRANSLATION"])]["count"] = 3;
       }, "WARNING: node \"Grid\": instancing attribute TRANSLATION is VEC4 of float, not VEC3 of float, byte or short; the node is drawn once"},
      {"rotation as unsigned bytes", [&](fixture::Gltf& g) {
         int a = fixture::rotationAccessor(g, {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, fixture::kByte);
         g.doc["accessors"][static_cast<std::size_t>(a)]["componentType"] = fixture::kUByte;
         attributes(g)["ROTATION"] = a;
       }, "instancing attribute ROTATION is VEC4 of normalised unsigned byte, not VEC4 of float or normalised byte or short"},
      {"rotation as shorts not normalised", [&](fixture::Gltf& g) {
         int a = fixture::rotationAccessor(g, {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, fixture::kShort);
         g.doc["accessors"][static_cast<std::size_t>(a)].erase("normalized");
         attributes(g)["ROTATION"] = a;
       }, "instancing attribute ROTATION is VEC4 of short, not"},
      {"missing accessor", [&](fixture::Gltf& g) { attributes(g)["SCALE"] = 40; },
       "WARNING: node \"Grid\": instancing attribute SCALE: accessor 40 does not exist; the node is drawn once"},
      {"accessor past its view", [&](fixture::Gltf& g) {
         g.doc["accessors"][static_cast<std::size_t>(attributes(g)["TRANSLATION"])]["count"] = 400;
       }, "WARNING: node \"Grid\": instancing attribute TRANSLATION: accessor 3 reaches past the end of its buffer view; the node is drawn once"},
      {"view past its buffer", [&](fixture::Gltf& g) {
         int view = g.doc["accessors"][static_cast<std::size_t>(attributes(g)["TRANSLATION"])]["bufferView"];
         g.doc["bufferViews"][static_cast<std::size_t>(view)]["byteOffset"] = 1 << 20;
       }, "instancing attribute TRANSLATION: accessor 3 has a buffer view that reaches past the end of its buffer; the node is drawn once"},
      {"not an index", [&](fixture::Gltf& g) { attributes(g)["ROTATION"] = "zero"; },
       "WARNING: node \"Grid\": instancing attribute ROTATION is not an accessor index; the node is drawn once"},
      {"no attributes", [&](fixture::Gltf& g) {
         g.doc["nodes"][0]["extensions"]["EXT_mesh_gpu_instancing"] = json::object();
       }, "WARNING: node \"Grid\": EXT_mesh_gpu_instancing has no attributes object; the node is drawn once"},
      {"only unknown attributes", [&](fixture::Gltf& g) {
         attributes(g) = {{"_ID", 3}};
       }, "WARNING: node \"Grid\": EXT_mesh_gpu_instancing has no TRANSLATION, ROTATION or SCALE; the node is drawn once"},
      {"skinned", [&](fixture::Gltf& g) {
         g.doc["nodes"][0]["skin"] = 0;
         g.add("skins", {{"joints", {1}}});
       }, "WARNING: node \"Grid\": a skinned mesh is not instanced (EXT_mesh_gpu_instancing); the node is drawn once"},
  };
  for (const Case& c : cases) {
    fixture::Gltf g = gridFile({four, {}, {}});
    c.spoil(g);
    std::string log;
    std::vector<SceneNode> roots = importFile(g, "instancing_bad.gltf", log);
    EXPECT_EQ(fixture::countOf(log, "WARNING"), 1) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.warning), std::string::npos) << c.name << "\n" << log;
    const SceneNode* grid = named(roots, "Grid");
    ASSERT_NE(grid, nullptr) << c.name;
    EXPECT_TRUE(grid->mesh) << c.name << ": the node is still drawn";
    EXPECT_FALSE(grid->instances) << c.name;
    const SceneNode* other = named(roots, "Other");
    EXPECT_TRUE(other != nullptr && other->mesh) << c.name;
    // Drawn once: one draw without copies.
    std::vector<DrawItem> items;
    collectDraws(*grid, DrawSet::Opaque, items);
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(items[0].instances, nullptr) << c.name;
  }
}

// Copies with values that are not numbers are left out (one warning); when no copy is left the
// node is drawn once.
TEST(InstancingImport, CopiesThatAreNotFiniteAreLeftOut) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  std::string log;
  std::vector<SceneNode> roots =
      importFile(gridFile({{{0, 0, 0}, {nan, 0, 0}, {2, 0, 0}}, {}, {{1, 1, 1}, {1, 1, 1}, {1, inf, 1}}}),
                 "instancing_nan.gltf", log);
  const SceneNode* grid = named(roots, "Grid");
  ASSERT_TRUE(grid != nullptr && grid->instances) << log;
  EXPECT_EQ(grid->instances->count(), 1u);
  EXPECT_EQ(fixture::countOf(log, "WARNING"), 1) << log;
  EXPECT_NE(log.find("node \"Grid\": 2 of its 3 instances have values that are not finite; they are left out"),
            std::string::npos) << log;

  roots = importFile(gridFile({{{nan, 0, 0}}, {}, {}}), "instancing_nan_only.gltf", log);
  grid = named(roots, "Grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_FALSE(grid->instances);
  EXPECT_NE(log.find("node \"Grid\": none of its 1 instances has finite values; the node is drawn once"),
            std::string::npos) << log;
}

// The scene's bounds (the shadow maps and the framing camera cover them) take in every copy: a
// unit cube copied to x = -4 (twice the size), 0 and 3 (turned 45 degrees about y) on a node
// lifted by 1. One draw per primitive carries the copies, and a blended draw sorts by the middle
// of their centres.
TEST(InstancingImport, BoundsAndDrawsCoverEveryCopy) {
  fixture::Gltf g = gridFile({{{-4, 0, 0}, {0, 0, 0}, {3, 0, 0}},
                              {{1, 0, 0, 0}, {1, 0, 0, 0}, about({0, 1, 0}, 45)},
                              {{2, 2, 2}, {1, 1, 1}, {1, 1, 1}}},
                             {{"translation", {0, 1, 0}}});
  g.doc["nodes"].erase(1);
  g.doc["scenes"][0]["nodes"] = {0};
  std::string log;
  std::vector<SceneNode> roots = importFile(g, "instancing_bounds.gltf", log);
  ASSERT_EQ(roots.size(), 1u);
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  growBounds(roots[0], lo, hi);
  const float d = 0.5f * std::sqrt(2.0f);  // the turned cube's half-diagonal
  EXPECT_NEAR(lo.x, -5.0f, 1e-5f);
  EXPECT_NEAR(hi.x, 3.0f + d, 1e-5f);
  EXPECT_NEAR(lo.y, 0.0f, 1e-5f);
  EXPECT_NEAR(hi.y, 2.0f, 1e-5f);
  EXPECT_NEAR(lo.z, -1.0f, 1e-5f);
  EXPECT_NEAR(hi.z, 1.0f, 1e-5f);

  std::vector<DrawItem> items;
  collectDraws(roots, DrawSet::Opaque, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].instances, roots[0].instances.get());
  // The copies' centres lie at x = -4, 0 and 3: their middle is x = -0.5, lifted with the node.
  glm::vec3 centre = drawCentre(items[0]);
  EXPECT_NEAR(centre.x, -0.5f, 1e-5f);
  EXPECT_NEAR(centre.y, 1.0f, 1e-5f);
}

}  // namespace
