#pragma once
// Reading joint influences and morph targets from a glTF mesh's primitives, without GL. The mesh
// import calls appendPrimitiveDeform for every primitive whose vertices it keeps, in order, and
// finishDeform once at the end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/deform.h"
#include "scene/mesh.h"

namespace tinygltf {
class Model;
struct Mesh;
struct Primitive;
}  // namespace tinygltf

// At most this many displacements per attribute (targets x vertices) in one mesh; a mesh past it
// is drawn without its morph targets.
constexpr std::size_t kMaxMorphDisplacements = std::size_t{1} << 24;

// What the primitives gave so far; one vertex entry per vertex of the mesh's vertex list.
struct DeformImport {
  std::size_t vertexCount = 0;
  std::size_t primitiveCount = 0;
  std::vector<SkinVertex> skinVertices;
  bool anySkin = false;
  bool skinBroken = false;
  bool weightsRenormalised = false;
  MorphTargets morph;
  bool anyTargets = false;
  bool morphBroken = false;
  std::vector<VertexRange> flatRanges;
};

// The joints, weights and target displacements of `primitive`, whose `vertexCount` vertices were
// just appended to the mesh's vertex list. `where` names the primitive in warnings.
void appendPrimitiveDeform(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                           std::size_t vertexCount, const std::string& where, DeformImport& build);

// Lays the joints and target displacements of the primitive just appended (its `fileVertices`
// vertices last in every list) out for its flat, un-indexed vertices: vertex k takes what file
// vertex corners[k] had. Its range is recorded for the face normals of the morphed shape.
void unindexPrimitiveDeform(DeformImport& build, std::size_t fileVertices,
                            const std::vector<std::uint32_t>& corners);

// The deformation record of the mesh, or nothing for a rigid mesh; `vertices` and `extras` are
// the mesh's undisplaced vertex lists (`extras` empty when no primitive has tangents). A mesh whose joints or targets could not be read keeps the rest, with
// one warning naming the mesh.
std::shared_ptr<MeshDeform> finishDeform(const tinygltf::Mesh& mesh, DeformImport& build,
                                         const std::vector<MeshVertex>& vertices,
                                         const std::vector<MeshVertexExtra>& extras);

// The morph weights a node starts with: the node's own `weights` where it gives them, else the
// mesh's defaults. A list of the wrong length is warned about and padded or cut to the targets.
std::vector<float> startWeights(const std::vector<double>& nodeWeights, const MorphTargets& morph,
                                const std::string& nodeName);
