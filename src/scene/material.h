#pragma once
// The glTF metallic-roughness material of one primitive, as a plain record: read from the file
// without GL (material_import.h) and bound in one place by the renderer (render/material_gpu.h).

#include <array>
#include <cstdint>
#include <limits>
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
// single-sided, no emission; the KHR_materials_* layers at the values that leave it as it is.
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

  // KHR_materials_ior: a dielectric reflects ((ior - 1) / (ior + 1))^2 head-on; 0 reflects
  // fully at every angle (the specular-glossiness conversion uses it).
  float ior = 1.5f;
  // KHR_materials_specular: the dielectric reflection's strength (also at grazing angles) and
  // its colour at normal incidence.
  float specularFactor = 1.0f;
  glm::vec3 specularColorFactor{1.0f};
  TextureSlot specular;       // A
  TextureSlot specularColor;  // RGB, sRGB
  // KHR_materials_pbrSpecularGlossiness, drawn as the dielectric of ior 0 whose specular colour
  // is the specular: the diffuse factor and texture sit in baseColorFactor and baseColor, the
  // specular factor in specularColorFactor, the specular-glossiness texture (RGB sRGB specular,
  // A glossiness) in metallicRoughness.
  bool specularGlossiness = false;
  float glossinessFactor = 1.0f;
  // KHR_materials_clearcoat: a second, colourless specular layer of ior 1.5 over the base.
  float clearcoatFactor = 0.0f;
  float clearcoatRoughnessFactor = 0.0f;
  TextureSlot clearcoat;           // R
  TextureSlot clearcoatRoughness;  // G
  TextureSlot clearcoatNormal;     // tangent space, scale in `scale`
  // KHR_materials_sheen
  glm::vec3 sheenColorFactor{0.0f};
  float sheenRoughnessFactor = 0.0f;
  TextureSlot sheenColor;      // RGB, sRGB
  TextureSlot sheenRoughness;  // A
  // KHR_materials_transmission
  float transmissionFactor = 0.0f;
  TextureSlot transmission;  // R
  // KHR_materials_volume: thickness in the mesh's own units; 0 is a thin wall.
  float thicknessFactor = 0.0f;
  TextureSlot thickness;  // G
  float attenuationDistance = std::numeric_limits<float>::infinity();
  glm::vec3 attenuationColor{1.0f};
  // KHR_materials_iridescence: a thin film of this ior and thickness (nanometres) on the base.
  float iridescenceFactor = 0.0f;
  TextureSlot iridescence;  // R
  float iridescenceIor = 1.3f;
  float iridescenceThicknessMinimum = 100.0f;
  float iridescenceThicknessMaximum = 400.0f;
  TextureSlot iridescenceThickness;  // G: from minimum (0) to maximum (1)
  // KHR_materials_anisotropy: the highlight stretched along the tangent turned by the rotation
  // (radians), or along the direction the texture gives.
  float anisotropyStrength = 0.0f;
  float anisotropyRotation = 0.0f;
  TextureSlot anisotropy;  // RG direction in tangent space, B strength
  // KHR_materials_dispersion: 20 / Abbe number; spreads the ior over the colour channels.
  float dispersion = 0.0f;
};

// The layer feature bits (feature::ior ... feature::dispersion) that change this material's
// picture; 0 for a material drawn as the metallic-roughness core alone.
std::uint64_t layerFeatures(const Material& material);

// Whether the primitive shows what lies behind it through KHR_materials_transmission: such
// primitives are drawn after the opaque scene, from its copy.
bool isTransmissive(const Material& material);

// The textures of the KHR_materials_* layers share a small pool of texture units, so a program
// with every layer stays within the 16 samplers a fragment shader may use. The two textures of
// one layer (clearcoat and its roughness, sheen colour and roughness, ...) share a unit when the
// file packs them into one image read the same way (colour or data; alpha alongside either); a
// material that needs more units than the pool has loses the textures past it (with a warning at
// import). Which unit each texture reads is part of the program variant (featureDefines), so the
// shaders pick their samplers at compile time.
enum class TextureRead { Color, Data, Alpha };
struct ExtensionTexture {
  const char* name;     // the texture's role as the file names it ("clearcoatTexture")
  const char* uniform;  // prefix of its uniforms ("clearcoat": clearcoatTexCoord, ...)
  TextureSlot Material::*slot;
  TextureRead read;
};
constexpr int kExtensionTextureCount = 12;
constexpr int kExtensionUnits = 5;
extern const ExtensionTexture extensionTextures[kExtensionTextureCount];
// The pool unit (0, 1, ...) each extension texture in use reads, -1 for those not in use
// (absent, or their layer changes nothing). Units past kExtensionUnits - 1 do not fit.
std::array<int, kExtensionTextureCount> extensionTextureUnits(const Material& material);
// The same from a program variant's feature bits (its layer textures and which of them share).
std::array<int, kExtensionTextureCount> extensionTextureUnits(std::uint64_t features);

// The shader features a draw needs; each bit becomes one "#define" line of the program variant,
// so a material pays only for what it uses (software rasterisers run every instruction of a
// shader, branches included). Bits 16 to 31 are left to passes that add their own variants; the
// KHR_materials_* layers take bits 32 and up, each only where it changes the picture.
namespace feature {
constexpr std::uint64_t baseColorMap = 1ull << 0;
constexpr std::uint64_t metallicRoughnessMap = 1ull << 1;
constexpr std::uint64_t occlusionMap = 1ull << 2;
constexpr std::uint64_t normalMap = 1ull << 3;
constexpr std::uint64_t emissiveMap = 1ull << 4;
constexpr std::uint64_t vertexColor = 1ull << 5;
constexpr std::uint64_t vertexTangent = 1ull << 6;
constexpr std::uint64_t texCoord1 = 1ull << 7;
constexpr std::uint64_t textureTransform = 1ull << 8;
constexpr std::uint64_t alphaMask = 1ull << 9;
constexpr std::uint64_t alphaBlend = 1ull << 10;
constexpr std::uint64_t unlit = 1ull << 11;
// Occlusion packed into the red channel of the metallic-roughness texture (read with the same
// coordinates): one lookup serves both.
constexpr std::uint64_t occlusionInMetallicRoughness = 1ull << 12;
constexpr int count = 13;
// The layers: an ior other than 1.5, the specular layer, specular-glossiness, ...
constexpr int firstLayerBit = 32;
constexpr std::uint64_t ior = 1ull << 32;
constexpr std::uint64_t specular = 1ull << 33;
constexpr std::uint64_t specularGlossiness = 1ull << 34;
constexpr std::uint64_t clearcoat = 1ull << 35;
constexpr std::uint64_t sheen = 1ull << 36;
constexpr std::uint64_t transmission = 1ull << 37;
constexpr std::uint64_t volume = 1ull << 38;
constexpr std::uint64_t iridescence = 1ull << 39;
constexpr std::uint64_t anisotropy = 1ull << 40;
constexpr std::uint64_t dispersion = 1ull << 41;
// ... one bit per layer texture read, in the order of extensionTextures ...
constexpr int firstLayerMapBit = 42;
constexpr std::uint64_t layerMap(int k) { return 1ull << (firstLayerMapBit + k); }
// ... and one per layer whose second texture reads the first one's unit (specular colour,
// clearcoat roughness, sheen roughness, thickness, iridescence thickness).
constexpr int firstLayerShareBit = firstLayerMapBit + kExtensionTextureCount;
constexpr int layerPairs = 5;
constexpr std::uint64_t layerShare(int pair) { return 1ull << (firstLayerShareBit + pair); }
constexpr int layerBitEnd = firstLayerShareBit + layerPairs;
constexpr std::uint64_t layers = ((1ull << (layerBitEnd - firstLayerBit)) - 1) << firstLayerBit;
}  // namespace feature

// The "#define" names of the feature bits, in bit order ("BASE_COLOR_MAP", ...); "" for a bit
// without one.
const char* featureDefineName(int bit);

// The features a primitive with this material needs. `hasColors` and `hasTangents` say whether
// the primitive has COLOR_0 and TANGENT data.
std::uint64_t materialFeatures(const Material& material, bool hasColors, bool hasTangents);

// The part of `features` that geometry-only programs (shadows, occlusion geometry, glass) need:
// for an alpha-masked material what its base-colour alpha depends on, else nothing.
std::uint64_t maskFeatures(std::uint64_t features);
