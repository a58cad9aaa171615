/*
 * Checks the file's skins, ties them to meshes, and recomputes joint matrices, morphed vertices
 * and bounding boxes as nodes move or weights change. importSkins needs the finished node tree,
 * because joints may lie under any root; bindSkins then sets the mesh's own skin index, which the
 * later steps go by. On each update the world matrices are gathered by glTF node index, turned
 * into joint matrices, and then read by the walk that blends morph targets and refreshes the
 * boxes. World matrices must therefore be current before updateDeformations runs.
 */
#include "scene/skin.h"

#include <algorithm>
#include <optional>

#include <tiny_gltf.h>

#include "scene/deform.h"
#include "scene/gltf_read.h"
#include "scene/mesh_import.h"
#include "scene/scene.h"

namespace {

std::string skinLabel(const Skin& skin) { return "skin \"" + skin.name + "\""; }

// Writes the blended attributes into the vertex list; the normals come out unit length again.
void blendMorphs(Mesh& mesh, MeshDeform& d) {
  // Positions are written first, then blended normals, and flat ranges last, so that face normals
  // are computed from the morphed positions and overwrite the blended ones.
  const MorphTargets& m = d.morph;
  std::size_t n = std::min(mesh.vertexList.size(), m.vertexCount);
  std::vector<std::size_t> active = activeTargets(d.weights);
  std::vector<glm::vec3> blended;
  blendAttribute(d.basePositions, m.positionDeltas, m.vertexCount, d.weights, active, blended);
  for (std::size_t v = 0; v < n && v < blended.size(); ++v) mesh.vertexList[v].position = blended[v];
  if (!m.normalDeltas.empty()) {
    blendAttribute(d.baseNormals, m.normalDeltas, m.vertexCount, d.weights, active, blended);
    for (std::size_t v = 0; v < n && v < blended.size(); ++v) {
      float length = glm::length(blended[v]);
      // Deltas can cancel a normal to zero length; dividing would give NaN, so the vertex keeps
      // the normal it already had.
      if (length > 0.0f) mesh.vertexList[v].normal = blended[v] / length;
    }
  }
  // Flat primitives take the normals of their morphed faces (glTF ignores their targets' normals).
  for (const VertexRange& r : d.flatRanges) setFaceNormals(mesh.vertexList, r.first, r.count);
  // Only xyz is blended and normalised. The w component is the handedness of the tangent frame, so
  // it is carried over from the base tangent unchanged.
  if (!m.tangentDeltas.empty() && d.baseTangents.size() == m.vertexCount &&
      mesh.extraList.size() == m.vertexCount) {
    std::vector<glm::vec3> xyz(d.baseTangents.size());
    for (std::size_t v = 0; v < xyz.size(); ++v) xyz[v] = glm::vec3(d.baseTangents[v]);
    blendAttribute(xyz, m.tangentDeltas, m.vertexCount, d.weights, active, blended);
    for (std::size_t v = 0; v < blended.size(); ++v) {
      float length = glm::length(blended[v]);
      if (length > 0.0f) mesh.extraList[v].tangent = glm::vec4(blended[v] / length, d.baseTangents[v].w);
    }
  }
  d.morphedBox = Box{};
  for (const MeshVertex& v : mesh.vertexList) d.morphedBox.grow(v.position);
  // Remembering the weights lets deformNode skip the blend until they differ again.
  d.blendedWeights = d.weights;
  d.verticesChanged = true;
}

// Blends when the weights changed, then refreshes the world box on every call, since joints or the
// node can move while the weights stay the same. Children are visited even when the node has no
// deforming mesh.
void deformNode(SceneNode& node, std::vector<Skin>& skins) {
  if (node.mesh && node.mesh->deform) {
    Mesh& mesh = *node.mesh;
    MeshDeform& d = *mesh.deform;
    bool skinned = d.skin >= 0 && static_cast<std::size_t>(d.skin) < skins.size();
    if (d.morphUsable && d.weights != d.blendedWeights) {
      blendMorphs(mesh, d);
      if (skinned) {
        // Joints act on the morphed shape, so the per-joint boxes that bindSkins made from the
        // base positions are rebuilt from the blended ones.
        std::vector<glm::vec3> positions(mesh.vertexList.size());
        for (std::size_t v = 0; v < positions.size(); ++v) positions[v] = mesh.vertexList[v].position;
        d.jointBoxes = jointBoxesOf(positions, d.skinVertices, skins[static_cast<std::size_t>(d.skin)].joints.size());
      }
    }
    if (skinned) {
      // The joint matrices already lead to world space. Leaving the node's own transform here
      // would apply a second placement on top of them.
      node.modelMatrix = glm::mat4(1.0f);
      d.worldBounds = skinnedBounds(d.jointBoxes, skins[static_cast<std::size_t>(d.skin)].jointMatrices);
    } else if (d.morphUsable) {
      // The blend sorting and the sun's shadow box follow the morphed shape where the node is.
      d.worldBounds = transformedBox(
          node.instances ? instancedBox(*node.instances, d.morphedBox) : d.morphedBox, node.modelMatrix);
    }
  }
  for (SceneNode& child : node.children) deformNode(child, skins);
}

// Stores pointers into the tree, not copies: they dangle once a node is moved or its child vector
// reallocates. The table grows on demand, so index 7 in an empty table makes eight entries, with 0
// to 6 null until their nodes are met.
void collect(const SceneNode& node, std::vector<const glm::mat4*>& byIndex) {
  if (node.gltfIndex >= 0) {
    std::size_t i = static_cast<std::size_t>(node.gltfIndex);
    if (i >= byIndex.size()) byIndex.resize(i + 1, nullptr);
    byIndex[i] = &node.worldMatrix;
  }
  for (const SceneNode& child : node.children) collect(child, byIndex);
}

}  // namespace

// Returns one entry per file skin in file order, unusable ones included, so that a node's skin
// number indexes the result directly.
std::vector<Skin> importSkins(const tinygltf::Model& model, const std::vector<bool>& inScene) {
  std::vector<Skin> skins;
  for (std::size_t i = 0; i < model.skins.size(); ++i) {
    const tinygltf::Skin& source = model.skins[i];
    Skin skin;
    skin.name = source.name.empty() ? std::to_string(i) : source.name;
    skin.joints = source.joints;
    // Identity stands for a skin without inverse bind matrices, as glTF defines it.
    skin.inverseBindMatrices.assign(skin.joints.size(), glm::mat4(1.0f));
    skin.jointMatrices.assign(skin.joints.size(), glm::mat4(1.0f));
    skin.usable = true;
    auto fail = [&](const std::string& why) {
      printWarning(skinLabel(skin) + " " + why + "; its meshes are drawn without it");
      skin.usable = false;
    };
    if (skin.joints.empty()) fail("has no joints");
    // Joint numbers in the vertices are 16-bit.
    if (skin.joints.size() > 65536) fail("has more joints than 65536");
    for (int j : skin.joints) {
      // Stops at the first bad joint, so a skin gets one warning here, and none if a check above
      // already failed it.
      if (!skin.usable) break;
      if (j < 0 || static_cast<std::size_t>(j) >= inScene.size() || !inScene[static_cast<std::size_t>(j)])
        fail("names the joint node " + std::to_string(j) + ", which is not in the scene");
    }
    if (skin.usable && source.inverseBindMatrices >= 0) {
      std::optional<AccessorView> view =
          viewAccessor(model, source.inverseBindMatrices, skinLabel(skin) + " inverseBindMatrices");
      if (!view) {
        fail("has inverse bind matrices that cannot be read");
      } else if (view->components != 16 || view->componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        fail("has inverse bind matrices that are not float 4 x 4 matrices");
      } else if (view->count < skin.joints.size()) {
        fail("has " + std::to_string(view->count) + " inverse bind matrices for " +
             std::to_string(skin.joints.size()) + " joints");
      } else {
        // The accessor is column-major like glm: component 13 goes to column 3, row 1, the y
        // translation. Matrices beyond the joint count are ignored.
        for (std::size_t j = 0; j < skin.joints.size(); ++j)
          for (int c = 0; c < 16; ++c)
            skin.inverseBindMatrices[j][c / 4][c % 4] = readComponent(*view, j, c);
      }
    }
    skins.push_back(std::move(skin));
  }
  return skins;
}

// Sets the mesh's skin index only after every check has passed; on a failure the node's own skin
// number stays, but the mesh is not skinned.
void bindSkins(SceneNode& node, const std::vector<Skin>& skins) {
  if (node.mesh && node.skin >= 0) {
    MeshDeform* d = node.mesh->deform.get();
    std::string mesh = "node \"" + node.name + "\"";
    if (static_cast<std::size_t>(node.skin) >= skins.size()) {
      printWarning(mesh + " names the missing skin " + std::to_string(node.skin) +
                   "; drawn without it");
    } else if (!skins[static_cast<std::size_t>(node.skin)].usable) {
      // The skin's own warning has said why.
    } else if (d != nullptr && d->skinReported) {
      // The mesh's own warning has said why.
    } else if (d == nullptr || d->skinVertices.empty()) {
      printWarning(mesh + " has a skin but its mesh has no usable joints and weights; drawn "
                   "without the skin");
    } else {
      const Skin& skin = skins[static_cast<std::size_t>(node.skin)];
      std::size_t count = skin.joints.size();
      std::size_t worst = 0;
      for (const SkinVertex& s : d->skinVertices)
        for (int k = 0; k < 4; ++k) {
          // Joint numbers with zero weight have no influence, so stray values in unused slots do
          // not reject the mesh.
          if (s.weights0[k] != 0.0f) worst = std::max<std::size_t>(worst, s.joints0[k]);
          if (s.weights1[k] != 0.0f) worst = std::max<std::size_t>(worst, s.joints1[k]);
        }
      // With 20 joints, 19 is the highest number accepted. If all weights are zero, worst stays 0,
      // which fits because a usable skin has at least one joint.
      if (worst >= count) {
        printWarning("mesh \"" + d->meshName + "\" names joint " + std::to_string(worst) +
                     " past the " + std::to_string(count) + " joints of " + skinLabel(skin) +
                     "; drawn without the skin");
      } else {
        d->skin = node.skin;
        d->jointBoxes = jointBoxesOf(d->basePositions, d->skinVertices, count);
      }
    }
  }
  for (SceneNode& child : node.children) bindSkins(child, skins);
}

void collectWorldMatrices(const std::vector<SceneNode>& roots,
                          std::vector<const glm::mat4*>& byIndex) {
  // Clears entries left from an earlier call, so a node no longer in the tree reads as null and
  // not as a stale pointer.
  std::fill(byIndex.begin(), byIndex.end(), nullptr);
  for (const SceneNode& root : roots) collect(root, byIndex);
}

void updateJointMatrices(Skin& skin, const std::vector<const glm::mat4*>& worldByIndex) {
  std::size_t n = std::min(skin.joints.size(), skin.inverseBindMatrices.size());
  skin.jointMatrices.resize(skin.joints.size(), glm::mat4(1.0f));
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t node = static_cast<std::size_t>(skin.joints[j]);
    const glm::mat4* world = node < worldByIndex.size() ? worldByIndex[node] : nullptr;
    // The inverse bind matrix takes a vertex from bind space to joint space, and the joint's world
    // matrix places it. A joint not found keeps its previous matrix, as happens for one under a
    // root that buildScene took out as water or pool.
    if (world != nullptr) skin.jointMatrices[j] = *world * skin.inverseBindMatrices[j];
  }
}

// Joint matrices come first because deformNode derives the skinned boxes from them. Without skins
// the walk still runs for morphing meshes.
void updateDeformations(std::vector<SceneNode>& roots, std::vector<Skin>& skins) {
  if (!skins.empty()) {
    std::vector<const glm::mat4*> worlds;
    collectWorldMatrices(roots, worlds);
    for (Skin& skin : skins)
      if (skin.usable) updateJointMatrices(skin, worlds);
  }
  for (SceneNode& root : roots) deformNode(root, skins);
}

// False for a mesh that only morphs: growBounds then uses its vertices, which already hold the
// blended positions.
bool growBySkinnedBox(const SceneNode& node, glm::vec3& lo, glm::vec3& hi) {
  if (!node.mesh || !node.mesh->deform || node.mesh->deform->skin < 0) return false;
  return growByDeformedBox(node, lo, hi);
}

bool growByDeformedBox(const SceneNode& node, glm::vec3& lo, glm::vec3& hi) {
  const MeshDeform* d = node.mesh ? node.mesh->deform.get() : nullptr;
  if (d == nullptr || (d->skin < 0 && !d->morphUsable)) return false;
  const Box& box = node.mesh->deform->worldBounds;
  if (!box.empty()) {
    lo = glm::min(lo, box.lo);
    hi = glm::max(hi, box.hi);
  }
  // True even for an empty box: the node is dealt with, and a caller such as growBounds must not
  // fall back to bind-space vertices.
  return true;
}

namespace {

void growByDeformedBoxes(const SceneNode& node, glm::vec3& lo, glm::vec3& hi) {
  growByDeformedBox(node, lo, hi);
  for (const SceneNode& child : node.children) growByDeformedBoxes(child, lo, hi);
}

}  // namespace

void updateDeformations(Scene& scene) {
  updateDeformations(scene.nodes, scene.skins);
  // The scene's box (the sun's shadow map covers it) only grows with a skinned or morphing mesh's
  // reach: a safe enlargement that never cuts off what moves.
  for (const SceneNode& root : scene.nodes) growByDeformedBoxes(root, scene.boundsMin, scene.boundsMax);
}
