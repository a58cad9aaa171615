#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "scene/deform.h"
#include "scene/gltf_read.h"
#include "scene/mesh_import.h"
#include "scene/scene_loader.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

// Three positions along x (0, 1, 2) on a triangle. Exporters write sparse accessors for small
// edits of a larger base (morph targets, patched vertices): here two positions are substituted.
struct SparseFile {
  fixture::Gltf g;
  int positions = -1;
  json sparse;

  SparseFile(bool withBase, std::vector<std::uint16_t> targets, std::vector<float> values) {
    int base = -1;
    if (withBase) {
      std::vector<float> xyz = {0, 0, 0, 1, 0, 0, 2, 0, 0};
      base = g.view(xyz.data(), xyz.size() * sizeof(float));
    }
    int indexView = g.view(targets.data(), targets.size() * sizeof(std::uint16_t));
    int valueView = g.view(values.data(), values.size() * sizeof(float));
    json a = {{"componentType", fixture::kFloat}, {"count", 3}, {"type", "VEC3"}};
    if (base >= 0) a["bufferView"] = base;
    a["sparse"] = {{"count", targets.size()},
                   {"indices", {{"bufferView", indexView}, {"componentType", fixture::kUShort}}},
                   {"values", {{"bufferView", valueView}}}};
    positions = g.add("accessors", a);
  }

  Mesh import(std::string& log) {
    g.add("meshes", {{"name", "Patched"}, {"primitives", {{{"attributes", {{"POSITION", positions}}}}}}});
    tinygltf::Model model;
    fixture::Capture capture;
    EXPECT_TRUE(readGltfFile(g.write("sparse.gltf"), model));
    Mesh m = importMesh(model, model.meshes[0]);
    log = capture.text();
    return m;
  }
};

struct SparseCase {
  const char* name;
  bool withBase;
  std::vector<std::uint16_t> targets;
  std::vector<float> values;
  std::vector<glm::vec3> expected;  // all three positions; empty: the primitive is skipped
  const char* warning;              // "" for none
};

class SparsePositions : public testing::TestWithParam<SparseCase> {};

TEST_P(SparsePositions, LoadTheSubstitutedValues) {
  const SparseCase& c = GetParam();
  SparseFile file(c.withBase, c.targets, c.values);
  std::string log;
  Mesh m = file.import(log);
  ASSERT_EQ(m.vertexList.size(), c.expected.size()) << log;
  for (std::size_t k = 0; k < c.expected.size(); ++k)
    EXPECT_EQ(m.vertexList[k].position, c.expected[k]) << k;
  if (*c.warning == '\0') {
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
  } else {
    EXPECT_EQ(fixture::countOf(log, "WARNING: "), 1) << log;
    EXPECT_NE(log.find(c.warning), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SparsePositions,
    testing::Values(
        SparseCase{"OverBase", true, {0, 2}, {5, 5, 5, 7, 7, 7}, {{5, 5, 5}, {1, 0, 0}, {7, 7, 7}}, ""},
        // Without a buffer view the base is all zeros.
        SparseCase{"OverZeros", false, {1}, {4, 4, 4}, {{0, 0, 0}, {4, 4, 4}, {0, 0, 0}}, ""},
        // An index past the accessor's three elements: that entry is dropped with one warning,
        // the others apply.
        SparseCase{"IndexPastCount", true, {9, 1}, {8, 8, 8, 3, 3, 3},
                   {{0, 0, 0}, {3, 3, 3}, {2, 0, 0}},
                   "accessor 0 has 1 sparse indices past its count; those keep the base value"},
        // Fewer value bytes than the sparse count needs: the accessor is not read at all.
        SparseCase{"ValuesPastTheirView", true, {0, 1}, {8, 8, 8}, {},
                   "accessor 0 has sparse values it cannot read (the data reaches past the end of its buffer view)"}),
    [](const testing::TestParamInfo<SparseCase>& info) { return std::string(info.param.name); });

TEST(SparseIndices, SubstituteIntoTheIndexList) {
  fixture::Gltf g;
  int positions = fixture::positionsAlongX(g, 4);
  // Normals keep the vertices shared (a primitive without them is drawn flat, un-indexed).
  int normals = g.floats(std::vector<float>(12, 1.0f), "VEC3", 3);
  std::vector<std::uint16_t> base = {0, 1, 2, 0, 2, 1};
  int baseView = g.view(base.data(), base.size() * 2);
  std::vector<std::uint16_t> targets = {5};
  std::vector<std::uint16_t> values = {3};
  int targetView = g.view(targets.data(), 2);
  int valueView = g.view(values.data(), 2);
  int indices = g.add("accessors",
                      {{"bufferView", baseView}, {"componentType", fixture::kUShort}, {"count", 6},
                       {"type", "SCALAR"},
                       {"sparse", {{"count", 1},
                                   {"indices", {{"bufferView", targetView}, {"componentType", fixture::kUShort}}},
                                   {"values", {{"bufferView", valueView}}}}}});
  g.add("meshes", {{"name", "Q"},
                   {"primitives", {{{"attributes", {{"POSITION", positions}, {"NORMAL", normals}}},
                                    {"indices", indices}}}}});
  tinygltf::Model model;
  fixture::Capture quiet;
  ASSERT_TRUE(readGltfFile(g.write("sparse_indices.gltf"), model));
  Mesh m = importMesh(model, model.meshes[0]);
  EXPECT_EQ(m.indexList, (std::vector<unsigned int>{0, 1, 2, 0, 2, 3}));
}

// Crafted counts: the file is a few hundred bytes, but the count it gives would make the resolved
// size wrap around (2^62 x 12 bytes is 0 modulo 2^64) or ask for a terabyte. Each is one warning
// naming the accessor, and the rest of the file loads.
struct CraftedCase {
  const char* name;
  bool withBase;          // the accessor has a buffer view of three positions
  std::uint64_t count;    // the accessor's count
  int sparseCount;        // entries in its sparse block
  bool asMorphTarget;     // the accessor is a morph target's POSITION instead of the POSITION
  const char* warning;
};

class CraftedSparseCounts : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedSparseCounts, WarnOnceAndLoadTheRest) {
  const CraftedCase& c = GetParam();
  fixture::Gltf g;
  int good = fixture::positionsAlongX(g, 3);
  std::vector<std::uint16_t> targets = {1};
  std::vector<float> values = {4, 4, 4};
  int indexView = g.view(targets.data(), targets.size() * sizeof(std::uint16_t));
  int valueView = g.view(values.data(), values.size() * sizeof(float));
  json a = {{"componentType", fixture::kFloat}, {"count", c.count}, {"type", "VEC3"}};
  if (c.withBase) a["bufferView"] = g.doc["accessors"][good]["bufferView"];
  a["sparse"] = {{"count", c.sparseCount},
                 {"indices", {{"bufferView", indexView}, {"componentType", fixture::kUShort}}},
                 {"values", {{"bufferView", valueView}}}};
  int crafted = g.add("accessors", a);
  json primitive = {{"attributes", {{"POSITION", c.asMorphTarget ? good : crafted}}}};
  if (c.asMorphTarget) primitive["targets"] = {{{"POSITION", crafted}}};
  g.node({{"name", "Crafted"}, {"mesh", g.add("meshes", {{"name", "Crafted"}, {"primitives", {primitive}}})}});
  g.node({{"name", "Plain"},
          {"mesh", g.add("meshes", {{"name", "Plain"}, {"primitives", {{{"attributes", {{"POSITION", good}}}}}}})}});

  tinygltf::Model model;
  fixture::Capture capture;
  ASSERT_TRUE(readGltfFile(g.write(std::string("crafted_") + c.name + ".gltf"), model));
  std::vector<SceneNode> roots = importRootNodes(model);
  std::string log = capture.text();
  EXPECT_EQ(fixture::countOf(log, "WARNING: "), 1) << log;
  EXPECT_NE(log.find(c.warning), std::string::npos) << log;
  ASSERT_EQ(roots.size(), 2u);
  ASSERT_TRUE(roots[1].mesh != nullptr) << log;
  EXPECT_EQ(roots[1].mesh->vertexList.size(), 3u);
  if (c.asMorphTarget) {
    // The mesh itself stays, without its targets.
    ASSERT_TRUE(roots[0].mesh != nullptr);
    EXPECT_EQ(roots[0].mesh->vertexList.size(), 3u);
    EXPECT_TRUE(roots[0].mesh->deform == nullptr || !roots[0].mesh->deform->morphUsable);
  } else {
    EXPECT_TRUE(roots[0].mesh == nullptr || roots[0].mesh->vertexList.empty());
  }
}

constexpr std::uint64_t kWraps = std::uint64_t{1} << 62;  // x 12 bytes = 3 x 2^64
constexpr std::uint64_t kHuge = 100000000000;            // 1e11 elements, 1.2 TB

INSTANTIATE_TEST_SUITE_P(
    Cases, CraftedSparseCounts,
    testing::Values(
        CraftedCase{"WrapsWithoutView", false, kWraps, 1, false,
                    "accessor 1 is sparse without a buffer view and claims 4611686018427387904 elements"},
        CraftedCase{"HugeWithoutView", false, kHuge, 1, false,
                    "accessor 1 is sparse without a buffer view and claims 100000000000 elements"},
        CraftedCase{"JustPastTheLimitWithoutView", false, kMaxUnbackedElements + 1, 1, false,
                    "more than the 4194304 such an accessor may hold"},
        CraftedCase{"WrapsWithView", true, kWraps, 1, false,
                    "accessor 1 reaches past the end of its buffer view"},
        CraftedCase{"HugeWithView", true, kHuge, 1, false,
                    "accessor 1 reaches past the end of its buffer view"},
        CraftedCase{"HugeSparseCountWithViews", true, 3, 2147483647, false,
                    "accessor 1 has sparse indices it cannot read"},
        CraftedCase{"HugeMorphTargetWithoutView", false, kHuge, 1, true,
                    "accessor 1 is sparse without a buffer view and claims 100000000000 elements"},
        CraftedCase{"WrappingMorphTargetWithView", true, kWraps, 1, true,
                    "accessor 1 reaches past the end of its buffer view"}),
    [](const testing::TestParamInfo<CraftedCase>& info) { return std::string(info.param.name); });

}  // namespace
