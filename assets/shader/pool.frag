#version 430 core
// Fine derivatives (per row and column of a quad) where the driver has them; elsewhere the plain
// ones, which most drivers take fine anyway.
#extension GL_ARB_derivative_control : enable
#ifdef GL_ARB_derivative_control
#define dFdxQuad dFdxFine
#define dFdyQuad dFdyFine
#else
#define dFdxQuad dFdx
#define dFdyQuad dFdy
#endif
// The pool basin: the lighting of texture_pbr.frag, plus moving caustics below the water and,
// with "fogOn", an underwater tint that thickens with depth.
//
// Also fast on software rasterisers: llvmpipe runs both sides of every branch (masked) and pays
// dearly for loop turns and for picking a sampler from an array, so a fragment's cost is the code
// it passes through, not what it needs. The shadow taps are therefore few and written out, the
// light loop turns exactly once per light, and per-fragment work stays out of it.
#define MAX_LIGHTS 24

struct PointLight {
  vec3 color;     // colour x intensity, candela
  vec3 position;  // world
};

in vec3 worldPos;
in vec3 worldNormal;
in vec2 texCoord;
in vec4 clipPos;

uniform vec3 camera_world;
uniform int numberOfLights;
uniform PointLight pointLights[MAX_LIGHTS];
// Start-up bindings give every sampler its own unit of the right type even before the passes
// send theirs (GL refuses draws where a 2D and a cube sampler share a unit).
layout(binding = 1) uniform samplerCube depthMap[MAX_LIGHTS];
uniform vec2 near_far_light;
uniform int shadowMode;  // 0 soft, 1 hard, 2 none
layout(binding = 25) uniform sampler2D ssaoMap;
uniform int aoOn;
uniform int fogOn;
uniform float u_time;
uniform vec4 pbrTextures;  // x base colour, y metallic-roughness, z occlusion, w normal map
layout(binding = 26) uniform sampler2D albedoMap;
layout(binding = 27) uniform sampler2D metallicRoughnessMap;
layout(binding = 28) uniform sampler2D aoMap;
layout(binding = 29) uniform sampler2D normalMap;

out vec4 fragColor;

const float PI = 3.14159265;
// The pool program is not sent the scene's shadow settings: fixed ones of the same look.
const float sh_bias = 0.05;
const float waterHeight = 13.0;
const vec3 waterTint = vec3(0.010, 0.045, 0.050);
// Intensities are candela (KHR_lights_punctual). Blender's exporter writes W x 683 / (4 pi) for a
// point lamp, so dividing by 683 gives back W/sr, the radiometric unit Blender renders with: a
// scene lit as in Blender looks as bright as it does there.
const float exposure = 1.0 / 683.0;
const float ambientLevel = 0.03;
// Below this (display-linear) a light's contribution is invisible: no shadow samples for it.
const float negligible = 0.0005;
// Soft-shadow disk radius per unit of distance to the light.
const float penumbra = 0.008;

// sRGB transfer functions as polynomial and square-root fits (within 0.5 % of the exact curves).
vec3 srgbToLinear(vec3 c) {
  return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878);
}

vec3 linearToSrgb(vec3 c) {
  vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
  return max(0.585122381 * s1 + 0.783140355 * s2 - 0.368262736 * s3, 0.0);
}

// Filmic curve (Narkowicz's fit of ACES): highlights roll off instead of clipping to flat white.
vec3 toneMap(vec3 x) {
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// Tangent frame from screen-space derivatives (no tangents are imported). glTF normal maps point
// green towards the top of the image, i.e. towards decreasing v.
vec3 perturbNormal(vec3 n, vec3 p, vec2 uv) {
  vec3 dp1 = dFdx(p), dp2 = dFdy(p);
  vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
  vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
  vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
  float scale = max(dot(t, t), dot(b, b));
  vec3 m = texture(normalMap, uv).xyz * 2.0 - 1.0;
  vec3 perturbed = normalize(mat3(t, -b, n * sqrt(scale)) * m);
  return scale > 1e-20 ? perturbed : n;  // degenerate texture coordinates keep the surface normal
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
  float radius = shadowMode == 1 ? 0.0 : max(2.0 * texel, penumbra) * d;
  vec3 t0 = p + offset * radius, t1 = p - offset * radius;
  vec2 limit = (vec2(length(t0), length(t1)) - sh_bias) / near_far_light.y;
  vec2 stored = vec2(textureLod(depthMap[i], t0, 0.0).r, textureLod(depthMap[i], t1, 0.0).r);
  return 0.5 * (step(limit.x, stored.x) + step(limit.y, stored.y));
}

// The mean of a value over the fragment's 2 x 2 quad, from its fine derivatives: the four pixels
// of a quad pool their taps (eight for soft shadows) at the price of two each. A quad is shaded
// for one triangle, so the taps never mix across silhouettes.
float quadMean(float v, vec2 side) {
  float dx = dFdxQuad(v), dy = dFdyQuad(v);
  return v + 0.5 * (side.x * dx + side.y * dy) + 0.25 * side.x * side.y * dFdyQuad(dx);
}

// Interfering travelling waves, sharpened into thin bright ridges that drift with time.
float caustics(vec2 p, float t) {
  vec2 q = p + 0.4 * vec2(sin(p.y * 0.9 + t * 0.7), cos(p.x * 0.8 - t * 0.6));
  float v = sin(dot(q, vec2(0.80, 0.60)) * 2.1 + t * 1.3) +
            sin(dot(q, vec2(-0.50, 0.87)) * 2.6 - t * 1.1) +
            sin(dot(q, vec2(0.20, -0.98)) * 3.0 + t * 0.9);
  float ridge = 1.0 - abs(v) / 3.0;
  float r2 = ridge * ridge;
  float r4 = r2 * r2;
  return r4 * r4 * r2;
}

void main() {
  vec3 albedo = pbrTextures.x > 0.5 ? srgbToLinear(texture(albedoMap, texCoord).rgb) : vec3(0.8);
  vec2 mr = pbrTextures.y > 0.5 ? texture(metallicRoughnessMap, texCoord).gb : vec2(0.6, 0.0);
  float roughness = clamp(mr.x, 0.04, 1.0);
  float metallic = mr.y;
  float occlusion = pbrTextures.z > 0.5 ? texture(aoMap, texCoord).r : 1.0;
  if (aoOn == 1) occlusion *= texture(ssaoMap, clipPos.xy / clipPos.w * 0.5 + 0.5).r;

  vec3 ng = normalize(worldNormal);
  if (!gl_FrontFacing) ng = -ng;
  vec3 n = pbrTextures.w > 0.5 ? perturbNormal(ng, worldPos, texCoord) : ng;
  vec3 v = normalize(camera_world - worldPos);
  float nDotV = max(dot(n, v), 1e-4);
  vec3 f0 = mix(vec3(0.04), albedo, metallic);
  vec3 diffuse = (1.0 - metallic) * albedo / PI;
  // GGX with Schlick-Smith visibility, per-fragment parts hoisted out of the light loop.
  float a = roughness * roughness;
  float a2 = a * a;
  float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  float visV = nDotV * (1.0 - k) + k;
  // All cube maps share one size: one shadow texel spans 2 / size at unit distance.
  float texel = 2.0 / float(textureSize(depthMap[0], 0).x);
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
  // Soft shadows pool eight taps per quad; hard shadows take one comparison per pixel, not pooled.
  bool pooled = shadowMode == 0;

  float depth = max(waterHeight - worldPos.y, 0.0);
  // Caustics fade in just below the surface and blur out further down.
  float causticLight = 2.5 * caustics(worldPos.xz, u_time) * clamp(depth * 2.0, 0.0, 1.0) *
                       exp(-depth * 0.08);
  vec3 lit = diffuse * (1.0 + causticLight);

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
    float nDotL = dot(n, l);
    float cosTheta = dot(ng, l);
    vec3 radiance = pointLights[i].color * (exposure * invD * invD);
    // Facing away (by the surface or its normal map) or too faint to see: no light.
    bool reached = i < count && nDotL > 0.0 && cosTheta > 0.0 &&
                   max(radiance.r, max(radiance.g, radiance.b)) * nDotL >= negligible;
    // Taken in uniform control flow, where the quad's derivatives are defined.
    float own = shadowMode == 2 ? 1.0 : shadowTaps(i, d, cosTheta, ng, texel, offset);
    float pooledShadow = quadMean(own, side);
    float visible = reached ? (pooled ? pooledShadow : own) : 0.0;
    vec3 h = normalize(v + l);
    float nDotH = max(dot(n, h), 0.0);
    float x = 1.0 - max(dot(h, v), 0.0);
    float x2 = x * x;
    vec3 f = f0 + (1.0 - f0) * (x2 * x2 * x);
    float dd = nDotH * nDotH * (a2 - 1.0) + 1.0;
    float cosL = max(nDotL, 0.0);
    float specular = a2 / (PI * dd * dd) * 0.25 / (visV * (cosL * (1.0 - k) + k));
    lo += ((1.0 - f) * lit + specular * f) * radiance * (cosL * visible);
  } while (++i < count);

  vec3 ambient = ambientLevel * albedo * occlusion;
  vec3 color = ambient + lo;
  if (fogOn == 1) color = mix(color, waterTint, 1.0 - exp(-depth * 0.12));
  fragColor = vec4(linearToSrgb(toneMap(color)), 1.0);
}
