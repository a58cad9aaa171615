#pragma once
// Texture and mesh import from a parsed glTF model.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/mesh.h"

namespace tinygltf {
class Model;
struct Mesh;
struct Primitive;
}  // namespace tinygltf
struct Scene;

// The sampler name of every glTF texture, in texture order: "albedoMap" when a material uses it
// as base colour, else "normalMap", "metallicRoughnessMap", "aoMap" in that order of precedence,
// else empty. A packed occlusion-roughness-metal texture therefore gets "metallicRoughnessMap".
std::vector<std::string> textureSamplerNames(const tinygltf::Model& model);

// The pixels to upload for glTF texture `texture`: its decoded image, or (with a warning) a 1 x 1
// placeholder that is neutral for `samplerName` when the image is missing or unusable.
TextureImage textureImageOf(const tinygltf::Model& model, int texture,
                            const std::string& samplerName);

// Appends one SceneTexture per glTF texture to `scene.textures`, so that entry i is glTF texture
// i. Needs a current GL context.
void loadTextures(Scene& scene, const tinygltf::Model& model);

// What one mesh may hold at most: primitives past either limit are skipped with a warning. A file
// may name one accessor from any number of primitives, so its own size bounds neither.
constexpr std::size_t kMaxMeshVertices = std::size_t{1} << 24;
constexpr std::size_t kMaxMeshIndices = std::size_t{1} << 26;

// Flat shading, which glTF asks for where a primitive has no normals: every triangle of the
// corner list (three indices into `vertices` / `extras` per triangle) gets three vertices of its
// own, whose normal is the triangle's (counter-clockwise front). `extras` may be empty.
void unindexFlat(const std::vector<std::uint32_t>& corners, std::vector<MeshVertex>& vertices,
                 std::vector<MeshVertexExtra>& extras);
// Sets the normals of the `count` vertices from `first` on (whole triangles, three vertices each)
// to their triangle's face normal.
void setFaceNormals(std::vector<MeshVertex>& vertices, std::size_t first, std::size_t count);

// Merges all primitives of `mesh` into one triangle list, with the textures of their materials as
// references and presence flags. Reads only: the returned Mesh has no GPU objects yet; the scene
// build uploads every imported mesh before anything copies it. `materials`, when given, holds
// each glTF material once read (one slot per material), so that a bad value in a material that
// many primitives use is warned about once.
// `variant`, when not -1, is a KHR_materials_variants variant of the file: a primitive that maps
// it to a material is drawn with that material.
Mesh importMesh(const tinygltf::Model& model, const tinygltf::Mesh& mesh,
                std::vector<std::optional<Material>>* materials = nullptr, int variant = -1);

// The material primitive `primitive` is drawn with under `variant` (-1: none): the material of the
// first of its KHR_materials_variants mappings that lists the variant, else its own. A mapping
// that names a variant or material the file lacks, or is malformed, gets one WARNING naming
// `where` and is passed over.
int variantMaterial(const tinygltf::Model& model, const tinygltf::Primitive& primitive, int variant,
                    const std::string& where);
