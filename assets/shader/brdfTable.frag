#version 430 core
// The split-sum table: for n.v (x) and roughness (y), the scale (r) and bias (g) that turn F0 into
// the directional albedo of the GGX specular lobe with Smith visibility (k = a / 2 for image
// light), integrated over importance-sampled half vectors.
in vec2 uv;
out vec4 color;

uniform int sampleCount;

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
  float nDotV = uv.x;
  float roughness = uv.y;
  vec3 v = vec3(sqrt(1.0 - nDotV * nDotV), 0.0, nDotV);
  float a = roughness * roughness;
  float a2 = a * a;
  float k = a / 2.0;
  vec2 sum = vec2(0.0);
  uint count = uint(sampleCount);
  for (uint i = 0u; i < count; ++i) {
    vec2 xi = hammersley(i, count);
    float cosH = sqrt((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y));
    float sinH = sqrt(1.0 - cosH * cosH);
    float phi = 2.0 * PI * xi.x;
    vec3 h = vec3(sinH * cos(phi), sinH * sin(phi), cosH);
    float vDotH = dot(v, h);
    vec3 l = 2.0 * vDotH * h - v;
    float nDotL = l.z;
    if (nDotL > 0.0 && vDotH > 0.0) {
      float g = nDotV / (nDotV * (1.0 - k) + k) * nDotL / (nDotL * (1.0 - k) + k);
      float visibility = g * vDotH / (cosH * nDotV);
      float fc = pow(1.0 - vDotH, 5.0);
      sum += vec2((1.0 - fc) * visibility, fc * visibility);
    }
  }
  color = vec4(sum / float(count), 0.0, 1.0);
}
