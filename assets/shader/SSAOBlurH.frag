#version 430 core
// Horizontal half of a separable blur that stays on one surface. Five taps weighted
// 1/2, 1, 1, 1, 1/2 average exactly one 4-pixel period of the occlusion pass's interleaved
// slices. A neighbour counts only as much as it lies on the centre's plane (the centre's normal
// and position), so occlusion does not bleed across silhouettes or onto the background.
in vec2 TexCoords;
out float FragColor;

uniform sampler2D ssaoInput;
uniform sampler2D gPosition;
uniform sampler2D gNormal;

const ivec2 direction = ivec2(1, 0);

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec3 n0 = texelFetch(gNormal, pixel, 0).xyz;
  if (dot(n0, n0) < 0.25) {  // background stays open
    FragColor = 1.0;
    return;
  }
  ivec2 last = textureSize(ssaoInput, 0) - 1;
  vec3 p0 = texelFetch(gPosition, pixel, 0).xyz;
  // Off-plane distance (relative to depth) at which a neighbour's weight halves.
  float sharpness = 1.0 / max(0.02 * 0.02 * p0.z * p0.z, 1e-12);

  float sum = texelFetch(ssaoInput, pixel, 0).r;
  float weights = 1.0;
  for (int i = -2; i <= 2; ++i) {
    if (i == 0) continue;
    ivec2 q = clamp(pixel + i * direction, ivec2(0), last);
    vec3 p = texelFetch(gPosition, q, 0).xyz;
    float offPlane = dot(n0, p - p0);
    // Background holds z = 0 and never contributes.
    float w = p.z < 0.0 ? (abs(i) == 2 ? 0.5 : 1.0) / (1.0 + offPlane * offPlane * sharpness) : 0.0;
    sum += texelFetch(ssaoInput, q, 0).r * w;
    weights += w;
  }
  FragColor = sum / weights;
}
