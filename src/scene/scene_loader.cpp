#include "scene/scene_loader.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <tiny_gltf.h>

#include "app/app.h"
#include "render/deform_gpu.h"
#include "scene/animation.h"
#include "scene/camera_light_import.h"
#include "scene/deform.h"
#include "scene/deform_import.h"
#include "scene/gltf_read.h"
#include "scene/instancing.h"
#include "scene/mesh_import.h"

namespace {

// Deeper node chains than this are cut off: every walk over the tree recurses.
constexpr int kMaxNodeDepth = 1000;

bool validNode(const tinygltf::Model& model, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < model.nodes.size();
}

// The parts of a column-major local matrix, for files that write "matrix" instead of
// translation, rotation and scale. A mirroring matrix keeps its mirror in the x scale.
void decompose(const glm::mat4& m, glm::vec3& t, glm::quat& q, glm::vec3& s) {
  t = glm::vec3(m[3]);
  glm::mat3 basis(m);
  s = glm::vec3(glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2]));
  if (glm::determinant(basis) < 0.0f) s.x = -s.x;
  if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) {
    q = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  basis[0] /= s.x;
  basis[1] /= s.y;
  basis[2] /= s.z;
  q = glm::normalize(glm::quat_cast(basis));
}

// The node's EXT_mesh_gpu_instancing copies. A skinned mesh is placed by its joints, not by its
// node: its copies are not drawn.
void importNodeInstances(SceneNode& node, const tinygltf::Model& model,
                         const tinygltf::Node& gltfNode, const std::string& file) {
  if (gltfNode.extensions.count("EXT_mesh_gpu_instancing") == 0) return;
  if (gltfNode.skin != -1) {
    printWarning("node \"" + node.name +
                 "\": a skinned mesh is not instanced (EXT_mesh_gpu_instancing); the node is drawn once");
    return;
  }
  loadPart(file, "the instances of node \"" + node.name + "\"",
           [&] { node.instances = importInstances(model, gltfNode, node.name); });
}

// Imports root `r` unless it does not exist or is already in the tree.
std::optional<SceneNode> importRoot(const tinygltf::Model& model, int r, NodeImport& state) {
  if (!validNode(model, r)) {
    printWarning("the scene names the missing root node " + std::to_string(r) + "; skipped");
    return std::nullopt;
  }
  if (state.imported[static_cast<std::size_t>(r)]) {
    printWarning("root node " + std::to_string(r) + " is already in the scene; skipped");
    return std::nullopt;
  }
  return importNode(model, model.nodes[static_cast<std::size_t>(r)], r, glm::mat4(1.0f), state);
}

// The camera or light a node without a mesh carries. The names find them first, as a named node
// or in its first child (that child then holds no second copy); any other node that references a
// camera or a light carries it itself.
void importCameraOrLight(SceneNode& node, const tinygltf::Model& model,
                         const tinygltf::Node& gltfNode, int index, NodeImport& state) {
  if (index >= 0 && static_cast<std::size_t>(index) < state.referenceTaken.size() &&
      state.referenceTaken[static_cast<std::size_t>(index)])
    return;
  auto takeFirstChild = [&] {
    int c = gltfNode.children.empty() ? -1 : gltfNode.children.front();
    if (validNode(model, c)) state.referenceTaken[static_cast<std::size_t>(c)] = true;
  };
  if (node.name == "Camera") {
    if (std::optional<MCamera> camera = importCamera(node, model, gltfNode)) {
      node.camera = std::make_shared<MCamera>(*camera);
      if (gltfNode.camera == -1) takeFirstChild();
    }
  } else if (isLightName(node.name)) {
    if (std::optional<MPointLight> light = importLight(node, model, gltfNode)) {
      node.light = std::make_shared<MPointLight>(*light);
      if (!carriesLight(gltfNode)) takeFirstChild();
    }
  } else if (gltfNode.camera != -1) {
    if (std::optional<MCamera> camera = importCamera(node, model, gltfNode))
      node.camera = std::make_shared<MCamera>(*camera);
  } else if (carriesLight(gltfNode)) {
    if (std::optional<MPointLight> light = importLight(node, model, gltfNode))
      node.light = std::make_shared<MPointLight>(*light);
  }
}

// The nodes of the subtree in node order: a node before its children.
void collectNodeOrder(const SceneNode& node, std::vector<const SceneNode*>& order) {
  order.push_back(&node);
  for (const SceneNode& child : node.children) collectNodeOrder(child, order);
}

void uploadMeshes(SceneNode& node) {
  // A mesh that several nodes share is uploaded once.
  if (node.mesh && !node.mesh->gpu) node.mesh->uploadToGpu();
  if (node.instances && node.instances->buffer == 0) uploadInstances(*node.instances);
  for (SceneNode& child : node.children) uploadMeshes(child);
}

}  // namespace

const std::regex& lightNamePattern() {
  static const std::regex pattern(R"(^Light\W\d{3}|^Light$)", std::regex::ECMAScript);
  return pattern;
}

bool isLightName(const std::string& name) { return std::regex_match(name, lightNamePattern()); }

bool isRefractive(const tinygltf::Node& gltfNode) {
  // Only an object has keyed members; an array of extras never holds "refractive".
  if (!gltfNode.extras.IsObject()) return false;
  const auto& members = gltfNode.extras.Get<tinygltf::Value::Object>();
  auto it = members.find("refractive");
  if (it == members.end() || !it->second.IsNumber()) return false;
  if (it->second.IsInt()) return it->second.Get<int>() != 0;
  // A real counts by its integer part, truncated toward zero.
  return std::fabs(it->second.Get<double>()) >= 1.0;
}

glm::mat4 composeNodeTransform(SceneNode& node, const tinygltf::Node& gltfNode,
                               const glm::mat4& parentWorld) {
  const std::vector<double>& tr = gltfNode.translation;
  const std::vector<double>& ro = gltfNode.rotation;
  const std::vector<double>& sc = gltfNode.scale;
  glm::vec3 t(0.0f);
  glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
  glm::vec3 s(1.0f);
  if (tr.empty() && ro.empty() && sc.empty() && gltfNode.matrix.size() == 16) {
    glm::mat4 m(1.0f);
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(gltfNode.matrix[static_cast<std::size_t>(i)]);
    decompose(m, t, q, s);
  } else {
    auto malformed = [&](const char* what) {
      printWarning("node \"" + gltfNode.name + "\" has a malformed " + what + "; ignored");
    };
    if (tr.size() >= 3) t = glm::vec3(tr[0], tr[1], tr[2]);
    else if (!tr.empty()) malformed("translation");
    // The file's order is x, y, z, w; the rotation is used as written, without normalising.
    if (ro.size() >= 4)
      q = glm::quat(static_cast<float>(ro[3]), static_cast<float>(ro[0]), static_cast<float>(ro[1]),
                    static_cast<float>(ro[2]));
    else if (!ro.empty()) malformed("rotation");
    if (sc.size() >= 3) s = glm::vec3(sc[0], sc[1], sc[2]);
    else if (!sc.empty()) malformed("scale");
    if (!gltfNode.matrix.empty()) malformed("matrix next to translation, rotation or scale");
  }
  node.translationMatrix = glm::translate(glm::mat4(1.0f), t);
  node.rotationMatrix = glm::mat4_cast(q);
  node.scaleMatrix = glm::scale(glm::mat4(1.0f), s);
  return parentWorld * node.translationMatrix * node.rotationMatrix * node.scaleMatrix;
}

SceneNode importNode(const tinygltf::Model& model, const tinygltf::Node& gltfNode, int index,
                     const glm::mat4& parentWorld, NodeImport& state) {
  SceneNode node;
  std::cout << "Loading node: " << gltfNode.name << std::endl;
  node.name = gltfNode.name;
  node.gltfIndex = index;
  if (index >= 0 && static_cast<std::size_t>(index) < state.imported.size())
    state.imported[static_cast<std::size_t>(index)] = true;
  node.worldMatrix = composeNodeTransform(node, gltfNode, parentWorld);
  node.refractive = isRefractive(gltfNode);

  if (gltfNode.mesh != -1) {
    // A node with a mesh is never a camera or a light, whatever its name.
    if (gltfNode.mesh >= 0 && static_cast<std::size_t>(gltfNode.mesh) < model.meshes.size()) {
      std::size_t m = static_cast<std::size_t>(gltfNode.mesh);
      const tinygltf::Mesh& source = model.meshes[m];
      if (state.meshes.size() < model.meshes.size()) state.meshes.resize(model.meshes.size());
      std::shared_ptr<Mesh>& shared = state.meshes[m];
      bool loaded = loadPart(state.file, "mesh \"" + source.name + "\" of node \"" + node.name + "\"", [&] {
        if (!shared) shared = std::make_shared<Mesh>(importMesh(model, source, &state.materials, state.variant));
        // A deforming mesh gets its own copy: skin, weights and blended vertices are per node.
        if (!shared->deform) {
          node.mesh = shared;
        } else {
          node.mesh = std::make_shared<Mesh>(*shared);
          node.mesh->deform = std::make_shared<MeshDeform>(*shared->deform);
        }
      });
      if (!loaded) node.mesh.reset();
      if (node.mesh) {
        node.modelMatrix = node.worldMatrix;
        node.skin = gltfNode.skin;
        if (node.mesh->deform && node.mesh->deform->morphUsable)
          node.mesh->deform->weights = startWeights(gltfNode.weights, node.mesh->deform->morph, node.name);
        importNodeInstances(node, model, gltfNode, state.file);
      }
    } else {
      printWarning("node \"" + node.name + "\" names the missing mesh " +
                   std::to_string(gltfNode.mesh) + "; skipped");
    }
  } else {
    importCameraOrLight(node, model, gltfNode, index, state);
  }

  for (int c : gltfNode.children) {
    if (!validNode(model, c)) {
      printWarning("node \"" + node.name + "\" names the missing child " + std::to_string(c) +
                   "; skipped");
    } else if (state.imported[static_cast<std::size_t>(c)]) {
      printWarning("node " + std::to_string(c) +
                   " is reached a second time (a cycle or a shared child in the node graph); skipped");
    } else if (state.depth >= kMaxNodeDepth) {
      printWarning("node \"" + node.name + "\" lies too deep in the node graph; its children are skipped");
      break;
    } else {
      ++state.depth;
      node.children.push_back(
          importNode(model, model.nodes[static_cast<std::size_t>(c)], c, node.worldMatrix, state));
      --state.depth;
    }
  }
  return node;
}

int sceneToBuild(const tinygltf::Model& model, int chosen) {
  int count = static_cast<int>(model.scenes.size());
  if (chosen >= 0 && chosen < count) return chosen;
  if (chosen >= 0)
    printWarning("scene " + std::to_string(chosen) + " is not in the file; its default scene is shown");
  if (model.defaultScene >= 0 && model.defaultScene < count) return model.defaultScene;
  if (count == 0) {
    // A failed read leaves nothing to warn about twice.
    if (!model.nodes.empty()) printWarning("the file has no scene; the scene stays empty");
    return -1;
  }
  if (model.defaultScene != -1)
    printWarning("the default scene " + std::to_string(model.defaultScene) +
                 " does not exist; scene 0 is shown");
  return 0;
}

std::vector<SceneNode> importRootNodes(const tinygltf::Model& model, std::vector<bool>* imported,
                                       const std::string& file, int chosenScene) {
  std::vector<SceneNode> roots;
  NodeImport state(model.nodes.size());
  state.file = file;
  int s = sceneToBuild(model, chosenScene);
  if (s >= 0) {
    for (int r : model.scenes[static_cast<std::size_t>(s)].nodes)
      if (std::optional<SceneNode> n = importRoot(model, r, state)) roots.push_back(std::move(*n));
  }
  if (imported != nullptr) *imported = std::move(state.imported);
  return roots;
}

void listLights(const std::vector<SceneNode>& roots,
                std::vector<std::shared_ptr<MPointLight>>& lights) {
  for (const SceneNode& root : roots)
    if (root.light && isLightName(root.name)) lights.push_back(root.light);
  std::vector<const SceneNode*> order;
  for (const SceneNode& root : roots) collectNodeOrder(root, order);
  for (const SceneNode* node : order)
    if (node->light && std::find(lights.begin(), lights.end(), node->light) == lights.end())
      lights.push_back(node->light);
}

std::shared_ptr<MCamera> sceneCamera(const std::vector<SceneNode>& roots) {
  std::shared_ptr<MCamera> named;
  for (const SceneNode& root : roots)
    if (root.camera && root.name == "Camera") named = root.camera;
  if (named) return named;
  std::vector<const SceneNode*> order;
  for (const SceneNode& root : roots) collectNodeOrder(root, order);
  for (const SceneNode* node : order)
    if (node->camera) return node->camera;
  return nullptr;
}

void growBounds(const SceneNode& node, glm::vec3& lo, glm::vec3& hi) {
  // A skinned mesh's vertices are in bind space: its deformed box stands in for them.
  if (!growBySkinnedBox(node, lo, hi) && node.mesh) {
    if (node.instances) {
      // Every copy's box round the mesh.
      Box local;
      for (const MeshVertex& v : node.mesh->vertexList) local.grow(v.position);
      Box world = transformedBox(instancedBox(*node.instances, local), node.modelMatrix);
      if (!world.empty()) {
        lo = glm::min(lo, world.lo);
        hi = glm::max(hi, world.hi);
      }
    } else {
      for (const MeshVertex& v : node.mesh->vertexList) {
        glm::vec3 p(node.modelMatrix * glm::vec4(v.position, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
    }
  }
  for (const SceneNode& child : node.children) growBounds(child, lo, hi);
}

Scene::Scene() = default;

Scene::Scene(const std::string& path, const SceneChoice& chosen) : choice(chosen) {
  pointShadow.program = std::make_unique<Shader>(
      "assets/shader/pointShadow.vert", "assets/shader/pointShadow.frag",
      "assets/shader/pointShadow.geom");
  pointShadow.faceProgram = std::make_unique<Shader>(
      "assets/shader/pointShadow.vert", "assets/shader/pointShadow.frag", nullptr,
      "#define ONE_FACE\n");
  projectedShadow.program = std::make_unique<Shader>("assets/shader/projectedShadow.vert",
                                                     "assets/shader/projectedShadow.frag");
  loadScene(path);
  pbrShader = std::make_unique<Shader>("assets/shader/texture.vert",
                                       "assets/shader/texture_pbr.frag");
  depthShader = std::make_unique<Shader>("assets/shader/texture.vert",
                                         "assets/shader/depth_only.frag");
  refractiveShader = std::make_unique<Shader>("assets/shader/refractive.vert",
                                              "assets/shader/refractive.frag");
  refractiveBackShader = std::make_unique<Shader>("assets/shader/refractiveBack.vert",
                                                  "assets/shader/refractiveBack.frag");
  ssaoPass = std::make_unique<SsaoPass>();
}

void Scene::loadScene(const std::string& path) {
  std::cout << "LOAD SCENE USING SCENE CLASS" << std::endl;
  // The parts of the build catch their own allocation failures; this one catches what is left
  // (the file's bytes, the glTF reader's model), and the scene keeps what it has.
  loadPart(path, "the scene", [&] {
    tinygltf::Model model;
    readGltfFile(path, model);
    buildScene(model, path);
  });
  if (!camera) camera = std::make_shared<MCamera>(framingCamera(boundsMin, boundsMax, 1.0f));
  // The file's buffers and decoded images now live on the GPU side only. The allocator keeps
  // freed heap pages by default; handing them back lowers the demo's peak once the shadow maps
  // are allocated after the load (by the size of the decoded textures).
  malloc_trim(0);
  std::cout << "SCENE CLASS END" << std::endl;
}

void Scene::buildScene(const tinygltf::Model& model, const std::string& file) {
  loadPart(file, "the textures", [&] { loadTextures(*this, model); });

  const float inf = std::numeric_limits<float>::infinity();
  glm::vec3 lo(inf), hi(-inf);
  int s = sceneToBuild(model, choice.scene);
  NodeImport state(model.nodes.size());
  state.file = file;
  state.variant = choice.variant;
  const std::vector<int> noRoots;
  std::vector<SceneNode> roots;
  for (int r : s < 0 ? noRoots : model.scenes[static_cast<std::size_t>(s)].nodes) {
    std::optional<SceneNode> imported = importRoot(model, r, state);
    if (imported) roots.push_back(std::move(*imported));
  }
  // Skins can only be checked once every node is in: their joints may lie under any root.
  if (!loadPart(file, "the skins", [&] { skins = importSkins(model, state.imported); }))
    skins.clear();
  for (SceneNode& n : roots) bindSkins(n, skins);
  updateDeformations(roots, skins);
  uploadSkins(skins);
  for (SceneNode& n : roots) {
    // Upload before anything copies a mesh, so that the copies share its GL objects.
    uploadMeshes(n);
    uploadSkinAttributes(n, skins);
    growBounds(n, lo, hi);
    if (n.name == "Water" && n.mesh) {
      Mesh surface = *n.mesh;
      surface.modelMatrix = n.modelMatrix;
      water = std::make_unique<WaterSurface>(std::move(surface));
    } else if (n.name == "Pool" && n.mesh) {
      pool = std::make_unique<PoolMesh>();
      static_cast<Mesh&>(*pool) = *n.mesh;
      pool->modelMatrix = n.modelMatrix;
      pool->program = std::make_unique<Shader>("assets/shader/texture.vert",
                                               "assets/shader/pool.frag");
      pool->underWaterProgram = std::make_unique<Shader>("assets/shader/texture.vert",
                                                         "assets/shader/pool_under_water.frag");
    } else {
      nodes.push_back(std::move(n));
    }
  }

  listLights(nodes, lights);
  camera = sceneCamera(nodes);
  boundsMin = lo;
  boundsMax = hi;
  if (!camera) {
    printWarning("the scene has no camera; a camera framing the whole scene stands in");
    const Settings& settings = app.settings;
    float aspect = settings.windowHeight > 0 ? static_cast<float>(settings.windowWidth) /
                                                   static_cast<float>(settings.windowHeight)
                                             : 1.0f;
    camera = std::make_shared<MCamera>(framingCamera(lo, hi, aspect));
  }

  if (!loadPart(file, "the animations", [&] { loadAnimations(*this, model); }))
    animationClips.clear();
}
