#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

// 32 bytes, tightly packed: the vertex layout every scene program reads
// (location 0 position, 1 normal, 2 texCoord).
struct MeshVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f};
  glm::vec2 texCoord{0.0f};
};
static_assert(sizeof(MeshVertex) == 32, "MeshVertex must stay tightly packed");

// One entry of the scene's texture list; entry i is glTF texture i.
struct SceneTexture {
  unsigned int glName = 0;
  std::string samplerName;  // "albedoMap", "normalMap", "metallicRoughnessMap", "aoMap" or empty
  std::string sourcePath;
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

// Creates a mipmapped, repeating 2D texture with internal format GL_RGBA from `image` and returns
// its name; the texture stays bound and the unpack alignment stays 1.
unsigned int uploadTexture(const TextureImage& image);

// A glTF mesh with all its primitives merged. A plain value: copies share the same GL objects.
struct Mesh {
  std::vector<MeshVertex> vertexList;
  std::vector<unsigned int> indexList;
  std::vector<unsigned int> textureRefs;  // indices into Scene::textures
  glm::vec4 pbrTextureFlags{0.0f};        // x base colour, y metallic-roughness, z occlusion, w normal
  glm::mat4 modelMatrix{1.0f};
  unsigned int vertexArrayId = 0;
  unsigned int vertexBufferId = 0;
  unsigned int indexBufferId = 0;

  Mesh() = default;
  // Stores the lists and uploads them at once (needs a current GL context).
  Mesh(std::vector<MeshVertex> vertices, std::vector<unsigned int> indices,
       std::vector<unsigned int> textureRefs);

  void uploadToGpu();
  // `program` is current; `textures` is the scene's texture list.
  void drawWithMaterial(unsigned int program, const std::vector<SceneTexture>& textures) const;
  void drawGeometryOnly(unsigned int program) const;
};

// upper-left 3x3 of transpose(inverse(model))
glm::mat3 normalMatrixOf(const glm::mat4& model);
