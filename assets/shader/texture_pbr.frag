#version 430 core
// Metallic-roughness PBR lit by up to 24 point lights with cube-map shadows.
#define MAX_LIGHTS 24
#define MAX_SHADOW_SAMPLES 32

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
uniform float sh_bias;
uniform int sh_samples;
uniform int shadowMode;  // 0 soft, 1 hard, 2 none
layout(binding = 25) uniform sampler2D ssaoMap;
uniform int aoOn;
uniform vec4 pbrTextures;  // x base colour, y metallic-roughness, z occlusion, w normal map
layout(binding = 26) uniform sampler2D albedoMap;
layout(binding = 27) uniform sampler2D metallicRoughnessMap;
layout(binding = 28) uniform sampler2D aoMap;
layout(binding = 29) uniform sampler2D normalMap;

out vec4 fragColor;

const float PI = 3.14159265;
// Intensities are candela (KHR_lights_punctual). Blender's exporter writes W x 683 / (4 pi) for a
// point lamp, so dividing by 683 gives back W/sr, the radiometric unit Blender renders with: a
// scene lit as in Blender looks as bright as it does there.
const float exposure = 1.0 / 683.0;
const float ambientLevel = 0.03;
// Below this (in display-linear units) a light's contribution is invisible: no shadow lookups.
const float negligible = 0.0005;

vec3 srgbToLinear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 linearToSrgb(vec3 c) {
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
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
  if (scale < 1e-20) return n;  // degenerate texture coordinates
  float invmax = inversesqrt(scale);
  vec3 m = texture(normalMap, uv).xyz * 2.0 - 1.0;
  return normalize(mat3(t * invmax, -b * invmax, n) * m);
}

// Fixed shadow sample pattern on the unit disk: four on the rim first (a quick verdict for fully
// lit or fully shadowed fragments), then a spiral filling the inside.
vec2 diskSample(int k, int count) {
  if (k < 4) {
    float a = (float(k) + 0.5) * (PI * 0.5);
    return vec2(cos(a), sin(a));
  }
  float r = sqrt((float(k - 4) + 0.5) / float(count - 4));
  float a = float(k) * 2.39996323;
  return r * vec2(cos(a), sin(a));
}

// Fraction of light i that reaches the fragment. `n` is the geometric normal; `d` the distance.
float shadowFactor(int i, vec3 toLight, float d, vec3 n) {
  float far = near_far_light.y;
  // World size of one shadow texel at this distance (a cube face spans 90 degrees).
  float texel = 2.0 * d / float(textureSize(depthMap[i], 0).x);
  vec3 l = toLight / d;
  float cosTheta = clamp(dot(n, l), 0.0, 1.0);
  // Normal offset: move the lookup off the surface by a texel or two (more at grazing angles),
  // so the surface does not shadow itself; the small depth bias covers the rest.
  vec3 p = worldPos + n * texel * (1.0 + 2.0 * (1.0 - cosTheta));
  vec3 dir = p - pointLights[i].position;
  float current = length(dir) - sh_bias;
  if (shadowMode == 1) {
    return current <= textureLod(depthMap[i], dir, 0.0).r * far ? 1.0 : 0.0;
  }
  // Filter radius grows with the distance to the light: soft edges that widen like a penumbra.
  float radius = max(2.0 * texel, 0.012 * d);
  vec3 axis = abs(l.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  vec3 tu = normalize(cross(axis, dir)) * radius;
  vec3 tv = normalize(cross(dir, tu)) * radius;
  int count = clamp(sh_samples, 1, MAX_SHADOW_SAMPLES);
  float lit = 0.0;
  int first = min(count, 4);
  for (int k = 0; k < first; ++k) {
    vec2 o = diskSample(k, count);
    lit += current <= textureLod(depthMap[i], dir + o.x * tu + o.y * tv, 0.0).r * far ? 1.0 : 0.0;
  }
  if (count <= 4 || lit == 0.0 || lit == float(first)) return lit / float(first);
  for (int k = 4; k < count; ++k) {
    vec2 o = diskSample(k, count);
    lit += current <= textureLod(depthMap[i], dir + o.x * tu + o.y * tv, 0.0).r * far ? 1.0 : 0.0;
  }
  return lit / float(count);
}

float distributionGgx(float nDotH, float roughness) {
  float a = roughness * roughness;
  float a2 = a * a;
  float d = nDotH * nDotH * (a2 - 1.0) + 1.0;
  return a2 / (PI * d * d);
}

float geometrySmith(float nDotV, float nDotL, float roughness) {
  float r = roughness + 1.0;
  float k = r * r / 8.0;
  return (nDotV / (nDotV * (1.0 - k) + k)) * (nDotL / (nDotL * (1.0 - k) + k));
}

vec3 fresnelSchlick(float cosTheta, vec3 f0) {
  return f0 + (1.0 - f0) * pow(clamp(1.0 - cosTheta, 0.0, 1.0), 5.0);
}

void main() {
  vec3 albedo = pbrTextures.x > 0.5 ? srgbToLinear(texture(albedoMap, texCoord).rgb) : vec3(0.8);
  float roughness = 0.6;
  float metallic = 0.0;
  if (pbrTextures.y > 0.5) {
    vec2 mr = texture(metallicRoughnessMap, texCoord).gb;
    roughness = mr.x;
    metallic = mr.y;
  }
  roughness = clamp(roughness, 0.04, 1.0);
  float occlusion = pbrTextures.z > 0.5 ? texture(aoMap, texCoord).r : 1.0;
  if (aoOn == 1) {
    vec2 screen = clipPos.xy / clipPos.w * 0.5 + 0.5;
    occlusion *= texture(ssaoMap, screen).r;
  }

  vec3 ng = normalize(worldNormal);
  if (!gl_FrontFacing) ng = -ng;
  vec3 n = pbrTextures.w > 0.5 ? perturbNormal(ng, worldPos, texCoord) : ng;
  vec3 v = normalize(camera_world - worldPos);
  float nDotV = max(dot(n, v), 1e-4);
  vec3 f0 = mix(vec3(0.04), albedo, metallic);
  vec3 diffuse = (1.0 - metallic) * albedo / PI;

  vec3 lo = vec3(0.0);
  int count = min(numberOfLights, MAX_LIGHTS);
  for (int i = 0; i < count; ++i) {
    vec3 toLight = pointLights[i].position - worldPos;
    float d2 = max(dot(toLight, toLight), 1e-8);
    float d = sqrt(d2);
    vec3 l = toLight / d;
    float nDotL = dot(n, l);
    // Facing away (by the true surface or its normal map): no light, no shadow lookups.
    if (nDotL <= 0.0 || dot(ng, l) <= 0.0) continue;
    vec3 radiance = pointLights[i].color * (exposure / d2);
    if (max(radiance.r, max(radiance.g, radiance.b)) * nDotL < negligible) continue;
    float visible = shadowMode == 2 ? 1.0 : shadowFactor(i, toLight, d, ng);
    if (visible <= 0.0) continue;
    vec3 h = normalize(v + l);
    vec3 f = fresnelSchlick(max(dot(h, v), 0.0), f0);
    vec3 specular = distributionGgx(max(dot(n, h), 0.0), roughness) *
                    geometrySmith(nDotV, nDotL, roughness) * f / (4.0 * nDotV * nDotL + 1e-4);
    vec3 kd = vec3(1.0) - f;
    lo += (kd * diffuse + specular) * radiance * (nDotL * visible);
  }

  vec3 ambient = ambientLevel * albedo * occlusion;
  fragColor = vec4(linearToSrgb(toneMap(ambient + lo)), 1.0);
}
