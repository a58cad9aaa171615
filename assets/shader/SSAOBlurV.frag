#version 430 core
// Vertical half of a separable blur that stays on one surface. Five taps weighted
// 1/2, 1, 1, 1, 1/2 average exactly one 4-pixel period of the occlusion pass's interleaved
// slices. A neighbour counts only as much as it lies on the centre's plane (the centre's normal
// and position), so occlusion does not bleed across silhouettes or onto the background. The four
// neighbours are written out side by side: a software rasteriser pays for loop turns.
in vec2 TexCoords;
out float FragColor;

uniform sampler2D ssaoInput;
uniform sampler2D gPosition;
uniform sampler2D gNormal;

const ivec2 direction = ivec2(0, 1);

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(ssaoInput, 0) - 1;
  vec3 n0 = texelFetch(gNormal, pixel, 0).xyz;
  vec3 p0 = texelFetch(gPosition, pixel, 0).xyz;
  // Off-plane distance (relative to depth) at which a neighbour's weight halves.
  float sharpness = 1.0 / max(0.02 * 0.02 * p0.z * p0.z, 1e-12);

  ivec2 q0 = clamp(pixel - 2 * direction, ivec2(0), last);
  ivec2 q1 = clamp(pixel - direction, ivec2(0), last);
  ivec2 q2 = clamp(pixel + direction, ivec2(0), last);
  ivec2 q3 = clamp(pixel + 2 * direction, ivec2(0), last);
  vec3 p_0 = texelFetch(gPosition, q0, 0).xyz, p_1 = texelFetch(gPosition, q1, 0).xyz;
  vec3 p_2 = texelFetch(gPosition, q2, 0).xyz, p_3 = texelFetch(gPosition, q3, 0).xyz;
  vec4 occlusion = vec4(texelFetch(ssaoInput, q0, 0).r, texelFetch(ssaoInput, q1, 0).r,
                        texelFetch(ssaoInput, q2, 0).r, texelFetch(ssaoInput, q3, 0).r);
  vec4 offPlane = vec4(dot(n0, p_0 - p0), dot(n0, p_1 - p0), dot(n0, p_2 - p0), dot(n0, p_3 - p0));
  // Background holds z = 0 and never contributes.
  vec4 onSurface = vec4(lessThan(vec4(p_0.z, p_1.z, p_2.z, p_3.z), vec4(0.0)));
  vec4 w = vec4(0.5, 1.0, 1.0, 0.5) * onSurface / (1.0 + offPlane * offPlane * sharpness);
  float blurred = (texelFetch(ssaoInput, pixel, 0).r + dot(occlusion, w)) / (1.0 + dot(w, vec4(1.0)));
  // Background stays open.
  FragColor = dot(n0, n0) < 0.25 ? 1.0 : blurred;
}
