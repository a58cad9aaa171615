// Compressed, quantized and WebP scene data read on the processor: what each encoding decodes
// to, and what a broken stream leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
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
