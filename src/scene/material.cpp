#include "scene/material.h"

const char* featureDefineName(int bit) {
  static const char* const names[feature::count] = {
      "BASE_COLOR_MAP", "METALLIC_ROUGHNESS_MAP", "OCCLUSION_MAP", "NORMAL_MAP",
      "EMISSIVE_MAP",   "VERTEX_COLOR",           "VERTEX_TANGENT", "TEXCOORD_1",
      "TEXTURE_TRANSFORM", "ALPHA_MASK",         "ALPHA_BLEND",    "UNLIT"};
  // Bit 16: a skinned mesh (scene/deform.h).
  if (bit == 16) return "SKINNED";
  return bit >= 0 && bit < feature::count ? names[bit] : "";
}

std::uint32_t materialFeatures(const Material& m, bool hasColors, bool hasTangents) {
  std::uint32_t f = 0;
  const TextureSlot* slots[5] = {&m.baseColor, &m.metallicRoughness, &m.occlusion, &m.normal,
                                 &m.emissive};
  const std::uint32_t maps[5] = {feature::baseColorMap, feature::metallicRoughnessMap,
                                 feature::occlusionMap, feature::normalMap, feature::emissiveMap};
  for (int i = 0; i < 5; ++i) {
    const TextureSlot& s = *slots[i];
    // An unlit material reads its base colour only.
    if (!s.present() || (m.unlit && i != 0)) continue;
    f |= maps[i];
    if (s.texCoord == 1) f |= feature::texCoord1;
    if (s.transformed) f |= feature::textureTransform;
  }
  if (hasColors) f |= feature::vertexColor;
  // Tangents serve the normal map only.
  if (hasTangents && (f & feature::normalMap)) f |= feature::vertexTangent;
  if (m.alphaMode == AlphaMode::Mask) f |= feature::alphaMask;
  if (m.alphaMode == AlphaMode::Blend) f |= feature::alphaBlend;
  if (m.unlit) f |= feature::unlit;
  return f;
}

std::uint32_t maskFeatures(std::uint32_t f) {
  if ((f & feature::alphaMask) == 0) return 0;
  // The texture-coordinate bits may come from other maps; harmless, the inputs go unused.
  return f & (feature::alphaMask | feature::baseColorMap | feature::vertexColor |
              feature::texCoord1 | feature::textureTransform);
}
