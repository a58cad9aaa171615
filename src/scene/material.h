#pragma once
// The glTF metallic-roughness material of one primitive, as a plain record: read from the file
// without GL (material_import.h) and bound in one place by the renderer (render/material_gpu.h).

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

enum class AlphaMode : int { Opaque = 0, Mask = 1, Blend = 2 };

// One texture reference of a material. The sampler (wrap and filters) belongs to the texture
// itself and is set on its GL object when the texture is loaded.
struct TextureSlot {
  int texture = -1;  // index into Scene::textures (= glTF texture index); -1: no texture
  int texCoord = 0;  // which texture-coordinate set, 0 or 1 (KHR_texture_transform may override)
  // KHR_texture_transform: uv' = T(offset) x R(rotation) x S(scale) x uv, as a 3 x 3 matrix whose
  // last row is (0, 0, 1); identity when the file gives no transform.
  glm::mat3 transform{1.0f};
  bool transformed = false;
  float scale = 1.0f;  // normalTexture.scale or occlusionTexture.strength; 1 for the others

  bool present() const { return texture >= 0; }
};

// The wrap modes and filters of one texture, as GL enum values (glTF uses GL's own codes).
// Without a sampler, or with filters left out: repeat, trilinear minification, linear
// magnification.
struct TextureSampler {
  int wrapS = 10497;     // GL_REPEAT
  int wrapT = 10497;
  int minFilter = 9987;  // GL_LINEAR_MIPMAP_LINEAR
  int magFilter = 9729;  // GL_LINEAR
  // True when the minifying filter reads mipmaps, so only then are they generated.
  bool usesMipmaps() const { return minFilter >= 9984 && minFilter <= 9987; }
};

// Defaults are those of the glTF default material: white, fully metallic and rough, opaque,
// single-sided, no emission.
struct Material {
  std::string name;
  glm::vec4 baseColorFactor{1.0f};
  float metallicFactor = 1.0f;
  float roughnessFactor = 1.0f;
  glm::vec3 emissiveFactor{0.0f};
  float emissiveStrength = 1.0f;  // KHR_materials_emissive_strength
  TextureSlot baseColor;          // sRGB
  TextureSlot metallicRoughness;  // B metal, G roughness
  TextureSlot normal;             // tangent space, scale in `scale`
  TextureSlot occlusion;          // R, strength in `scale`
  TextureSlot emissive;           // sRGB
  AlphaMode alphaMode = AlphaMode::Opaque;
  float alphaCutoff = 0.5f;
  bool doubleSided = false;
  bool unlit = false;  // KHR_materials_unlit
};

// The shader features a draw needs; each bit becomes one "#define" line of the program variant,
// so a material pays only for what it uses (software rasterisers run every instruction of a
// shader, branches included). Bits 16 and up are left to passes that add their own variants.
namespace feature {
constexpr std::uint32_t baseColorMap = 1u << 0;
constexpr std::uint32_t metallicRoughnessMap = 1u << 1;
constexpr std::uint32_t occlusionMap = 1u << 2;
constexpr std::uint32_t normalMap = 1u << 3;
constexpr std::uint32_t emissiveMap = 1u << 4;
constexpr std::uint32_t vertexColor = 1u << 5;
constexpr std::uint32_t vertexTangent = 1u << 6;
constexpr std::uint32_t texCoord1 = 1u << 7;
constexpr std::uint32_t textureTransform = 1u << 8;
constexpr std::uint32_t alphaMask = 1u << 9;
constexpr std::uint32_t alphaBlend = 1u << 10;
constexpr std::uint32_t unlit = 1u << 11;
constexpr int count = 12;
}  // namespace feature

// The "#define" names of the feature bits, in bit order ("BASE_COLOR_MAP", ...).
const char* featureDefineName(int bit);

// The features a primitive with this material needs. `hasColors` and `hasTangents` say whether
// the primitive has COLOR_0 and TANGENT data.
std::uint32_t materialFeatures(const Material& material, bool hasColors, bool hasTangents);

// The part of `features` that geometry-only programs (shadows, occlusion geometry, glass) need:
// for an alpha-masked material what its base-colour alpha depends on, else nothing.
std::uint32_t maskFeatures(std::uint32_t features);
