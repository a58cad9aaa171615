#version 430 core
// Diffuse light from the environment around one normal, divided by pi: the cosine-weighted mean
// radiance, so a white Lambertian surface shows exactly this. Cosine-distributed samples read
// the mip whose texel covers each sample's solid angle.
in vec3 direction;
out vec4 color;

uniform samplerCube environment;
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
  float texelAngle = 4.0 * PI / (6.0 * sourceSize * sourceSize);
  vec3 sum = vec3(0.0);
  uint count = uint(sampleCount);
  for (uint i = 0u; i < count; ++i) {
    vec2 xi = hammersley(i, count);
    float cosT = sqrt(1.0 - xi.y);
    float sinT = sqrt(xi.y);
    float phi = 2.0 * PI * xi.x;
    vec3 l = tx * (sinT * cos(phi)) + ty * (sinT * sin(phi)) + n * cosT;
    float pdf = max(cosT, 0.02) / PI;
    float lod = max(0.5 * log2(1.0 / (float(count) * pdf) / texelAngle) + 1.0, 0.0);
    sum += textureLod(environment, l, lod).rgb;
  }
  color = vec4(sum / float(count), 1.0);
}
