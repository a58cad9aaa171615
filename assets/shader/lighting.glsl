// Point lights with cube-map shadows, shared by the lit programs. Needs common.glsl and the
// inputs worldPos and clipPos. Define FIXED_SHADOW_SETTINGS before including it in a program that
// is not sent "sh_bias" and "sh_samples" (the pool).
//
// Also fast on software rasterisers: llvmpipe runs both sides of every branch (masked) and pays
// dearly for loop turns and for picking a sampler from an array, so a fragment's cost is the code
// it passes through, not what it needs. The shadow taps are therefore few and written out, the
// light loop turns exactly once per light, and per-fragment work stays out of it.
#define MAX_LIGHTS 24

struct PointLight {
  vec3 color;      // colour x intensity, candela
  vec3 position;   // world
  float invRange;  // 1 / range; 0 for a light without one
  float layer;     // its cube in depthMaps
  float shadowFar; // the far plane its cube was drawn with
};

uniform vec3 camera_world;
uniform int numberOfLights;
uniform PointLight pointLights[MAX_LIGHTS];
// Light i's shadow cube is cube i of the array (one sampler for all lights, so the programs stay
// within 16 samplers). The start-up binding gives it its own unit even before the passes send
// theirs (GL refuses draws where samplers of two types share a unit).
// The maps compare in the sampler: each tap returns the lit share of its four nearest texels,
// weighted bilinearly, so shadow edges stay smooth between texels.
layout(binding = 1) uniform samplerCubeArrayShadow depthMaps;
uniform int shadowMode;  // 0 soft, 1 hard, 2 none
#ifdef FIXED_SHADOW_SETTINGS
const float sh_bias = 0.05;
const int sh_samples = 15;
#else
uniform float sh_bias;
uniform int sh_samples;
#endif

// Below this (display-linear) a light's contribution is invisible: no shadow samples for it.
const float negligible = 0.0005;
// Soft-shadow disk radius per unit of distance to the light.
const float penumbra = 0.003;

// The smooth end of a light at its range (KHR_lights_punctual's suggested window): 1 near the
// light, 0 from the range on.
float rangeWindow(float d, float invRange) {
  float r = d * invRange;
  r *= r;
  float w = clamp(1.0 - r * r, 0.0, 1.0);
  return w * w;
}

// Fraction of light i that reaches the fragment, from a mirrored pair of taps on a disk in the
// surface's own plane (`offset`: in that plane, turned by a per-pixel angle, as long as this
// pixel's ring of the unit disk, one of four across the 2 x 2 pixel quad). Each tap
// compares the stored distance / far with that tap's own distance to the light, so a tilted
// surface never shadows itself however wide the disk; the disk grows with the distance to the
// light, so edges widen like a penumbra. A normal offset of one to three texels (more at grazing
// angles) covers the depth steps of the texels themselves. `texel` is the world size of a shadow
// texel at unit distance.
float shadowTaps(int i, float d, float cosTheta, vec3 n, float texel, vec3 offset) {
  vec3 p = worldPos + n * (texel * d * (3.0 - 2.0 * cosTheta)) - pointLights[i].position;
  float radius = shadowMode == 0 && sh_samples > 1 ? max(2.0 * texel, penumbra) * d : 0.0;
  vec3 t0 = p + offset * radius, t1 = p - offset * radius;
  // 16-bit depth: never less bias than two depth steps of this map.
  float far = pointLights[i].shadowFar;
  vec2 limit = (vec2(length(t0), length(t1)) - max(sh_bias, far * (2.0 / 65535.0))) / far;
  return 0.5 * (texture(depthMaps, vec4(t0, pointLights[i].layer), limit.x) +
                texture(depthMaps, vec4(t1, pointLights[i].layer), limit.y));
}

// The mean of a value over the fragment's 2 x 2 quad, from its fine derivatives: the four pixels
// of a quad pool their taps (eight for soft shadows) at the price of two each. A quad is shaded
// for one triangle, so the taps never mix across silhouettes.
float quadMean(float v, vec2 side) {
  float dx = dFdxQuad(v), dy = dFdyQuad(v);
  return v + 0.5 * (side.x * dx + side.y * dy) + 0.25 * side.x * side.y * dFdyQuad(dx);
}

// Direct light of every point light on a surface with geometric normal ng (facing the eye) and
// the BRDF b, shadowed. Call in uniform control flow: the shadow taps pool over the quad.
vec3 pointLighting(vec3 ng, Brdf b) {
#ifdef BENCH_NO_POINT_LIGHTS
  return vec3(0.0);
#endif
  // All cube maps share one size: one shadow texel spans 2 / size at unit distance.
  float texel = 2.0 / float(textureSize(depthMaps, 0).x);
  // Interleaved gradient noise: a per-pixel angle that varies smoothly across the disk taps.
  float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  float angle = 6.2831853 * noise;
  vec2 spin = vec2(cos(angle), sin(angle));
  // Where this pixel sits in its quad: side = (+1 | -1) for the left | right column and the
  // lower | upper row (the derivatives of the parities say which way the quad lies).
  vec2 parity = vec2(ivec2(gl_FragCoord.xy) & 1);
  vec2 side = (1.0 - 2.0 * parity) * vec2(dFdxQuad(parity.x), dFdyQuad(parity.y));
  // The quad's pixels spread their pairs over four rings of the unit disk (equal areas).
  float ring = sqrt((parity.x + 2.0 * parity.y + 0.5) * 0.25);
  // Orthonormal pair in the surface plane (Duff et al.), turned by the pixel's angle.
  float sg = ng.z >= 0.0 ? 1.0 : -1.0;
  float ea = -1.0 / (sg + ng.z);
  float eb = ng.x * ng.y * ea;
  vec3 e1 = vec3(1.0 + sg * ng.x * ng.x * ea, sg * eb, -sg * ng.x);
  vec3 e2 = vec3(eb, sg + ng.y * ng.y * ea, -ng.y);
  vec3 offset = (spin.x * e1 + spin.y * e2) * ring;
  // Soft shadows pool eight taps per quad, whatever larger "sh_samples" asks for; hard shadows
  // (and "sh_samples" 1) take one comparison per pixel, not pooled.
  bool pooled = shadowMode == 0 && sh_samples > 1;

  vec3 lo = vec3(0.0);
  int count = min(numberOfLights, MAX_LIGHTS);
  // A do-while turns once per light (a for loop spends one more, masked, turn on software
  // rasterisers); with no lights the one turn adds nothing.
  int i = 0;
  do {
    vec3 toLight = pointLights[i].position - worldPos;
    float invD = inversesqrt(max(dot(toLight, toLight), 1e-8));
    float d = 1.0 / invD;
    vec3 l = toLight * invD;
    float nDotL = dot(b.n, l);
    float cosTheta = dot(ng, l);
    vec3 radiance =
        pointLights[i].color * (exposure * invD * invD * rangeWindow(d, pointLights[i].invRange));
#ifdef TRANSMISSION_LIGHTING
    // A transmissive surface lets light from behind through: its shadow is looked up on that
    // side. Light the normal map turns the other way than the surface still counts for nothing.
    vec3 lit = cosTheta < 0.0 ? -ng : ng;
    bool reached = i < count && nDotL * cosTheta > 0.0 &&
                   max(radiance.r, max(radiance.g, radiance.b)) * abs(nDotL) >= negligible;
    float own = shadowMode == 2 ? 1.0 : shadowTaps(i, d, abs(cosTheta), lit, texel, offset);
#else
    // Facing away (by the surface or its normal map) or too faint to see: no light.
    bool reached = i < count && nDotL > 0.0 && cosTheta > 0.0 &&
                   max(radiance.r, max(radiance.g, radiance.b)) * nDotL >= negligible;
    // Taken in uniform control flow, where the quad's derivatives are defined.
#ifdef BENCH_NO_SHADOW_TAPS
    float own = 1.0;
#else
    float own = shadowMode == 2 ? 1.0 : shadowTaps(i, d, cosTheta, ng, texel, offset);
#endif
#endif
    float pooledShadow = quadMean(own, side);
    float visible = reached ? (pooled ? pooledShadow : own) : 0.0;
#ifdef MATERIAL_LAYERS
    lo += layeredLight(b, l, nDotL) * radiance * visible;
#else
    float cosL = max(nDotL, 0.0);
    lo += brdfEval(b, l, cosL) * radiance * (cosL * visible);
#endif
  } while (++i < count);
  return lo;
}
