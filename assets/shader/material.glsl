// The glTF metallic-roughness material of the primitive being drawn (render/material_gpu.cpp
// sends it). Feature defines of the program variant decide what is read at all:
// BASE_COLOR_MAP, METALLIC_ROUGHNESS_MAP, OCCLUSION_MAP, NORMAL_MAP, EMISSIVE_MAP, VERTEX_COLOR,
// VERTEX_TANGENT, TEXCOORD_1, TEXTURE_TRANSFORM, ALPHA_MASK, ALPHA_BLEND, UNLIT,
// OCCLUSION_FROM_METALLIC_ROUGHNESS (an occlusion map packed into the metallic-roughness one).
// Needs common.glsl and the inputs of texture.vert.
in vec2 texCoord;
#ifdef TEXCOORD_1
in vec2 texCoord1;
#endif
#ifdef VERTEX_COLOR
in vec4 vertexColor;
#endif
#ifdef VERTEX_TANGENT
in vec4 worldTangent;
#endif

uniform vec4 baseColorFactor;
uniform float metallicFactor;
uniform float roughnessFactor;
uniform vec3 emissiveFactor;  // x emissive strength
uniform float alphaCutoff;
uniform float normalScale;
uniform float occlusionStrength;
layout(binding = 26) uniform sampler2D baseColorMap;
layout(binding = 27) uniform sampler2D metallicRoughnessMap;
layout(binding = 28) uniform sampler2D occlusionMap;
layout(binding = 29) uniform sampler2D normalMap;
layout(binding = 30) uniform sampler2D emissiveMap;
uniform int baseColorTexCoord;
uniform int metallicRoughnessTexCoord;
uniform int occlusionTexCoord;
uniform int normalTexCoord;
uniform int emissiveTexCoord;
uniform mat3 baseColorTransform;
uniform mat3 metallicRoughnessTransform;
uniform mat3 occlusionTransform;
uniform mat3 normalTransform;
uniform mat3 emissiveTransform;

vec2 slotUV(int set, mat3 transform) {
  vec2 uv = texCoord;
#ifdef TEXCOORD_1
  uv = set == 1 ? texCoord1 : texCoord;
#endif
#ifdef TEXTURE_TRANSFORM
  uv = (transform * vec3(uv, 1.0)).xy;
#endif
  return uv;
}

// Linear base colour and alpha: factor x texture x vertex colour. Colour textures are held in
// sRGB formats (or decoded on upload): the sampler returns linear light, filtered as such.
vec4 materialBaseColor() {
  vec4 c = baseColorFactor;
#ifdef BASE_COLOR_MAP
  c *= texture(baseColorMap, slotUV(baseColorTexCoord, baseColorTransform));
#endif
#ifdef VERTEX_COLOR
  c *= vertexColor;
#endif
  return c;
}

// (roughness, metallic)
vec2 materialRoughnessMetallic() {
  vec2 rm = vec2(roughnessFactor, metallicFactor);
#ifdef METALLIC_ROUGHNESS_MAP
  rm *= texture(metallicRoughnessMap, slotUV(metallicRoughnessTexCoord, metallicRoughnessTransform)).gb;
#endif
  return rm;
}

float materialOcclusion() {
#if defined(OCCLUSION_FROM_METALLIC_ROUGHNESS) && !defined(BENCH_OCCLUSION_APART)
  // The same lookup as the roughness and metal: the compiler keeps one.
  float o = texture(metallicRoughnessMap, slotUV(metallicRoughnessTexCoord, metallicRoughnessTransform)).r;
  return 1.0 + occlusionStrength * (o - 1.0);
#elif defined(OCCLUSION_MAP)
  float o = texture(occlusionMap, slotUV(occlusionTexCoord, occlusionTransform)).r;
  return 1.0 + occlusionStrength * (o - 1.0);
#else
  return 1.0;
#endif
}

vec3 materialEmission() {
  vec3 e = emissiveFactor;
#ifdef EMISSIVE_MAP
  e *= texture(emissiveMap, slotUV(emissiveTexCoord, emissiveTransform)).rgb;
#endif
  return e;
}

// The shading normal from the (already facing) geometric normal ng at world position p. With
// the file's tangents (w = handedness) where it has them, else a frame from screen-space
// derivatives. glTF normal maps point green towards the top of the image (decreasing v).
vec3 materialNormal(vec3 ng, vec3 p) {
#ifdef NORMAL_MAP
  vec2 uv = slotUV(normalTexCoord, normalTransform);
  vec3 m = texture(normalMap, uv).xyz * 2.0 - 1.0;
  m.xy *= normalScale;
#ifdef VERTEX_TANGENT
  vec3 t = worldTangent.xyz - ng * dot(ng, worldTangent.xyz);
  float tl = dot(t, t);
  // ng is already turned towards the eye; seen from behind, the whole frame turns with it.
  vec3 b = cross(ng, t) * worldTangent.w;
  t = gl_FrontFacing ? t : -t;
  vec3 perturbed = normalize(mat3(t, b, ng * sqrt(tl)) * m);
  return tl > 1e-20 ? perturbed : ng;
#else
  vec3 dp1 = dFdx(p), dp2 = dFdy(p);
  vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
  vec3 dp2perp = cross(dp2, ng), dp1perp = cross(ng, dp1);
  vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
  float scale = max(dot(t, t), dot(b, b));
  vec3 perturbed = normalize(mat3(t, -b, ng * sqrt(scale)) * m);
  return scale > 1e-20 ? perturbed : ng;  // degenerate texture coordinates keep the normal
#endif
#else
  return ng;
#endif
}

// MASK: the fragment is cut below the cutoff and otherwise opaque; BLEND keeps its alpha.
float materialAlpha(float alpha) {
#ifdef ALPHA_MASK
  if (alpha < alphaCutoff) discard;
#endif
#ifdef ALPHA_BLEND
  return alpha;
#else
  return 1.0;
#endif
}
