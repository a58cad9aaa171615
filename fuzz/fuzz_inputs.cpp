#include "fuzz_inputs.h"

#include <cmath>
#include <iostream>
#include <vector>

#include <tiny_gltf.h>

#include "app/settings.h"
#include "scene/animation.h"
#include "scene/gltf_file.h"
#include "scene/mesh_import.h"
#include "scene/scene.h"
#include "scene/scene_loader.h"
#include "scene/skin.h"

namespace {

// Keeps the loader's progress lines off the console while an input runs: at thousands of inputs
// a second they would cost more than the reading.
struct Silence {
  std::streambuf* previous = std::cout.rdbuf(nullptr);
  ~Silence() {
    std::cout.rdbuf(previous);
    std::cout.clear();
  }
};

std::string checkMeshes(const SceneNode& node) {
  if (node.mesh) {
    for (unsigned int i : node.mesh->indexList)
      if (i >= node.mesh->vertexList.size()) return "mesh \"" + node.name + "\" has an index past its vertices";
  }
  if (node.instances) {
    // Copies are drawn from the matrices as read: some, all finite, the mirrored ones last.
    const NodeInstances& in = *node.instances;
    if (in.matrices.empty() || in.mirroredFrom > in.count())
      return "node \"" + node.name + "\" has an empty or misordered copy list";
    for (std::size_t i = 0; i < in.matrices.size(); ++i) {
      const glm::mat4& m = in.matrices[i];
      for (int k = 0; k < 16; ++k)
        if (!std::isfinite(m[k / 4][k % 4])) return "node \"" + node.name + "\" has a copy that is not finite";
      if ((glm::determinant(glm::mat3(m)) < 0.0f) != (i >= in.mirroredFrom))
        return "node \"" + node.name + "\" has a mirrored copy outside the mirrored range";
    }
  }
  for (const SceneNode& child : node.children)
    if (std::string problem = checkMeshes(child); !problem.empty()) return problem;
  return {};
}

}  // namespace

std::string readSceneInput(const std::uint8_t* data, std::size_t size) {
  Silence quiet;
  std::vector<unsigned char> bytes(data, data + size);
  tinygltf::Model model;
  if (!readGltfBytes(bytes, "input", "", false, model)) {
    if (!model.nodes.empty() || !model.buffers.empty() || !model.images.empty())
      return "a failed read left a half-filled model";
    return {};
  }
  // Compressed geometry is decoded or given up on while the file is read: nothing downstream
  // ever sees a compressed view or primitive.
  for (std::size_t v = 0; v < model.bufferViews.size(); ++v)
    if (model.bufferViews[v].extensions.count("EXT_meshopt_compression") > 0)
      return "buffer view " + std::to_string(v) + " is still meshopt-compressed";
  for (const tinygltf::Mesh& mesh : model.meshes)
    for (const tinygltf::Primitive& primitive : mesh.primitives)
      if (primitive.extensions.count("KHR_draco_mesh_compression") > 0)
        return "a primitive of mesh \"" + mesh.name + "\" is still Draco-compressed";
  for (std::size_t i = 0; i < model.images.size(); ++i) {
    const tinygltf::Image& image = model.images[i];
    if (image.image.empty()) continue;
    std::size_t needed = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                         static_cast<std::size_t>(image.component) * static_cast<std::size_t>(image.bits / 8);
    if (image.width <= 0 || image.height <= 0 || image.image.size() != needed)
      return "image " + std::to_string(i) + " has pixels that do not match its size";
  }
  std::vector<std::string> samplers = textureSamplerNames(model);
  for (std::size_t t = 0; t < model.textures.size(); ++t) {
    TextureImage image = textureImageOf(model, static_cast<int>(t), samplers[t]);
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0)
      return "texture " + std::to_string(t) + " has no pixels to upload";
  }
  Scene scene;
  std::vector<bool> imported;
  scene.nodes = importRootNodes(model, &imported);
  for (const SceneNode& root : scene.nodes)
    if (std::string problem = checkMeshes(root); !problem.empty()) return problem;
  // The scene's box, copies included.
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  for (const SceneNode& root : scene.nodes) growBounds(root, lo, hi);
  // Skins and morph targets as the scene build takes them, deformed on the processor.
  scene.skins = importSkins(model, imported);
  for (SceneNode& root : scene.nodes) bindSkins(root, scene.skins);
  listLights(scene.nodes, scene.lights);
  loadAnimations(scene, model);
  for (float t : {0.0f, 0.5f, 1e9f}) updateAnimations(scene, t);
  // Every clip at once, as --animation all plays them.
  Scene everyClip;
  everyClip.choice.clips = ClipChoice::All;
  loadAnimations(everyClip, model);
  updateAnimations(everyClip, 0.5f);
  // Material variants: whatever a mapping says, a primitive is drawn with a material the file has
  // or with its own.
  for (int variant = 0; variant < 4; ++variant)
    for (const tinygltf::Mesh& mesh : model.meshes)
      for (const tinygltf::Primitive& primitive : mesh.primitives) {
        int m = variantMaterial(model, primitive, variant, "mesh \"" + mesh.name + "\"");
        if (m != primitive.material && (m < 0 || static_cast<std::size_t>(m) >= model.materials.size()))
          return "variant " + std::to_string(variant) + " maps a primitive of mesh \"" + mesh.name +
                 "\" to the missing material " + std::to_string(m);
      }
  // The names --scene, --animation and --variant look up, from the JSON text.
  GltfNames names;
  parseGltfNames(std::string(reinterpret_cast<const char*>(data), size), names);
  return {};
}

std::string readSettingsInput(const std::uint8_t* data, std::size_t size) {
  Silence quiet;
  Settings s;
  parseSettings(std::string(reinterpret_cast<const char*>(data), size), s);
  boundSettings(s, DeviceLimits{});
  float fovDegrees = s.cameraFov / 0.0174533f;
  Settings preset;  // the preset in force names one
  bool within = s.windowWidth >= 2 && s.windowWidth <= kMaxWindowSide && s.windowHeight >= 2 &&
                s.windowHeight <= kMaxWindowSide && s.shadowMapSize >= 1 &&
                s.shadowMapSize <= kMaxShadowMapSize && s.shadowSamples >= 1 &&
                s.shadowSamples <= 64 && s.ssaoSampleSize >= 0 && s.ssaoSampleSize <= 64 &&
                fovDegrees >= 0.999f && fovDegrees <= 179.001f && s.cameraNear > 0.0f &&
                s.cameraFar > s.cameraNear && std::isfinite(s.cameraFar) &&
                std::isfinite(s.ssaoBias) && s.ssaoRadius >= 0.0f && s.ssaoRadius <= 100.0f &&
                s.ssaoStrength >= 0.0f && s.ssaoStrength <= 100.0f && std::isfinite(s.shadowBias) &&
                s.renderScale >= kMinRenderScale && s.renderScale <= 1.0f && s.targetFps >= 0 &&
                s.targetFps <= 1000 && s.waterViewScale >= kMinRenderScale &&
                s.waterViewScale <= 1.0f && applyQualityPreset(s.renderPreset, preset);
  return within ? std::string() : "a bounded setting lies outside its range";
}
