#pragma once
// Skins and the per-frame deformation step: joint matrices from the animated node tree, morph
// blends on the processor and the deformed meshes' bounds. No GL here: the upload of what this
// computes is render/deform_gpu.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "render/gl_object.h"

namespace tinygltf {
class Model;
}
struct Scene;
struct SceneNode;

struct Skin {
  std::string name;
  std::vector<int> joints;  // glTF node indices
  std::vector<glm::mat4> inverseBindMatrices;
  // joint world x inverse bind matrix, recomputed every frame. A skinned mesh is drawn with an
  // identity model matrix: glTF ignores the transform of the node that holds it.
  std::vector<glm::mat4> jointMatrices;
  bool usable = false;
  GlBuffer bufferId;  // the joint matrices as a texture buffer, four RGBA32F texels each
  GlTexture textureId;
};

// Every skin of the file. A skin whose inverse bind matrices cannot be read or are fewer than its
// joints, or whose joints are not all in the scene (`inScene`, indexed by glTF node), is kept but
// not usable, with one warning naming it. Without inverseBindMatrices every one is the identity.
std::vector<Skin> importSkins(const tinygltf::Model& model, const std::vector<bool>& inScene);

// Checks the mesh of every node in the subtree that names a skin (`SceneNode::skin`) against it:
// a usable skin, joints and weights in the mesh, no joint number past the skin's joint list.
// Meshes that pass are drawn skinned; the others rigid, with one warning each.
void bindSkins(SceneNode& node, const std::vector<Skin>& skins);

// The world matrix of every node in the tree by glTF index (null where there is no such node).
void collectWorldMatrices(const std::vector<SceneNode>& roots,
                          std::vector<const glm::mat4*>& byIndex);

// jointMatrices = world of each joint x its inverse bind matrix.
void updateJointMatrices(Skin& skin, const std::vector<const glm::mat4*>& worldByIndex);

// After the animation update: joint matrices of every usable skin, morph blends of the meshes
// whose weights changed, and every deforming mesh's world bounds.
void updateDeformations(Scene& scene);
void updateDeformations(std::vector<SceneNode>& roots, std::vector<Skin>& skins);

// For a node with a skinned mesh (its vertices lie in bind space): grows [lo, hi] by the mesh's
// deformed world box and returns true. False, and nothing grown, for any other node.
bool growBySkinnedBox(const SceneNode& node, glm::vec3& lo, glm::vec3& hi);
// The same for a skinned or a morphing mesh (its world box as last deformed).
bool growByDeformedBox(const SceneNode& node, glm::vec3& lo, glm::vec3& hi);
