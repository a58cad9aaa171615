// Spot and directional lights, the first numberOfProjectedShadows of them with one shadow map
// each (a layer of one 2D array): the spot's in perspective down its axis, the sun's orthographic
// over the scene. The others light without a shadow. Shared by the lit programs;
// needs common.glsl and lighting.glsl (shadow settings, rangeWindow) and the input worldPos.
//
// The loop turns once per such light (a do-while: a for loop spends one more, masked, turn on
// software rasterisers, which run a loop's body until no pixel is left in it); without one it
// turns once, adding nothing. The taps use the hardware's bilinear depth comparison and no
// derivatives.
#define MAX_PROJECTED 24

struct ProjectedLight {
  vec3 color;         // colour x intensity: candela for a spot, lux for a sun
  vec4 position;      // a spot: world position, w = 1; a sun: the unit direction towards it, w = 0
  vec3 direction;     // where the light shines
  vec2 cone;          // spot falloff: cos(angle off the axis) x cone.x + cone.y; (0, 1) for a sun
  float invRange;     // 1 / range; 0 without one (always for a sun)
  mat4 shadowMatrix;  // world to its map's clip space
  vec2 shadowScale;   // x: world size of a map texel (at unit distance for a spot); y: 1 / depth span
};

uniform int numberOfProjected;
uniform int numberOfProjectedShadows;
uniform ProjectedLight projectedLights[MAX_PROJECTED];
layout(binding = 34) uniform sampler2DArrayShadow projectedShadowMaps;

// Fraction of projected light j that reaches the fragment: one tap, or for soft shadows two
// mirrored taps 1.5 texels out at a per-pixel angle, each a bilinear comparison of four texels.
// A spot's map holds distance / far, a sun's the depth along its direction; a normal offset of one
// to three texels (more at grazing angles) covers the texels' own depth steps.
float projectedShadow(int j, float d, float cosTheta, vec3 ng, vec2 spin) {
  vec4 pos = projectedLights[j].position;
  vec2 scale = projectedLights[j].shadowScale;
  float texel = scale.x * mix(1.0, d, pos.w);
  vec3 p = worldPos + ng * (texel * (3.0 - 2.0 * cosTheta));
  vec4 c = projectedLights[j].shadowMatrix * vec4(p, 1.0);
  vec3 ndc = c.xyz / c.w;
  float depth = pos.w > 0.5 ? length(p - pos.xyz) * scale.y : ndc.z * 0.5 + 0.5;
  float ref = min(depth - max(sh_bias * scale.y, 2.0 / 65535.0), 1.0);
  vec2 uv = ndc.xy * 0.5 + 0.5;
  float radius = shadowMode == 0 && sh_samples > 1 ? 1.5 / float(textureSize(projectedShadowMaps, 0).x) : 0.0;
  vec2 o = spin * radius;
  float layer = float(j);
  return 0.5 * (texture(projectedShadowMaps, vec4(uv + o, layer, ref)) +
                texture(projectedShadowMaps, vec4(uv - o, layer, ref)));
}

// Direct light of every spot and directional light on a surface with geometric normal ng (facing
// the eye) and the BRDF b, shadowed.
vec3 projectedLighting(vec3 ng, Brdf b) {
#if defined(BENCH_NO_PROJECTED_LIGHTS) || defined(NO_PROJECTED_LIGHTS)
  // NO_PROJECTED_LIGHTS: no spot's cone meets the draw and there is no sun; each light would add
  // exactly nothing.
  return vec3(0.0);
#endif
  vec3 lo = vec3(0.0);
  int count = min(numberOfProjected, MAX_PROJECTED);
  float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  float angle = 6.2831853 * noise;
  vec2 spin = vec2(cos(angle), sin(angle));
  int j = 0;
  do {
    vec4 pos = projectedLights[j].position;
    // A sun's "position" is the unit direction towards it: distance 1, no falloff.
    vec3 toLight = pos.xyz - worldPos * pos.w;
    float invD = inversesqrt(max(dot(toLight, toLight), 1e-8));
    float d = 1.0 / invD;
    vec3 l = toLight * invD;
    vec2 cone = projectedLights[j].cone;
    float spot = clamp(dot(l, -projectedLights[j].direction) * cone.x + cone.y, 0.0, 1.0);
    float falloff = spot * spot * invD * invD * rangeWindow(d, projectedLights[j].invRange);
    vec3 radiance = projectedLights[j].color * (exposure * falloff);
    float nDotL = dot(b.n, l);
    float cosTheta = dot(ng, l);
#ifdef TRANSMISSION_LIGHTING
    // Light from behind a transmissive surface: shadowed on that side (see lighting.glsl).
    vec3 lit = cosTheta < 0.0 ? -ng : ng;
    float visible = shadowMode == 2 || j >= numberOfProjectedShadows ? 1.0 : projectedShadow(j, d, abs(cosTheta), lit, spin);
    vec3 light = layeredLight(b, l, nDotL) * radiance * (visible * step(0.0, nDotL * cosTheta));
#else
    float visible = shadowMode == 2 || j >= numberOfProjectedShadows ? 1.0 : projectedShadow(j, d, cosTheta, ng, spin);
#ifdef MATERIAL_LAYERS
    vec3 light = layeredLight(b, l, nDotL) * radiance * (visible * step(0.0, cosTheta));
#else
    float cosL = max(nDotL, 0.0);
    vec3 light = brdfEval(b, l, cosL) * radiance * (cosL * visible * step(0.0, cosTheta));
#endif
#endif
    // Picked, not multiplied: the empty turn of a scene without such lights reads an unset light
    // whose shadow lookup is not a number.
    lo += j < count ? light : vec3(0.0);
  } while (++j < count);
  return lo;
}
