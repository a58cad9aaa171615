#version 430 core
// The environment seen through a GGX lobe of one roughness, for one mip level of the prefiltered
// cube (split-sum, view = normal). Samples are importance-sampled half vectors; each reads the
// environment's mip whose texel covers the sample's solid angle, so a small bright spot is
// spread, not sparkled.
in vec3 direction;
out vec4 color;

uniform samplerCube environment;
uniform float roughness;
uniform int sampleCount;
uniform float sourceSize;  // edge of the environment's level 0

const float PI = 3.14159265;

vec2 hammersley(uint i, uint n) {
  uint b = i;
  b = (b << 16u) | (b >> 16u);
  b = ((b & 0x55555555u) << 1u) | ((b & 0xAAAAAAAAu) >> 1u);
  b = ((b & 0x33333333u) << 2u) | ((b & 0xCCCCCCCCu) >> 2u);
  b = ((b & 0x0F0F0F0Fu) << 4u) | ((b & 0xF0F0F0F0u) >> 4u);
  b = ((b & 0x00FF00FFu) << 8u) | ((b & 0xFF00FF00u) >> 8u);
  return vec2(float(i) / float(n), float(b) * 2.3283064365386963e-10);
}

void main() {
  vec3 n = normalize(direction);
  vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  vec3 tx = normalize(cross(up, n));
  vec3 ty = cross(n, tx);
  float a = roughness * roughness;
  float a2 = a * a;
  float texelAngle = 4.0 * PI / (6.0 * sourceSize * sourceSize);
  vec3 sum = vec3(0.0);
  float weight = 0.0;
  uint count = uint(sampleCount);
  for (uint i = 0u; i < count; ++i) {
    vec2 xi = hammersley(i, count);
    float cosH = sqrt((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y));
    float sinH = sqrt(1.0 - cosH * cosH);
    float phi = 2.0 * PI * xi.x;
    vec3 h = tx * (sinH * cos(phi)) + ty * (sinH * sin(phi)) + n * cosH;
    vec3 l = 2.0 * dot(n, h) * h - n;
    float nDotL = dot(n, l);
    if (nDotL > 0.0) {
      // pdf of l = D(h) cosH / (4 (v.h)) with v = n: D / 4.
      float dd = cosH * cosH * (a2 - 1.0) + 1.0;
      float pdf = a2 / (PI * dd * dd) * 0.25;
      float sampleAngle = 1.0 / (float(count) * pdf + 1e-6);
      float lod = roughness == 0.0 ? 0.0 : max(0.5 * log2(sampleAngle / texelAngle) + 1.0, 0.0);
      sum += textureLod(environment, l, lod).rgb * nDotL;
      weight += nDotL;
    }
  }
  color = vec4(sum / max(weight, 1e-6), 1.0);
}
