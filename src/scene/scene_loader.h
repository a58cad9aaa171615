#pragma once
// Reading a glTF file into the scene graph. Everything declared here runs without a GL context;
// of the scene build only the texture and mesh uploads and the water and pool need one.

#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "scene/gltf_file.h"
#include "scene/gltf_read.h"
#include "scene/scene.h"

namespace tinygltf {
class Model;
class Node;
}  // namespace tinygltf

// "^Light\W\d{3}|^Light$" in the ECMAScript grammar: Light, Light.001, Light-999.
const std::regex& lightNamePattern();
// True when the whole of `name` matches lightNamePattern.
bool isLightName(const std::string& name);

// True when the node's extras carry a "refractive" number whose integer part is not 0
// (1 and 2.5 count, 0.9 and true do not).
bool isRefractive(const tinygltf::Node& gltfNode);

// Sets the node's translation, rotation and scale matrices (from a "matrix" decomposed when the
// node gives no translation, rotation or scale) and returns parentWorld x T x R x S.
glm::mat4 composeNodeTransform(SceneNode& node, const tinygltf::Node& gltfNode,
                               const glm::mat4& parentWorld);

// Runs `load`, one part of reading the scene file `file`. An allocation that fails inside it is
// one ERROR line naming the file and `part`, and the load goes on without that part: false then.
template <typename Load>
bool loadPart(const std::string& file, const std::string& part, Load&& load) {
  try {
    load();
    return true;
  } catch (const std::bad_alloc&) {
    printError(file + ": not enough memory to load " + part + "; it is left out");
    return false;
  }
}

// The state of one node import: which glTF nodes are already in the tree (a malformed graph that
// reaches a node twice, for instance through a cycle, must not recurse forever), whose camera or
// light reference a named parent has already taken, and how deep the import is.
struct NodeImport {
  std::vector<bool> imported;
  std::vector<bool> referenceTaken;
  std::vector<std::optional<Material>> materials;  // each read once, for all the meshes
  std::vector<std::shared_ptr<Mesh>> meshes;        // each glTF mesh imported once, by index
  int depth = 0;
  int variant = -1;  // the KHR_materials_variants variant drawn, -1 for none
  std::string file = "the scene file";  // names the file in ERROR lines
  explicit NodeImport(std::size_t nodeCount)
      : imported(nodeCount, false), referenceTaken(nodeCount, false) {}
};

// A new SceneNode for glTF node `index` with its whole subtree: transforms, refractive flag, mesh
// (lists only, not yet uploaded), camera or light, children in file order. A node with a mesh
// carries neither a camera nor a light.
SceneNode importNode(const tinygltf::Model& model, const tinygltf::Node& gltfNode, int index,
                     const glm::mat4& parentWorld, NodeImport& state);

// The scene to build: `chosen` when it exists, else the file's default scene, else scene 0; -1
// (with a warning) when there is none. An unknown default scene is warned about, scene 0 stands in.
int sceneToBuild(const tinygltf::Model& model, int chosen = -1);

// Every root of that scene imported in order (roots that do not exist or repeat are skipped).
// `imported`, when given, receives which glTF nodes were taken in (the skins' check of their joints).
// `file` names the file in ERROR lines.
std::vector<SceneNode> importRootNodes(const tinygltf::Model& model,
                                       std::vector<bool>* imported = nullptr,
                                       const std::string& file = "the scene file",
                                       int chosenScene = -1);

// The scene's light list: first the lights of root nodes that the light-name pattern finds, in
// root order (so their indices, and with them the water's light and the once-rendered shadow maps,
// stay put), then every other light of the tree in node order (a node before its children).
void listLights(const std::vector<SceneNode>& roots,
                std::vector<std::shared_ptr<MPointLight>>& lights);

// The scene camera: the last root named "Camera" that carries one, else the first camera of the
// tree in node order; empty when there is none.
std::shared_ptr<MCamera> sceneCamera(const std::vector<SceneNode>& roots);

// Grows [lo, hi] by the world positions of the mesh vertices in the subtree of `node`.
void growBounds(const SceneNode& node, glm::vec3& lo, glm::vec3& hi);
