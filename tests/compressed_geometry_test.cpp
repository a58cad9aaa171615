// Compressed, quantized and WebP scene data read on the processor: what each encoding decodes
// to, and what a broken stream leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <sstream>

#include <stb_image_write.h>
#include <tiny_gltf.h>
#include <webp/encode.h>

#include "compressed_fixtures.h"
#include "deform_fixtures.h"
#include "scene/compressed_geometry.h"
#include "scene/deform.h"
#include "scene/gltf_file.h"
#include "scene/gltf_read.h"
#include "scene/animation.h"
#include "scene/mesh_import.h"
#include "scene/scene.h"
#include "scene/scene_loader.h"
#include "scene/skin.h"

namespace {

using fixture::json;

std::vector<std::string> warnings(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("WARNING: ", 0) == 0) lines.push_back(line);
  return lines;
}

// Reads `text` as a scene file held in memory; `log` receives what was printed.
bool readText(const std::string& text, tinygltf::Model& model, std::string& log) {
  fixture::Capture capture;
  std::vector<unsigned char> bytes(text.begin(), text.end());
  bool ok = readGltfBytes(bytes, "test", "", false, model);
  log = capture.text();
  return ok;
}

Mesh importFirstMesh(const tinygltf::Model& model) {
  fixture::Capture quiet;
  return importMesh(model, model.meshes.at(0));
}

TEST(CompressedGeometry, DracoMeshoptAndQuantizedPatchesReadAsThePlainOne) {
  fixture::Patch patch;
  struct Case {
    const char* name;
    std::string text;
    float scale;  // the node's scale, which dequantizes positions
  } cases[] = {
      {"Draco", fixture::dracoPatch().text(), 1.0f},
      {"Draco .glb", fixture::dracoPatch().glb(), 1.0f},
      {"meshopt", fixture::meshoptPatch().doc().dump(), 1.0f},
      {"quantized", fixture::quantizedPatch().text(), 0.8f},
  };
  for (const Case& c : cases) {
    tinygltf::Model model;
    std::string log;
    ASSERT_TRUE(readText(c.text, model, log)) << c.name << "\n" << log;
    EXPECT_TRUE(warnings(log).empty()) << c.name << "\n" << log;
    Mesh mesh = importFirstMesh(model);
    ASSERT_EQ(mesh.vertexList.size(), patch.count()) << c.name;
    ASSERT_EQ(mesh.indexList.size(), patch.indices.size()) << c.name;
    // Draco may renumber the points: each triangle of the plain patch is found by its corners.
    auto corner = [&](std::size_t v) {
      return glm::vec3(patch.positions[3 * v], patch.positions[3 * v + 1], patch.positions[3 * v + 2]);
    };
    for (std::size_t t = 0; t < mesh.indexList.size(); t += 3) {
      std::array<glm::vec3, 3> got;
      for (std::size_t k = 0; k < 3; ++k) got[k] = mesh.vertexList[mesh.indexList[t + k]].position * c.scale;
      bool found = false;
      for (std::size_t u = 0; u < patch.indices.size() && !found; u += 3)
        for (std::size_t rot = 0; rot < 3 && !found; ++rot) {
          bool same = true;
          for (std::size_t k = 0; k < 3; ++k)
            same = same && glm::length(got[k] - corner(patch.indices[u + (k + rot) % 3])) < 2e-3f;
          found = same;
        }
      EXPECT_TRUE(found) << c.name << ": triangle " << t / 3 << " is not one of the patch's, turned the same way";
    }
    for (const MeshVertex& v : mesh.vertexList) {
      std::size_t k = 0;
      for (std::size_t i = 0; i < patch.count(); ++i)
        if (glm::length(v.position * c.scale - corner(i)) < glm::length(v.position * c.scale - corner(k))) k = i;
      glm::vec3 normal(patch.normals[3 * k], patch.normals[3 * k + 1], patch.normals[3 * k + 2]);
      glm::vec2 uv(patch.uvs[2 * k], patch.uvs[2 * k + 1]);
      EXPECT_LT(glm::length(v.normal - normal), 0.02f) << c.name << " vertex " << k;
      EXPECT_LT(glm::length(v.texCoord - uv), 2e-3f) << c.name << " vertex " << k;
    }
  }
}

}  // namespace

namespace {

// Every meshopt mode and filter: the values an accessor reads back from the decoded view.
TEST(CompressedGeometry, MeshoptModesAndFiltersDecodeToTheEncodedValues) {
  constexpr std::size_t n = 30;
  // Smoothly varying data, as vertex streams are.
  auto wave = [](std::size_t k, int c) { return std::sin(0.3f * static_cast<float>(k) + 1.7f * static_cast<float>(c)); };
  struct Case {
    const char* name;
    std::string mode, filter;
    std::size_t stride;
    int componentType;
    const char* type;
    int width;
    bool normalized;
    float tolerance;
    bool unit;  // compare as unit vectors (quaternions also up to sign)
  } cases[] = {
      {"vertices, no filter", "ATTRIBUTES", "NONE", 12, fixture::kFloat, "VEC3", 3, false, 0.0f, false},
      {"normals, 8-bit octahedral", "ATTRIBUTES", "OCTAHEDRAL", 4, fixture::kByte, "VEC3", 3, true, 0.03f, true},
      {"tangents, 16-bit octahedral", "ATTRIBUTES", "OCTAHEDRAL", 8, fixture::kShort, "VEC4", 4, true, 1e-3f, true},
      {"rotations, quaternion", "ATTRIBUTES", "QUATERNION", 8, fixture::kShort, "VEC4", 4, true, 1e-3f, true},
      {"floats, exponential", "ATTRIBUTES", "EXPONENTIAL", 12, fixture::kFloat, "VEC3", 3, false, 1e-4f, false},
      {"16-bit triangles", "TRIANGLES", "NONE", 2, fixture::kUShort, "SCALAR", 1, false, 0.0f, false},
      {"32-bit triangles", "TRIANGLES", "NONE", 4, fixture::kUInt, "SCALAR", 1, false, 0.0f, false},
      {"32-bit index sequence", "INDICES", "NONE", 4, fixture::kUInt, "SCALAR", 1, false, 0.0f, false},
  };
  for (const Case& c : cases) {
    std::vector<float> expected;  // `width` values per element
    std::vector<unsigned char> raw(n * c.stride);
    if (c.mode != "ATTRIBUTES") {
      std::vector<std::uint32_t> indices;
      for (std::size_t k = 0; k < n; ++k) indices.push_back(static_cast<std::uint32_t>((k * 7) % n));
      for (std::size_t k = 0; k < n; ++k) {
        expected.push_back(static_cast<float>(indices[k]));
        if (c.stride == 2) {
          std::uint16_t v = static_cast<std::uint16_t>(indices[k]);
          std::memcpy(&raw[2 * k], &v, 2);
        } else {
          std::memcpy(&raw[4 * k], &indices[k], 4);
        }
      }
    } else {
      std::vector<float> values;
      for (std::size_t k = 0; k < n; ++k) {
        glm::vec4 v(wave(k, 0), wave(k, 1), wave(k, 2), c.filter == "OCTAHEDRAL" && c.width == 4 ? (k % 2 ? 1.0f : -1.0f) : wave(k, 3));
        if (c.unit) {
          glm::vec3 xyz = glm::normalize(glm::vec3(v));
          v = c.filter == "QUATERNION" ? glm::normalize(v) : glm::vec4(xyz, v.w);
        }
        for (int i = 0; i < c.width; ++i) expected.push_back(v[i]);
        values.insert(values.end(), {v.x, v.y, v.z, v.w});
      }
      if (c.filter == "OCTAHEDRAL") meshopt_encodeFilterOct(raw.data(), n, c.stride, c.stride == 4 ? 8 : 16, values.data());
      else if (c.filter == "QUATERNION") meshopt_encodeFilterQuat(raw.data(), n, c.stride, 16, values.data());
      else if (c.filter == "EXPONENTIAL") {
        std::vector<float> xyz;
        for (std::size_t k = 0; k < n; ++k) xyz.insert(xyz.end(), {values[4 * k], values[4 * k + 1], values[4 * k + 2]});
        meshopt_encodeFilterExp(raw.data(), n, c.stride, 20, xyz.data());
      } else {
        for (std::size_t k = 0; k < n; ++k) std::memcpy(&raw[k * c.stride], &values[4 * k], c.stride);
      }
    }
    fixture::MeshoptFile f;
    int view = f.view(raw.data(), n, c.stride, c.mode, c.filter);
    int accessor = f.g.accessor(view, c.componentType, n, c.type, 0, c.normalized);
    tinygltf::Model model;
    std::string log;
    ASSERT_TRUE(readText(f.doc().dump(), model, log)) << c.name << "\n" << log;
    EXPECT_TRUE(warnings(log).empty()) << c.name << "\n" << log;
    std::vector<float> got = readAccessorFloats(model, accessor, c.width, c.name);
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    if (c.mode == "TRIANGLES") {
      // The triangle codec may start a triangle at another corner; the winding stays.
      for (std::size_t t = 0; t < n; t += 3) {
        bool same = false;
        for (std::size_t r = 0; r < 3 && !same; ++r)
          same = got[t] == expected[t + r] && got[t + 1] == expected[t + (r + 1) % 3] &&
                 got[t + 2] == expected[t + (r + 2) % 3];
        EXPECT_TRUE(same) << c.name << " triangle " << t / 3;
      }
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) {
      float sign = 1.0f;
      if (c.filter == "QUATERNION") {
        float dot = 0.0f;
        for (int i = 0; i < 4; ++i) dot += got[4 * k + static_cast<std::size_t>(i)] * expected[4 * k + static_cast<std::size_t>(i)];
        sign = dot < 0.0f ? -1.0f : 1.0f;  // q and -q are the same rotation
      }
      for (int i = 0; i < c.width; ++i) {
        std::size_t at = k * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(i);
        EXPECT_NEAR(sign * got[at], expected[at], c.tolerance) << c.name << " element " << k << " component " << i;
      }
    }
  }
}

// KHR_mesh_quantization's integer attributes: each component type, normalised or not, for
// positions, normals, tangents and texture coordinates, as the mesh import reads them.
TEST(CompressedGeometry, QuantizedAttributesDequantizeByTheirAccessors) {
  struct Case {
    const char* name;
    const char* attribute;
    int componentType;
    bool normalized;
    std::vector<int> raw;  // one element, as many components as the attribute has
    std::vector<float> expected;
  } cases[] = {
      {"byte positions", "POSITION", fixture::kByte, false, {-3, 5, 7}, {-3, 5, 7}},
      {"normalised byte positions", "POSITION", fixture::kByte, true, {-127, 64, 127}, {-1, 64 / 127.0f, 1}},
      {"unsigned byte positions", "POSITION", fixture::kUByte, false, {200, 0, 9}, {200, 0, 9}},
      {"normalised unsigned byte positions", "POSITION", fixture::kUByte, true, {255, 0, 51}, {1, 0, 0.2f}},
      {"short positions", "POSITION", fixture::kShort, false, {-1000, 2, 30000}, {-1000, 2, 30000}},
      {"normalised short positions", "POSITION", fixture::kShort, true, {-32768, 16384, 32767}, {-1, 16384 / 32767.0f, 1}},
      {"unsigned short positions", "POSITION", fixture::kUShort, false, {65535, 1, 0}, {65535, 1, 0}},
      {"normalised unsigned short positions", "POSITION", fixture::kUShort, true, {65535, 0, 13107}, {1, 0, 0.2f}},
      {"normalised byte normals", "NORMAL", fixture::kByte, true, {0, -128, 127}, {0, -1, 1}},
      {"normalised short normals", "NORMAL", fixture::kShort, true, {32767, 0, -32767}, {1, 0, -1}},
      {"normalised byte tangents", "TANGENT", fixture::kByte, true, {127, 0, 0, -127}, {1, 0, 0, -1}},
      {"normalised short tangents", "TANGENT", fixture::kShort, true, {0, 32767, 0, 32767}, {0, 1, 0, 1}},
      {"byte texture coordinates", "TEXCOORD_0", fixture::kByte, false, {-2, 3}, {-2, 3}},
      {"normalised byte texture coordinates", "TEXCOORD_0", fixture::kByte, true, {-127, 127}, {-1, 1}},
      {"normalised unsigned byte texture coordinates", "TEXCOORD_0", fixture::kUByte, true, {255, 51}, {1, 0.2f}},
      {"short texture coordinates", "TEXCOORD_0", fixture::kShort, false, {-300, 4}, {-300, 4}},
      {"unsigned short texture coordinates", "TEXCOORD_0", fixture::kUShort, false, {3, 70}, {3, 70}},
      {"normalised unsigned short texture coordinates", "TEXCOORD_0", fixture::kUShort, true, {65535, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    fixture::Gltf g;
    const std::size_t components = c.raw.size();
    const int size = c.componentType == fixture::kByte || c.componentType == fixture::kUByte ? 1 : 2;
    // Three equal elements, each padded to a 4-byte stride as the extension asks.
    const std::size_t stride = (components * static_cast<std::size_t>(size) + 3) / 4 * 4;
    std::vector<unsigned char> bytes(3 * stride, 0);
    for (std::size_t e = 0; e < 3; ++e)
      for (std::size_t k = 0; k < components; ++k) {
        int v = c.raw[k];
        std::memcpy(&bytes[e * stride + k * static_cast<std::size_t>(size)], &v, static_cast<std::size_t>(size));
      }
    const char* type = components == 2 ? "VEC2" : components == 3 ? "VEC3" : "VEC4";
    int tested = g.accessor(g.view(bytes.data(), bytes.size(), static_cast<int>(stride)), c.componentType, 3,
                            type, 0, c.normalized);
    json attributes = {{c.attribute, tested}};
    if (std::string(c.attribute) != "POSITION")
      attributes["POSITION"] = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    if (std::string(c.attribute) != "NORMAL") attributes["NORMAL"] = g.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
    g.add("meshes", {{"name", "Q"}, {"primitives", {{{"attributes", attributes}}}}});
    g.node({{"name", "Q"}, {"mesh", 0}});
    g.doc["extensionsRequired"] = {"KHR_mesh_quantization"};
    tinygltf::Model model;
    std::string log;
    ASSERT_TRUE(readText(g.text(), model, log)) << c.name << "\n" << log;
    Mesh mesh = importFirstMesh(model);
    ASSERT_EQ(mesh.vertexList.size(), 3u) << c.name;
    const MeshVertex& v = mesh.vertexList[1];
    std::vector<float> got;
    std::string attribute = c.attribute;
    if (attribute == "POSITION") got = {v.position.x, v.position.y, v.position.z};
    else if (attribute == "NORMAL") got = {v.normal.x, v.normal.y, v.normal.z};
    else if (attribute == "TEXCOORD_0") got = {v.texCoord.x, v.texCoord.y};
    else {
      ASSERT_EQ(mesh.extraList.size(), 3u) << c.name;
      glm::vec4 t = mesh.extraList[1].tangent;
      got = {t.x, t.y, t.z, t.w};
    }
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-4f) << c.name << " component " << k;
  }
}

// The floats a fixture's float accessor holds, `width` per element.
std::vector<float> readFloatsOf(const fixture::Gltf& g, int accessor, int width) {
  int view = g.doc["accessors"][accessor]["bufferView"];
  std::size_t offset = g.doc["bufferViews"][view]["byteOffset"];
  std::size_t count = g.doc["accessors"][accessor]["count"];
  std::vector<float> out(count * static_cast<std::size_t>(width));
  std::memcpy(out.data(), g.bin.data() + offset, out.size() * sizeof(float));
  return out;
}

void markInScene(const SceneNode& node, std::vector<bool>& inScene) {
  if (node.gltfIndex >= 0 && static_cast<std::size_t>(node.gltfIndex) < inScene.size())
    inScene[static_cast<std::size_t>(node.gltfIndex)] = true;
  for (const SceneNode& child : node.children) markInScene(child, inScene);
}

// The scene build without GL, up to the first deformation step.
std::unique_ptr<Scene> loadWithoutGl(const std::string& text, std::string& log) {
  fixture::Capture capture;
  tinygltf::Model model;
  std::vector<unsigned char> bytes(text.begin(), text.end());
  readGltfBytes(bytes, "test", "", false, model);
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

// A skinned strip and a morphing cube stored quantized: a skinned mesh ignores its node, so the
// positions' dequantization goes into the inverse bind matrices, as quantizing exporters do.
TEST(CompressedGeometry, SkinsAndMorphTargetsWorkOnQuantizedData) {
  {
    fixture::BentStrip strip;
    strip.bendTip(90.0f);
    fixture::Gltf& g = strip.g;
    // Positions (y up to 2) as normalised shorts of half their size, weights as normalised bytes.
    std::vector<std::int16_t> pos;
    std::vector<std::uint8_t> weights;
    for (int row = 0; row < fixture::BentStrip::kRows; ++row) {
      float y = 0.5f * static_cast<float>(row), tip = row < 2 ? 0.0f : row == 2 ? 0.5f : 1.0f;
      for (float x : {-0.5f, 0.5f}) {
        pos.insert(pos.end(), {static_cast<std::int16_t>(std::lround(x / 2 * 32767)),
                               static_cast<std::int16_t>(std::lround(y / 2 * 32767)), 0, 0});
        std::uint8_t w = static_cast<std::uint8_t>(std::lround(tip * 255));
        weights.insert(weights.end(), {static_cast<std::uint8_t>(255 - w), w, 0, 0});
      }
    }
    int posAcc = g.accessor(g.view(pos.data(), pos.size() * 2, 8), fixture::kShort, pos.size() / 4, "VEC3", 0, true);
    int wAcc = g.accessor(g.view(weights.data(), weights.size()), fixture::kUByte, weights.size() / 4, "VEC4", 0, true);
    g.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = posAcc;
    g.doc["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"] = wAcc;
    // Inverse bind matrices times the scale by 2 that undoes the quantization.
    std::vector<float> ibm = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1,
                              2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, -1, 0, 1};
    g.doc["skins"][0]["inverseBindMatrices"] = g.floats(ibm, "MAT4", 16);
    g.doc["extensionsRequired"] = {"KHR_mesh_quantization"};
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(g.text(), log);
    EXPECT_TRUE(warnings(log).empty()) << log;
    ASSERT_EQ(scene->skins.size(), 1u);
    const SceneNode* node = nullptr;
    for (const SceneNode& n : scene->nodes)
      if (n.name == "Strip") node = &n;
    ASSERT_TRUE(node && node->mesh && node->mesh->deform);
    // At t = 1 Tip has turned by 90 degrees about (0, 1), mapping (x, y) to (1 - y, 1 + x): the tip
    // vertex (0.5, 2) goes to (-1, 1.5), the middle vertex (0.5, 1), half on each joint, to
    // (0.25, 1.25).
    updateAnimations(*scene, 1.0f);
    const MeshDeform& d = *node->mesh->deform;
    const std::vector<glm::mat4>& joints = scene->skins[0].jointMatrices;
    glm::vec3 tip = skinPoint(d.skinVertices[9], joints, node->mesh->vertexList[9].position);
    glm::vec3 middle = skinPoint(d.skinVertices[5], joints, node->mesh->vertexList[5].position);
    EXPECT_NEAR(tip.x, -1.0f, 1e-3f);
    EXPECT_NEAR(tip.y, 1.5f, 1e-3f);
    EXPECT_NEAR(middle.x, 0.25f, 1e-2f);
    EXPECT_NEAR(middle.y, 1.25f, 1e-2f);
  }
  {
    // Target displacements of 1 along x as normalised bytes; weight 0.5 moves the +x face to 1.
    fixture::MorphCube cube(1, {0.5});
    fixture::Gltf& g = cube.g;
    int target = g.doc["meshes"][0]["primitives"][0]["targets"][0]["POSITION"];
    std::size_t count = g.doc["accessors"][target]["count"];
    std::vector<float> floats = readFloatsOf(g, target, 3);
    std::vector<std::int8_t> deltas;
    for (std::size_t k = 0; k < count; ++k)
      deltas.insert(deltas.end(), {static_cast<std::int8_t>(std::lround(floats[3 * k] * 127)), 0, 0, 0});
    int quantized = g.accessor(g.view(deltas.data(), deltas.size(), 4), fixture::kByte, count, "VEC3", 0, true);
    g.doc["meshes"][0]["primitives"][0]["targets"][0]["POSITION"] = quantized;
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(g.text(), log);
    EXPECT_TRUE(warnings(log).empty()) << log;
    const SceneNode& node = scene->nodes.at(0);
    ASSERT_TRUE(node.mesh);
    EXPECT_NEAR(node.mesh->vertexList.at(0).position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(node.mesh->vertexList.at(4).position.x, -0.5f, 1e-5f);
  }
}

}  // namespace
