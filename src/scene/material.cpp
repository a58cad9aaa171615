/*
 * Reduces a material to a 64-bit set of shader features and decides which texture unit each layer
 * texture reads. layerFeatures finds the layers that matter, layerTextureUse drops the textures of
 * idle layers and finds pairs that can share a unit, and assignUnits numbers what is left.
 * materialFeatures packs the outcome into bits, from which the second extensionTextureUnits
 * rebuilds the same numbers for the textures that fit the pool. The tables here are tied together
 * by index, so they have to change in step.
 */
#include "scene/material.h"

#include <algorithm>

namespace {

// Layer texture k changes the picture only while its layer does (extensionTextures order).
constexpr std::uint64_t textureLayer[kExtensionTextureCount] = {
    feature::specular,     feature::specular,     feature::clearcoat,   feature::clearcoat,
    feature::clearcoat,    feature::sheen,        feature::sheen,       feature::transmission,
    feature::volume,       feature::iridescence,  feature::iridescence, feature::anisotropy};

}  // namespace

// An entry's index is also its layerMap bit and its place in textureLayer, pairFirst and the names
// of featureDefineName. The two textures of a pair must stay adjacent, as the second finds the
// first at k - 1.
const ExtensionTexture extensionTextures[kExtensionTextureCount] = {
    {"specularTexture", "specular", &Material::specular, TextureRead::Alpha},
    {"specularColorTexture", "specularColor", &Material::specularColor, TextureRead::Color},
    {"clearcoatTexture", "clearcoat", &Material::clearcoat, TextureRead::Data},
    {"clearcoatRoughnessTexture", "clearcoatRoughness", &Material::clearcoatRoughness,
     TextureRead::Data},
    {"clearcoatNormalTexture", "clearcoatNormal", &Material::clearcoatNormal, TextureRead::Data},
    {"sheenColorTexture", "sheenColor", &Material::sheenColor, TextureRead::Color},
    {"sheenRoughnessTexture", "sheenRoughness", &Material::sheenRoughness, TextureRead::Alpha},
    {"transmissionTexture", "transmission", &Material::transmission, TextureRead::Data},
    {"thicknessTexture", "thickness", &Material::thickness, TextureRead::Data},
    {"iridescenceTexture", "iridescence", &Material::iridescence, TextureRead::Data},
    {"iridescenceThicknessTexture", "iridescenceThickness", &Material::iridescenceThickness,
     TextureRead::Data},
    {"anisotropyTexture", "anisotropy", &Material::anisotropy, TextureRead::Data},
};

std::uint64_t layerFeatures(const Material& m) {
  if (m.unlit) return 0;
  std::uint64_t f = 0;
  // The specular-glossiness conversion uses ior 0 and specularColorFactor for its own ends, so
  // testing those here would switch on the ior and specular layers as well.
  if (m.specularGlossiness) {
    f |= feature::specularGlossiness;
  } else {
    if (m.ior != 1.5f) f |= feature::ior;
    // A texture counts even with both factors at 1, since it can lower the reflection by itself.
    // The layers below instead need a factor above 0, whatever textures they have.
    if (m.specularFactor != 1.0f || m.specularColorFactor != glm::vec3(1.0f) ||
        m.specular.present() || m.specularColor.present())
      f |= feature::specular;
  }
  if (m.clearcoatFactor > 0.0f) f |= feature::clearcoat;
  if (std::max(m.sheenColorFactor.r, std::max(m.sheenColorFactor.g, m.sheenColorFactor.b)) > 0.0f)
    f |= feature::sheen;
  // Volume counts only under transmission and dispersion only under volume: a thickness of 0.5
  // with transmission 0 sets none of the three bits.
  if (m.transmissionFactor > 0.0f) {
    f |= feature::transmission;
    if (m.thicknessFactor > 0.0f) {
      f |= feature::volume;
      if (m.dispersion > 0.0f) f |= feature::dispersion;
    }
  }
  if (m.iridescenceFactor > 0.0f) f |= feature::iridescence;
  if (m.anisotropyStrength > 0.0f) f |= feature::anisotropy;
  return f;
}


// Must agree with the condition under which layerFeatures sets the transmission bit.
bool isTransmissive(const Material& m) { return !m.unlit && m.transmissionFactor > 0.0f; }

namespace {

// The layer textures that pair up (first, first + 1), and the pair whose second texture k is.
constexpr int pairFirst[feature::layerPairs] = {0, 2, 5, 7, 9};
// Texture 3 gives pair 1, since pairFirst[1] + 1 is 3. Textures that come first in a pair, or
// belong to none (4 and 11), give -1.
int pairOfSecond(int k) {
  for (int p = 0; p < feature::layerPairs; ++p)
    if (pairFirst[p] + 1 == k) return p;
  return -1;
}

// Units in order of first use: a texture reads a new unit unless it shares its pair's first.
std::array<int, kExtensionTextureCount> assignUnits(const bool used[], const bool shares[]) {
  std::array<int, kExtensionTextureCount> units;
  units.fill(-1);
  int next = 0;
  for (int k = 0; k < kExtensionTextureCount; ++k) {
    if (!used[k]) continue;
    int pair = pairOfSecond(k);
    // Ascending order matters: the first of the pair already has its unit when the second copies
    // it. With textures 2, 3 and 5 used and 2 and 3 sharing, the units are 0, 0 and 1. Numbers can
    // run past the pool; callers deal with those.
    units[static_cast<std::size_t>(k)] =
        pair >= 0 && shares[pair] ? units[static_cast<std::size_t>(k - 1)] : next++;
  }
  return units;
}

// Which pairs of `m` read one image the same way (alpha goes with either form).
void layerTextureUse(const Material& m, bool used[], bool shares[]) {
  std::uint64_t layers = layerFeatures(m);
  for (int k = 0; k < kExtensionTextureCount; ++k)
    used[k] = (m.*extensionTextures[k].slot).present() && (layers & textureLayer[k]) != 0;
  for (int p = 0; p < feature::layerPairs; ++p) {
    int a = pairFirst[p], b = a + 1;
    TextureRead ra = extensionTextures[a].read, rb = extensionTextures[b].read;
    // Alpha goes with either form because sRGB decoding leaves the alpha channel alone. Coordinate
    // set and transform are not compared, so they may differ within a sharing pair.
    shares[p] = used[a] && used[b] &&
                (m.*extensionTextures[a].slot).texture == (m.*extensionTextures[b].slot).texture &&
                (ra == rb || ra == TextureRead::Alpha || rb == TextureRead::Alpha);
  }
}

}  // namespace

std::array<int, kExtensionTextureCount> extensionTextureUnits(const Material& m) {
  bool used[kExtensionTextureCount], shares[feature::layerPairs];
  layerTextureUse(m, used, shares);
  return assignUnits(used, shares);
}

// Expects bits as materialFeatures sets them: a share bit without the map bit of the pair's first
// texture would give the second -1.
std::array<int, kExtensionTextureCount> extensionTextureUnits(std::uint64_t features) {
  bool used[kExtensionTextureCount], shares[feature::layerPairs];
  for (int k = 0; k < kExtensionTextureCount; ++k) used[k] = (features & feature::layerMap(k)) != 0;
  for (int p = 0; p < feature::layerPairs; ++p) shares[p] = (features & feature::layerShare(p)) != 0;
  return assignUnits(used, shares);
}

const char* featureDefineName(int bit) {
  static const char* const names[feature::count] = {
      "BASE_COLOR_MAP", "METALLIC_ROUGHNESS_MAP", "OCCLUSION_MAP", "NORMAL_MAP",
      "EMISSIVE_MAP",   "VERTEX_COLOR",           "VERTEX_TANGENT", "TEXCOORD_1",
      "TEXTURE_TRANSFORM", "ALPHA_MASK",         "ALPHA_BLEND",    "UNLIT",
      "OCCLUSION_FROM_METALLIC_ROUGHNESS"};
  static const char* const layers[feature::layerBitEnd - feature::firstLayerBit] = {
      "IOR", "SPECULAR", "SPECULAR_GLOSSINESS", "CLEARCOAT", "SHEEN", "TRANSMISSION", "VOLUME",
      "IRIDESCENCE", "ANISOTROPY", "DISPERSION",
      // the layer textures, in extensionTextures order
      "SPECULAR_MAP", "SPECULAR_COLOR_MAP", "CLEARCOAT_MAP", "CLEARCOAT_ROUGHNESS_MAP",
      "CLEARCOAT_NORMAL_MAP", "SHEEN_COLOR_MAP", "SHEEN_ROUGHNESS_MAP", "TRANSMISSION_MAP",
      "THICKNESS_MAP", "IRIDESCENCE_MAP", "IRIDESCENCE_THICKNESS_MAP", "ANISOTROPY_MAP",
      // the pairs whose second texture reads the first one's unit
      "SPECULAR_COLOR_SHARED", "CLEARCOAT_ROUGHNESS_SHARED", "SHEEN_ROUGHNESS_SHARED",
      "THICKNESS_SHARED", "IRIDESCENCE_THICKNESS_SHARED"};
  // Bit 16: a skinned mesh (scene/deform.h).
  if (bit == 16) return "SKINNED";
  // Bit 17: no spot or sun light reaches the draw (render/draw_list.h).
  if (bit == 17) return "NO_PROJECTED_LIGHTS";
  // Names are found by distance from the first layer bit: layerMap(2) is bit 44, entry 12,
  // "CLEARCOAT_MAP". A layer bit added in the middle shifts all names after it.
  if (bit >= feature::firstLayerBit && bit < feature::layerBitEnd)
    return layers[bit - feature::firstLayerBit];
  // The unnamed bits between the two groups, and those outside them, end here with an empty
  // string.
  return bit >= 0 && bit < feature::count ? names[bit] : "";
}

std::uint64_t materialFeatures(const Material& m, bool hasColors, bool hasTangents) {
  std::uint64_t f = 0;
  const TextureSlot* slots[5] = {&m.baseColor, &m.metallicRoughness, &m.occlusion, &m.normal,
                                 &m.emissive};
  const std::uint64_t maps[5] = {feature::baseColorMap, feature::metallicRoughnessMap,
                                 feature::occlusionMap, feature::normalMap, feature::emissiveMap};
  for (int i = 0; i < 5; ++i) {
    const TextureSlot& s = *slots[i];
    // An unlit material reads its base colour only.
    if (!s.present() || (m.unlit && i != 0)) continue;
    f |= maps[i];
    // One bit serves the whole material: a single texture on set 1, or a single transform, turns
    // the feature on for the variant.
    if (s.texCoord == 1) f |= feature::texCoord1;
    if (s.transformed) f |= feature::textureTransform;
  }
  const TextureSlot& o = m.occlusion;
  const TextureSlot& mr = m.metallicRoughness;
  // One lookup can serve both only when image, coordinate set and transform all agree; the same
  // image under another transform keeps two lookups.
  if ((f & feature::occlusionMap) && (f & feature::metallicRoughnessMap) && o.texture == mr.texture &&
      o.texCoord == mr.texCoord && o.transformed == mr.transformed && o.transform == mr.transform)
    f |= feature::occlusionInMetallicRoughness;
  f |= layerFeatures(m);
  std::array<int, kExtensionTextureCount> units = extensionTextureUnits(m);
  for (int k = 0; k < kExtensionTextureCount; ++k) {
    // Textures past the pool were dropped at import; a hand-built material skips them here.
    int unit = units[static_cast<std::size_t>(k)];
    if (unit < 0 || unit >= kExtensionUnits) continue;
    const TextureSlot& s = m.*extensionTextures[k].slot;
    f |= feature::layerMap(k);
    if (s.texCoord == 1) f |= feature::texCoord1;
    if (s.transformed) f |= feature::textureTransform;
    int pair = pairOfSecond(k);
    // Units are equal only when assignUnits let the second share; otherwise the second took a
    // fresh number. Being second in a pair makes k at least 1.
    if (pair >= 0 && unit == units[static_cast<std::size_t>(k - 1)]) f |= feature::layerShare(pair);
  }
  if (hasColors) f |= feature::vertexColor;
  // Tangents serve the normal maps and the anisotropy direction only.
  const std::uint64_t tangentUsers =
      feature::normalMap | feature::anisotropy | feature::layerMap(4);  // 4: clearcoat normal
  // Leaving the bit out when nothing reads tangents lets primitives with and without TANGENT data
  // use the same variant.
  if (hasTangents && (f & tangentUsers)) f |= feature::vertexTangent;
  if (m.alphaMode == AlphaMode::Mask) f |= feature::alphaMask;
  if (m.alphaMode == AlphaMode::Blend) f |= feature::alphaBlend;
  if (m.unlit) f |= feature::unlit;
  return f;
}

// Opaque and blended materials give 0 and so share one variant. A masked material with base-colour
// and normal maps keeps just the mask and base-colour bits. Bits that passes add themselves, such
// as 16 for skinning, are dropped too and have to be set after this call.
std::uint64_t maskFeatures(std::uint64_t f) {
  if ((f & feature::alphaMask) == 0) return 0;
  // The texture-coordinate bits may come from other maps; harmless, the inputs go unused.
  return f & (feature::alphaMask | feature::baseColorMap | feature::vertexColor |
              feature::texCoord1 | feature::textureTransform);
}
