// Shared by every program that shades scene surfaces: constants, the sRGB fits, the tone curve
// and the GGX terms, so a fix lands once.
const float PI = 3.14159265;
// Intensities are candela (KHR_lights_punctual). Blender's exporter writes W x 683 / (4 pi) for a
// point lamp, so dividing by 683 gives back W/sr, the radiometric unit Blender renders with: a
// scene lit as in Blender looks as bright as it does there.
const float exposure = 1.0 / 683.0;
const float ambientLevel = 0.03;

// The sRGB curve as a square-root fit (within 0.5 % of the exact curve). Textures decode in the
// sampler.
vec3 linearToSrgb(vec3 c) {
  vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
  return max(0.585122381 * s1 + 0.783140355 * s2 - 0.368262736 * s3, 0.0);
}

// Filmic curve (Narkowicz's fit of ACES): highlights roll off instead of clipping to flat white.
vec3 toneMap(vec3 x) {
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// The per-fragment half of glTF's metallic-roughness BRDF (GGX, height-correlated Smith
// visibility, Schlick's Fresnel), hoisted out of the light loop.
struct Brdf {
  vec3 n;        // shading normal
  vec3 v;        // towards the eye
  vec3 diffuse;  // Lambert term, albedo x (1 - metal) / pi, times whatever the caller adds
  vec3 f0;       // reflectance at normal incidence
  float a2;      // roughness^4
  float nDotV;
  float visV;    // the view's half of the visibility's denominator
};

Brdf brdfSetup(vec3 n, vec3 v, vec3 albedo, float metallic, float roughness) {
  Brdf b;
  b.n = n;
  b.v = v;
  b.diffuse = (1.0 - metallic) * albedo / PI;
  b.f0 = mix(vec3(0.04), albedo, metallic);
  float a = roughness * roughness;
  b.a2 = a * a;
  b.nDotV = max(dot(n, v), 1e-4);
  b.visV = sqrt(b.nDotV * b.nDotV * (1.0 - b.a2) + b.a2);
  return b;
}

// Reflected radiance per unit of incoming radiance x cos from direction l (cosL = max(n.l, 0)).
vec3 brdfEval(Brdf b, vec3 l, float cosL) {
  vec3 h = normalize(b.v + l);
  float nDotH = max(dot(b.n, h), 0.0);
  float x = 1.0 - max(dot(h, b.v), 0.0);
  float x2 = x * x;
  vec3 f = b.f0 + (1.0 - b.f0) * (x2 * x2 * x);
  float dd = nDotH * nDotH * (b.a2 - 1.0) + 1.0;
  // Height-correlated Smith visibility, as glTF's reference BRDF has it (the image-light GL
  // test PointLitSpheresMatchTheBrdfWorkedByHand works it out by hand).
  float visibility =
      0.5 / (cosL * b.visV + b.nDotV * sqrt(cosL * cosL * (1.0 - b.a2) + b.a2) + 1e-7);
  float specular = b.a2 / (PI * dd * dd) * visibility;
  return (1.0 - f) * b.diffuse + specular * f;
}

// The colour scaled down so that its brightest channel stays within `limit`: a mirror-sharp
// reflection of the moon or a lamp glints instead of flooding the bloom with a blown-out facet.
vec3 capBrightness(vec3 c, float limit) {
  float peak = max(c.r, max(c.g, c.b));
  return peak > limit ? c * (limit / peak) : c;
}
