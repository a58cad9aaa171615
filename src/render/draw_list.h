#pragma once
// Which primitives a pass draws, with which program variant, in which order. No GL: the
// benchmark and the CPU tests run it as it is.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

struct Mesh;
struct MeshPrimitive;
struct NodeInstances;
struct SceneNode;

struct DrawItem {
  const Mesh* mesh = nullptr;
  const MeshPrimitive* primitive = nullptr;  // null: the mesh's whole index list, default material
  const glm::mat4* model = nullptr;          // the node's model matrix (the mesh's own for the pool)
  const SceneNode* node = nullptr;           // the node that shows it; null for the pool
  std::uint64_t features = 0;                // program variant (scene/material.h)
  float distance = 0.0f;  // squared, eye to the primitive's centre; set by sortBackToFront
  // The node's EXT_mesh_gpu_instancing copies: one instanced draw shows them all. Null: drawn once.
  const NodeInstances* instances = nullptr;
};

enum class DrawSet {
  Opaque,      // non-refractive nodes, opaque and masked primitives
  Blended,     // non-refractive nodes, blended primitives
  Refractive,  // refractive nodes, every primitive; variants carry the alpha cut only
  Occluders,   // every node, opaque and masked primitives (shadow and occlusion geometry);
               // variants carry the alpha cut only
  StaticOccluders,  // the Occluders of the nodes that no animation moves (SceneNode::moves)
  MovingOccluders,  // the other Occluders: those of the nodes an animation moves
  Transmissive,     // non-refractive nodes, triangles whose material transmits light
                    // (isTransmissive): neither opaque, blended nor occluders
};

// Appends the draws of `set` in this subtree, a node before its children.
void collectDraws(const SceneNode& node, DrawSet set, std::vector<DrawItem>& out);
void collectDraws(const std::vector<SceneNode>& roots, DrawSet set, std::vector<DrawItem>& out);
// The draws of one mesh placed by `node`, or by the mesh's own matrix without one (the pool).
void collectMeshDraws(const Mesh& mesh, DrawSet set, std::vector<DrawItem>& out,
                      const SceneNode* node = nullptr);

// The lit programs' variant bit of a draw that no spot or sun light reaches ("#define
// NO_PROJECTED_LIGHTS"): every spot's cone misses its box and the scene has no sun, so the
// projected lights' code is left out of its program.
constexpr std::uint64_t kNoProjectedLightsFeature = 1ull << 17;

// Groups draws by program variant (stable), so each variant is set up once per pass.
void sortByVariant(std::vector<DrawItem>& items);
// Where the draw's primitive is now, in world space: its centre moved by the mesh's model
// matrix (for copies, the middle of the centres of all copies), or the middle of a skinned or
// morphing mesh's deformed box.
glm::vec3 drawCentre(const DrawItem& item);
// Far to near from `eye`, by each primitive's centre in world space (stable for equal distances).
void sortBackToFront(std::vector<DrawItem>& items, const glm::vec3& eye);

// Near to far from `eye` by each primitive's centre, so that the depth test rejects what a nearer
// draw already hides before it is shaded. (By the nearest point of each box instead, a wide
// ground would come first: more overdraw in the demo.) A mesh whose primitives have different
// materials goes as one, at its nearest primitive's distance, keeping their order; one whose
// primitives share a material goes primitive by primitive.
void sortFrontToBack(std::vector<DrawItem>& items, const glm::vec3& eye);
