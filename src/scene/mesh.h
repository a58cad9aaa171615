#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "render/gl_object.h"
#include "scene/box.h"
#include "scene/material.h"

// 32 bytes, tightly packed: the vertex layout every scene program reads
// (location 0 position, 1 normal, 2 texCoord).
struct MeshVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f};
  glm::vec2 texCoord{0.0f};
};
static_assert(sizeof(MeshVertex) == 32, "MeshVertex must stay tightly packed");

// The optional attributes, in a second buffer that only meshes with any of them get: location 3
// COLOR_0 (white where a primitive has none), 4 TEXCOORD_1, 5 TANGENT (xyz, w = handedness).
struct MeshVertexExtra {
  glm::vec4 color{1.0f};
  glm::vec2 texCoord1{0.0f};
  glm::vec4 tangent{1.0f, 0.0f, 0.0f, 1.0f};
};
static_assert(sizeof(MeshVertexExtra) == 40, "MeshVertexExtra must stay tightly packed");

// The GL primitive a range is drawn as; the values are the GL enums.
enum class PrimitiveShape : std::uint32_t { Points = 0x0000, Lines = 0x0001, Triangles = 0x0004 };

// One glTF primitive: a range of the mesh's shared index list, drawn with its own material.
struct MeshPrimitive {
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
  // What the range holds: triangles, or (glTF modes 0 to 3) points or line segments, drawn as
  // GL_POINTS / GL_LINES. Points and lines have no surface: they cast no shadow and are not in the
  // occlusion or glass passes.
  PrimitiveShape shape = PrimitiveShape::Triangles;
  Material material;
  int materialIndex = -1;  // the file's material it was read from; -1 the default material
  bool hasColors = false;
  bool hasTangents = false;
  glm::vec3 centre{0.0f};  // middle of its bounding box, model space: blended draws sort by it
  // The box round its vertices, model space: the views cull by it. Empty (never culled) for a
  // range built by hand.
  Box bounds;
};

// One entry of the scene's texture list; entry i is glTF texture i.
struct SceneTexture {
  GlTexture glName;  // as the data slots read it (normal, metallic-roughness, occlusion)
  std::string samplerName;  // "albedoMap", "normalMap", "metallicRoughnessMap", "aoMap" or empty
  std::string sourcePath;
  // As the colour slots read it (base colour, emissive): decoded from sRGB by the sampler, when a
  // texture serves both kinds of slot. 0: glName serves every slot that reads the texture.
  GlTexture colorName;
};

// Decoded pixels of one texture, ready for upload; `pixels` holds width x height x components
// channels of bitsPerChannel / 8 bytes each.
struct TextureImage {
  int width = 1;
  int height = 1;
  int components = 4;      // 1 uploads as GL_RED, 2 GL_RG, 3 GL_RGB, anything else GL_RGBA
  int bitsPerChannel = 8;  // 16 uploads as unsigned short
  const unsigned char* pixels = nullptr;
};

// Creates a 2D texture from `image` with the wrap modes and filters of `sampler` (mipmaps only
// when its minifying filter reads them) and returns its name; the texture stays bound and the
// unpack alignment stays 1. A colour texture (`srgb`) holds its texels so that the sampler decodes
// them to linear light before it filters and the mipmaps average linear light: 8 bits in an sRGB
// format (a grey image widened to RGB), 16 bits decoded on upload into 16-bit linear texels.
unsigned int uploadTexture(const TextureImage& image, const TextureSampler& sampler = {},
                           bool srgb = false);

struct MeshDeform;
struct NodeInstances;

// Locations 8 to 11 of every scene program hold the instance matrix (assets/shader/
// instancing.glsl); instanced draws feed them from vertex-buffer binding 8, one matrix per copy.
constexpr unsigned int kInstanceLocation = 8;
constexpr unsigned int kInstanceBinding = 8;

// Sets the instance matrix that draws without copies read (the constant attribute value) to the
// identity. Instanced draws restore it after themselves; a pass sets it once before its draws.
void useNoInstances();

// The GL objects of an uploaded mesh. Copies of a mesh share them; the last copy frees them.
struct MeshBuffers {
  GlVertexArray vertexArray;
  GlBuffer vertices;
  GlBuffer indices;
  GlBuffer extras;          // the MeshVertexExtra list, when the mesh has one
  GlBuffer skinAttributes;  // joints and weights of a skinned mesh (render/deform_gpu)
};

// A glTF mesh: the vertices and indices of all its primitives in one pair of buffers, and one
// draw range with its own material per primitive. A plain value: copies share the same GL objects,
// which the last copy frees.
// Scene nodes hold it through a shared pointer and draw it with their own model matrix; the one
// here places meshes kept outside the node tree (the pool, the water).
struct Mesh {
  std::vector<MeshVertex> vertexList;
  std::vector<MeshVertexExtra> extraList;  // empty, or one per vertex
  std::vector<unsigned int> indexList;
  std::vector<MeshPrimitive> primitives;  // a mesh built without any draws its whole index list
  std::vector<unsigned int> textureRefs;  // indices into Scene::textures
  glm::vec4 pbrTextureFlags{0.0f};        // x base colour, y metallic-roughness, z occlusion, w normal
  glm::mat4 modelMatrix{1.0f};
  std::shared_ptr<MeshBuffers> gpu;  // empty until uploaded
  // Joint influences and morph targets (scene/deform.h); empty for a rigid mesh.
  std::shared_ptr<MeshDeform> deform;

  Mesh() = default;
  // Stores the lists and uploads them at once (needs a current GL context).
  Mesh(std::vector<MeshVertex> vertices, std::vector<unsigned int> indices,
       std::vector<unsigned int> textureRefs);

  void uploadToGpu();
  // `program` is current; `textures` is the scene's texture list. Every primitive is drawn
  // with its material's values and textures through this one program, whatever its variant.
  void drawWithMaterial(unsigned int program, const std::vector<SceneTexture>& textures) const;
  void drawWithMaterial(unsigned int program, const std::vector<SceneTexture>& textures,
                        const glm::mat4& model) const;
  void drawGeometryOnly(unsigned int program) const;
  void drawGeometryOnly(unsigned int program, const glm::mat4& model) const;
  // `count` indices from `firstIndex` on, with the vertex array bound just for it.
  void drawRange(std::uint32_t firstIndex, std::uint32_t count,
                 PrimitiveShape shape = PrimitiveShape::Triangles) const;
  // The same range once per copy from `firstInstance` on (`instanceCount` of them), each placed
  // by its matrix in `instances`; the copies' array is on for this draw only.
  void drawInstances(std::uint32_t firstIndex, std::uint32_t count, PrimitiveShape shape,
                     const NodeInstances& instances, std::uint32_t firstInstance,
                     std::uint32_t instanceCount) const;
  // "modelMatrix" and "normalMatrix" of the current `program`, from `model` or the mesh's own.
  void sendTransform(unsigned int program) const;
  void sendTransform(unsigned int program, const glm::mat4& model) const;
};

// upper-left 3x3 of transpose(inverse(model))
glm::mat3 normalMatrixOf(const glm::mat4& model);
