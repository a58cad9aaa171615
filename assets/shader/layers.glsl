// The KHR_materials_* layers over the metallic-roughness core: ior and specular (the dielectric's
// reflection), specular-glossiness (drawn as the dielectric of ior 0 coloured by its specular),
// clearcoat, sheen, transmission and volume, iridescence, anisotropy. Each is built in only with
// its feature define; a program with none of them leaves this file out entirely, so the core
// programs stay as they were. Needs common.glsl and material.glsl; the lighting loops
// (lighting.glsl, projected_lights.glsl) call layeredLight, layers_shade.glsl puts it together.
#if defined(IOR) || defined(SPECULAR) || defined(SPECULAR_GLOSSINESS) || defined(CLEARCOAT) || \
    defined(SHEEN) || defined(TRANSMISSION) || defined(IRIDESCENCE) || defined(ANISOTROPY)
#define MATERIAL_LAYERS
#endif
#ifdef TRANSMISSION
// Light from behind passes through the surface (lighting.glsl takes its shadow on that side).
#define TRANSMISSION_LIGHTING
#endif

#ifdef MATERIAL_LAYERS
uniform float materialIor;       // 0 for specular-glossiness: full reflection, coloured
uniform float specularFactor;
uniform vec3 specularColorFactor;
uniform float glossinessFactor;
uniform float clearcoatFactor;
uniform float clearcoatRoughnessFactor;
uniform float clearcoatNormalScale;
uniform vec3 sheenColorFactor;
uniform float sheenRoughnessFactor;
uniform float transmissionFactor;
uniform float thicknessFactor;
uniform float attenuationDistanceInverse;  // 0: no absorption
uniform vec3 attenuationColor;
uniform float iridescenceFactor;
uniform float iridescenceIor;
uniform vec2 iridescenceThicknessRange;  // nanometres at texture values 0 and 1
uniform float anisotropyStrength;
uniform vec2 anisotropyRotation;  // cos, sin
uniform float dispersion;

// The layers' textures share five units (scene/material.h). Each texture with a unit of its
// own has a sampler bound where the variant's "..._BINDING" line says; the second texture of a
// pair packed into one image reads the first one's sampler.
#define LAYER_UV(name) slotUV(name##TexCoord, name##Transform)
#define LAYER_MAP(name, unit)                                  \
  layout(binding = unit) uniform sampler2D name##Texture;          \
  uniform int name##TexCoord;                                  \
  uniform mat3 name##Transform;                                \
  vec4 name##Texel() { return texture(name##Texture, LAYER_UV(name)); }
#define SHARED_LAYER_MAP(name, owner)                          \
  uniform int name##TexCoord;                                  \
  uniform mat3 name##Transform;                                \
  vec4 name##Texel() { return texture(owner##Texture, LAYER_UV(name)); }

#ifdef SPECULAR_MAP
LAYER_MAP(specular, SPECULAR_MAP_BINDING)
#endif
#ifdef SPECULAR_COLOR_MAP
#ifdef SPECULAR_COLOR_SHARED
SHARED_LAYER_MAP(specularColor, specular)
#else
LAYER_MAP(specularColor, SPECULAR_COLOR_MAP_BINDING)
#endif
#endif
#ifdef CLEARCOAT_MAP
LAYER_MAP(clearcoat, CLEARCOAT_MAP_BINDING)
#endif
#ifdef CLEARCOAT_ROUGHNESS_MAP
#ifdef CLEARCOAT_ROUGHNESS_SHARED
SHARED_LAYER_MAP(clearcoatRoughness, clearcoat)
#else
LAYER_MAP(clearcoatRoughness, CLEARCOAT_ROUGHNESS_MAP_BINDING)
#endif
#endif
#ifdef CLEARCOAT_NORMAL_MAP
LAYER_MAP(clearcoatNormal, CLEARCOAT_NORMAL_MAP_BINDING)
#endif
#ifdef SHEEN_COLOR_MAP
LAYER_MAP(sheenColor, SHEEN_COLOR_MAP_BINDING)
#endif
#ifdef SHEEN_ROUGHNESS_MAP
#ifdef SHEEN_ROUGHNESS_SHARED
SHARED_LAYER_MAP(sheenRoughness, sheenColor)
#else
LAYER_MAP(sheenRoughness, SHEEN_ROUGHNESS_MAP_BINDING)
#endif
#endif
#ifdef TRANSMISSION_MAP
LAYER_MAP(transmission, TRANSMISSION_MAP_BINDING)
#endif
#ifdef THICKNESS_MAP
#ifdef THICKNESS_SHARED
SHARED_LAYER_MAP(thickness, transmission)
#else
LAYER_MAP(thickness, THICKNESS_MAP_BINDING)
#endif
#endif
#ifdef IRIDESCENCE_MAP
LAYER_MAP(iridescence, IRIDESCENCE_MAP_BINDING)
#endif
#ifdef IRIDESCENCE_THICKNESS_MAP
#ifdef IRIDESCENCE_THICKNESS_SHARED
SHARED_LAYER_MAP(iridescenceThickness, iridescence)
#else
LAYER_MAP(iridescenceThickness, IRIDESCENCE_THICKNESS_MAP_BINDING)
#endif
#endif
#ifdef ANISOTROPY_MAP
LAYER_MAP(anisotropy, ANISOTROPY_MAP_BINDING)
#endif

// What the layers add to the base BRDF of this fragment (set up by layers_shade.glsl).
struct Layers {
  vec3 f90;  // reflectance at grazing angles: the specular factor for a dielectric, 1 for a metal
#ifdef IRIDESCENCE
  float iridescence;   // weight of the thin film's Fresnel over Schlick's
  vec3 iridescenceF;   // the film's reflectance seen from here
#endif
#ifdef ANISOTROPY
  vec3 t;              // the stretched direction, in the surface
  vec3 bt;             // across it
  float at;            // GGX alpha along t
  float ab;            // and across
  float strength;
#endif
#ifdef CLEARCOAT
  float coat;          // factor x texture
  vec3 coatN;          // the coat's normal: the geometric one unless the coat has its own map
  float coatRoughness;
  float coatA2;
  float coatNDotV;
  float coatVisV;
  float coatFresnel;   // Schlick's with F0 0.04 at the view: how much the coat takes from below
#endif
#ifdef SHEEN
  vec3 sheenColor;
  float sheenAlpha;    // sheen roughness squared
  float sheenRoughness;
  float sheenScaleV;   // max(sheen colour) x the sheen's albedo at the view
#endif
#ifdef TRANSMISSION
  float transmission;  // factor x texture (x 1 - metallic: metals let nothing through)
  vec3 tint;           // the base colour light passes through
  float transmissionA2;  // roughness^4 of the refraction, narrowed by an ior near 1
  vec3 absorbed;       // what the volume lets through along its thickness (Beer-Lambert)
#endif
};
Layers layers;

// The sheen lobe's directional albedo (Charlie distribution, Neubelt's visibility), integrated
// numerically over n.v (columns, 0 to 1 in eighths) and sheen roughness (rows, 0.07 then 1/8 to
// 1 in eighths); at grazing views the lobe exceeds 1, which the table caps.
const float sheenAlbedoTable[81] = float[81](
    1.000, 0.447, 0.032, 0.001, 0.000, 0.000, 0.000, 0.000, 0.000,
    1.000, 0.730, 0.193, 0.043, 0.007, 0.001, 0.000, 0.000, 0.000,
    1.000, 0.748, 0.395, 0.204, 0.099, 0.043, 0.015, 0.004, 0.000,
    1.000, 0.663, 0.433, 0.284, 0.182, 0.110, 0.061, 0.028, 0.008,
    0.837, 0.596, 0.431, 0.316, 0.230, 0.162, 0.108, 0.065, 0.031,
    0.731, 0.548, 0.421, 0.329, 0.256, 0.196, 0.145, 0.101, 0.063,
    0.664, 0.515, 0.410, 0.334, 0.272, 0.219, 0.173, 0.131, 0.093,
    0.619, 0.491, 0.401, 0.335, 0.281, 0.235, 0.193, 0.155, 0.120,
    0.588, 0.473, 0.394, 0.335, 0.287, 0.246, 0.208, 0.174, 0.141);

float sheenAlbedo(float cosine, float roughness) {
  vec2 p = clamp(vec2(cosine, roughness), 0.0, 1.0) * 8.0;
  ivec2 i = min(ivec2(p), ivec2(7));
  vec2 f = p - vec2(i);
  int k = i.y * 9 + i.x;
  float low = mix(sheenAlbedoTable[k], sheenAlbedoTable[k + 1], f.x);
  float high = mix(sheenAlbedoTable[k + 9], sheenAlbedoTable[k + 10], f.x);
  return mix(low, high, f.y);
}

// A tangent frame at world position p for texture coordinates uv: the file's tangents where it
// has them, else one from screen-space derivatives (as material.glsl's normal map does). The
// columns are not normalised; the third is ng.
mat3 layerFrame(vec3 ng, vec3 p, vec2 uv) {
#ifdef VERTEX_TANGENT
  vec3 t = worldTangent.xyz - ng * dot(ng, worldTangent.xyz);
  vec3 b = cross(ng, t) * worldTangent.w;
  t = gl_FrontFacing ? t : -t;
  return mat3(t, b, ng);
#else
  vec3 dp1 = dFdx(p), dp2 = dFdy(p);
  vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
  vec3 dp2perp = cross(dp2, ng), dp1perp = cross(ng, dp1);
  vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
  return mat3(t, -b, ng);
#endif
}

// Schlick's Fresnel between reflectance f0 (head-on) and f90 (grazing).
vec3 schlick(vec3 f0, vec3 f90, float cosine) {
  float x = 1.0 - clamp(cosine, 0.0, 1.0);
  float x2 = x * x;
  return f0 + (f90 - f0) * (x2 * x2 * x);
}

#ifdef IRIDESCENCE
// A thin film on the base (Belcour and Barla's model, as KHR_materials_iridescence gives it):
// the film's interference, summed over its first two round trips, seen through the eye's colour
// matching functions and turned into linear Rec. 709.
vec3 filmSensitivity(float opd, vec3 shift) {
  float phase = 2.0 * PI * opd * 1.0e-9;
  const vec3 val = vec3(5.4856e-13, 4.4201e-13, 5.2481e-13);
  const vec3 pos = vec3(1.6810e+06, 1.7953e+06, 2.2084e+06);
  const vec3 var = vec3(4.3278e+09, 9.3046e+09, 6.6121e+09);
  vec3 xyz = val * sqrt(2.0 * PI * var) * cos(pos * phase + shift) * exp(-phase * phase * var);
  xyz.x += 9.7470e-14 * sqrt(2.0 * PI * 4.5282e+09) * cos(2.2399e+06 * phase + shift.x) *
           exp(-4.5282e+09 * phase * phase);
  xyz /= 1.0685e-7;
  const mat3 xyzToRec709 = mat3(3.2404542, -0.9692660, 0.0556434,
                                -1.5371385, 1.8760108, -0.2040259,
                                -0.4985314, 0.0415560, 1.0572252);
  return xyzToRec709 * xyz;
}

float iorToF0(float transmitted, float incident) {
  float r = (transmitted - incident) / (transmitted + incident);
  return r * r;
}

vec3 iorToF0(vec3 transmitted, float incident) {
  vec3 r = (transmitted - incident) / (transmitted + incident);
  return r * r;
}

// The reflectance of a film of ior filmIor and `thickness` nanometres, seen at cosine cos1 from
// air, over a base of reflectance baseF0.
vec3 filmFresnel(float filmIor, float cos1, float thickness, vec3 baseF0) {
  // The film fades into the air as it thins to nothing.
  float eta2 = mix(1.0, filmIor, smoothstep(0.0, 0.03, thickness));
  float sin2Sq = (1.0 / (eta2 * eta2)) * (1.0 - cos1 * cos1);
  float cos2Sq = 1.0 - sin2Sq;
  if (cos2Sq < 0.0) return vec3(1.0);  // total internal reflection
  float cos2 = sqrt(cos2Sq);
  // Air to film.
  float r12 = schlick(vec3(iorToF0(eta2, 1.0)), vec3(1.0), cos1).x;
  float t121 = 1.0 - r12;
  float phi12 = eta2 < 1.0 ? PI : 0.0;
  float phi21 = PI - phi12;
  // Film to base; the base's ior from its reflectance (kept below 1).
  vec3 sqrtF0 = sqrt(clamp(baseF0, 0.0, 0.9999));
  vec3 baseIor = (1.0 + sqrtF0) / (1.0 - sqrtF0);
  vec3 r23 = schlick(iorToF0(baseIor, eta2), vec3(1.0), cos2);
  vec3 phi23 = vec3(baseIor.x < eta2 ? PI : 0.0, baseIor.y < eta2 ? PI : 0.0,
                    baseIor.z < eta2 ? PI : 0.0);
  float opd = 2.0 * eta2 * thickness * cos2;
  vec3 phi = vec3(phi21) + phi23;
  vec3 r123 = clamp(r12 * r23, 1e-5, 0.9999);
  vec3 rootR123 = sqrt(r123);
  vec3 rs = t121 * t121 * r23 / (1.0 - r123);
  vec3 result = r12 + rs;
  vec3 cm = rs - t121;
  cm *= rootR123;
  result += cm * (2.0 * filmSensitivity(opd, phi));
  cm *= rootR123;
  result += cm * (2.0 * filmSensitivity(2.0 * opd, 2.0 * phi));
  return max(result, vec3(0.0));
}
#endif

// GGX's distribution x height-correlated visibility of the base lobe at half vector h (for the
// anisotropic lobe, its own pair).
float baseSpecular(Brdf b, vec3 h, vec3 l, float cosL) {
#ifdef ANISOTROPY
  float at = layers.at, ab = layers.ab;
  float tH = dot(layers.t, h), bH = dot(layers.bt, h), nH = dot(b.n, h);
  vec3 dv = vec3(tH / at, bH / ab, nH);
  float dd = dot(dv, dv);
  float distribution = 1.0 / (PI * at * ab * dd * dd);
  float lambdaV = cosL * length(vec3(at * dot(layers.t, b.v), ab * dot(layers.bt, b.v), b.nDotV));
  float lambdaL = b.nDotV * length(vec3(at * dot(layers.t, l), ab * dot(layers.bt, l), cosL));
  return distribution * 0.5 / (lambdaV + lambdaL + 1e-7);
#else
  float nDotH = max(dot(b.n, h), 0.0);
  float dd = nDotH * nDotH * (b.a2 - 1.0) + 1.0;
  float visibility =
      0.5 / (cosL * b.visV + b.nDotV * sqrt(cosL * cosL * (1.0 - b.a2) + b.a2) + 1e-7);
  return b.a2 / (PI * dd * dd) * visibility;
#endif
}

// Reflected (and, for a transmissive surface, transmitted) radiance per unit of incoming
// radiance from direction l, the cosine included; nDotL = dot(b.n, l), negative for light from
// behind.
vec3 layeredLight(Brdf b, vec3 l, float nDotL) {
  float cosL = max(nDotL, 0.0);
  // Light straight from behind along the view has no half vector: the normal stands in.
  vec3 hv = b.v + l;
  vec3 h = dot(hv, hv) > 1e-12 ? normalize(hv) : b.n;
  vec3 f = schlick(b.f0, layers.f90, dot(h, b.v));
#ifdef IRIDESCENCE
  f = mix(f, layers.iridescenceF, layers.iridescence);
#endif
  vec3 result = ((1.0 - f) * b.diffuse + baseSpecular(b, h, l, cosL) * f) * cosL;
#ifdef SHEEN
  // Charlie's distribution with Neubelt's visibility; the base loses what the sheen takes.
  float cosH = max(dot(b.n, h), 0.0);
  float sin2H = max(1.0 - cosH * cosH, 0.0);
  float inverseAlpha = 1.0 / layers.sheenAlpha;
  float sheenD = (2.0 + inverseAlpha) * pow(sin2H, 0.5 * inverseAlpha) / (2.0 * PI);
  float sheenV = 1.0 / (4.0 * (cosL + b.nDotV - cosL * b.nDotV) + 1e-6);
  float peak = max(layers.sheenColor.r, max(layers.sheenColor.g, layers.sheenColor.b));
  float scale = min(1.0 - layers.sheenScaleV, 1.0 - peak * sheenAlbedo(cosL, layers.sheenRoughness));
  result = result * scale + layers.sheenColor * (sheenD * sheenV * cosL);
#endif
#ifdef TRANSMISSION
  // Light from behind goes through, spread by the refraction's roughness: the lobe is the
  // reflection's, mirrored through the surface.
  float cosBehind = max(-nDotL, 0.0);
  vec3 mirrored = l + 2.0 * b.n * cosBehind;
  vec3 ht = normalize(b.v + mirrored);
  vec3 ft = schlick(b.f0, layers.f90, dot(ht, b.v));
  float nDotHt = max(dot(b.n, ht), 0.0);
  float a2 = layers.transmissionA2;
  float ddt = nDotHt * nDotHt * (a2 - 1.0) + 1.0;
  float visT = 0.5 / (cosBehind * sqrt(b.nDotV * b.nDotV * (1.0 - a2) + a2) +
                      b.nDotV * sqrt(cosBehind * cosBehind * (1.0 - a2) + a2) + 1e-7);
  result += (layers.transmission * a2 / (PI * ddt * ddt) * visT * cosBehind) *
            (1.0 - ft) * layers.tint * layers.absorbed;
#endif
#ifdef CLEARCOAT
  // The coat reflects with its own normal and roughness, colourless (F0 0.04); what lies below
  // loses what the coat reflects.
  float coatCosL = max(dot(layers.coatN, l), 0.0);
  vec3 hc = h;
  float nDotHc = max(dot(layers.coatN, hc), 0.0);
  float ddc = nDotHc * nDotHc * (layers.coatA2 - 1.0) + 1.0;
  float visC = 0.5 / (coatCosL * layers.coatVisV +
                      layers.coatNDotV * sqrt(coatCosL * coatCosL * (1.0 - layers.coatA2) + layers.coatA2) +
                      1e-7);
  float fc = schlick(vec3(0.04), vec3(1.0), dot(hc, b.v)).x;
  result = result * (1.0 - layers.coat * layers.coatFresnel) +
           vec3(layers.coat * fc * layers.coatA2 / (PI * ddc * ddc) * visC * coatCosL);
#endif
  return result;
}
#endif
