#pragma once
// EXT_mesh_gpu_instancing: a node that shows its mesh many times, each copy placed by its own
// translation, rotation and scale inside the node. Read here without GL; the matrices reach the
// GPU through NodeInstances::buffer (render/mesh_gpu.cpp) and every pass draws all copies of a
// primitive with one instanced draw.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "render/gl_object.h"
#include "scene/deform.h"

namespace tinygltf {
class Model;
class Node;
}  // namespace tinygltf

// More copies than this on one node are refused (the node is drawn once): 4 Mi copies are
// 256 MiB of matrices.
constexpr std::size_t kMaxInstances = std::size_t{1} << 22;

struct NodeInstances {
  // T x R x S of each copy, in the node's space: world = node's model matrix x matrix. The copies
  // that mirror (negative determinant) come last, from `mirroredFrom` on, so that a draw can
  // turn the winding round for them alone.
  std::vector<glm::mat4> matrices;
  std::uint32_t mirroredFrom = 0;
  // Node-space box of the copies' translations (where each copy's origin lies).
  Box translations;
  // The matrices on the GPU, one mat4 per copy; 0 until uploaded (uploadInstances).
  GlBuffer buffer;

  std::uint32_t count() const { return static_cast<std::uint32_t>(matrices.size()); }
};

// The copies node `nodeName` asks for through EXT_mesh_gpu_instancing, or null when it asks for
// none. Attributes that cannot be used (missing or unreadable accessors, a wrong type, counts that
// disagree) print one WARNING naming the node and give null: the node is drawn once. Copies whose
// values are not finite are left out with one WARNING.
std::shared_ptr<NodeInstances> importInstances(const tinygltf::Model& model,
                                               const tinygltf::Node& gltfNode,
                                               const std::string& nodeName);

// The node-space box round `local` (a box in the mesh's space) placed by every copy: exact, the
// union of each copy's box round its moved corners. Empty for an empty `local` or no copies.
Box instancedBox(const NodeInstances& instances, const Box& local);

// Where a node-space point `p` is on average over the copies: the middle of the box of p placed by
// every copy (blended draws sort by it).
glm::vec3 instancedCentre(const NodeInstances& instances, const glm::vec3& p);

// Creates instances.buffer and fills it with the matrices (needs a current GL context).
void uploadInstances(NodeInstances& instances);
