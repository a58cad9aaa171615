#pragma once
// What makes a mesh change shape while the demo plays: joint influences for skinning and morph
// targets. Plain records read from the file without GL; the GL names are filled in by the upload.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "scene/box.h"

// The joints and weights of one vertex: up to eight influences (JOINTS_0 / WEIGHTS_0 and
// JOINTS_1 / WEIGHTS_1). Joint numbers index the skin's joint list. 48 bytes, the layout of the
// skinning vertex buffer.
struct SkinVertex {
  glm::u16vec4 joints0{0};
  glm::u16vec4 joints1{0};
  glm::vec4 weights0{0.0f};
  glm::vec4 weights1{0.0f};
};
static_assert(sizeof(SkinVertex) == 48, "SkinVertex must stay tightly packed");

// The morph targets of one mesh, all primitives merged in the order of the mesh's vertex list.
// Displacement of target t at vertex v: deltas[t * vertexCount + v]; a list is empty when no
// target of the mesh moves that attribute.
struct MorphTargets {
  std::size_t targetCount = 0;
  std::size_t vertexCount = 0;
  std::vector<glm::vec3> positionDeltas;
  std::vector<glm::vec3> normalDeltas;
  std::vector<glm::vec3> tangentDeltas;  // xyz only: the handedness never morphs
  std::vector<float> defaultWeights;     // the mesh's weights, 0 where the file gives none
};

// Vertices [first, first + count) of a mesh's vertex list.
struct VertexRange {
  std::size_t first = 0;
  std::size_t count = 0;
};

// Everything a deforming mesh needs beyond its vertex list. Shared by copies of the mesh.
struct MeshDeform {
  std::string meshName;

  // Skinning. `skinVertices` has one entry per vertex when the primitives carry joints and
  // weights; `skin` indexes Scene::skins once the node's skin is checked against them, and stays
  // -1 (drawn rigid) otherwise.
  std::vector<SkinVertex> skinVertices;
  int skin = -1;
  bool skinReported = false;    // a fault in the joints or weights has been warned about
  std::vector<Box> jointBoxes;  // mesh-space box of the vertices each joint moves

  // Morphing on the processor: `basePositions` / `baseNormals` / `baseTangents` are the
  // undisplaced attributes, `weights` the current ones (node, then animation), `blendedWeights`
  // the weights the vertex list holds now.
  MorphTargets morph;
  bool morphUsable = false;
  std::vector<glm::vec3> basePositions;
  std::vector<glm::vec3> baseNormals;
  std::vector<glm::vec4> baseTangents;
  std::vector<float> weights;
  std::vector<float> blendedWeights;
  bool verticesChanged = false;  // the vertex list needs uploading again
  // Primitives without normals, drawn flat (three vertices per triangle): their normals follow
  // the morphed faces.
  std::vector<VertexRange> flatRanges;

  // What the uses of the mesh's bounds see: the deformed mesh in world space.
  Box worldBounds;
  Box morphedBox;  // mesh space, the blended vertices (a morphing mesh only)

  // The skinVertices are in the mesh's vertex array (MeshBuffers::skinAttributes).
  bool skinBound = false;
  unsigned int jointTextureId = 0;  // the skin's joint matrices; the skin owns the texture
};

// The program variant bit of a mesh drawn through its skin ("#define SKINNED"), among the pass
// bits (16 to 31) between the material's own and its layers'.
constexpr std::uint64_t kSkinnedFeature = 1ull << 16;

// kSkinnedFeature for a mesh whose skin is bound and uploaded, else 0.
inline std::uint64_t deformFeatures(const MeshDeform* deform) {
  return deform != nullptr && deform->skin >= 0 && deform->skinBound ? kSkinnedFeature : 0u;
}

// At most this many targets take part in one blend: the ones with the largest weights.
constexpr std::size_t kMaxActiveTargets = 8;

// Indices of the targets to blend: those with a non-zero weight, the kMaxActiveTargets largest
// by magnitude when there are more (on equal weights the lower index), in ascending order.
std::vector<std::size_t> activeTargets(const std::vector<float>& weights);

// base + sum over the active targets of weight x displacement, for one attribute list.
void blendAttribute(const std::vector<glm::vec3>& base, const std::vector<glm::vec3>& deltas,
                    std::size_t vertexCount, const std::vector<float>& weights,
                    const std::vector<std::size_t>& active, std::vector<glm::vec3>& out);

// The mesh-space box of the vertices that each joint moves (any non-zero weight), for
// `jointCount` joints; joints that move nothing get an empty box.
std::vector<Box> jointBoxesOf(const std::vector<glm::vec3>& positions,
                              const std::vector<SkinVertex>& skin, std::size_t jointCount);

// A box that holds every skinned vertex: each one is a weighted mean of its joints' images, so it
// lies in the union of the joint boxes moved by their joint matrices.
Box skinnedBounds(const std::vector<Box>& jointBoxes, const std::vector<glm::mat4>& jointMatrices);

// The skinning vertex stage's sum on the processor: (sum of weight x joint matrix) x p.
glm::vec3 skinPoint(const SkinVertex& influences, const std::vector<glm::mat4>& jointMatrices,
                    const glm::vec3& p);
