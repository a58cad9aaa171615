#version 430 core
// Vertical half of a separable blur that stays on one surface: neighbours count only as much as
// they share the centre's plane and facing, so occlusion does not bleed across silhouettes.
in vec2 TexCoords;
out float FragColor;

uniform sampler2D ssaoInput;
uniform sampler2D gPosition;
uniform sampler2D gNormal;

const ivec2 direction = ivec2(0, 1);

void main() {
  ivec2 size = textureSize(ssaoInput, 0);
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec3 n0 = texelFetch(gNormal, pixel, 0).xyz;
  if (dot(n0, n0) < 0.25) {  // background
    FragColor = 1.0;
    return;
  }
  vec3 p0 = texelFetch(gPosition, pixel, 0).xyz;
  // Distance from the centre's tangent plane that halves a neighbour's weight, relative to depth.
  float planeScale = 1.0 / (0.02 * max(-p0.z, 1e-3));

  // Taps -4..4 with half weight at the ends: on an undisturbed surface this is exactly the mean of
  // one full period of the 8 x 8 noise, so the pattern cancels.
  float sum = 0.0;
  float weights = 0.0;
  for (int i = -4; i <= 4; ++i) {
    ivec2 q = clamp(pixel + i * direction, ivec2(0), size - 1);
    vec3 n = texelFetch(gNormal, q, 0).xyz;
    vec3 p = texelFetch(gPosition, q, 0).xyz;
    float facing = max(dot(n0, n), 0.0);  // 0 for background (zero normal)
    facing *= facing;
    facing *= facing;
    float planeDistance = abs(dot(n0, p - p0)) * planeScale;
    float w = (abs(i) == 4 ? 0.5 : 1.0) * facing * facing / (1.0 + planeDistance * planeDistance);
    sum += texelFetch(ssaoInput, q, 0).r * w;
    weights += w;
  }
  FragColor = sum / weights;  // the centre always weighs 1
}
