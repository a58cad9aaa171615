#version 430 core
// The sky: one triangle over the view at the far plane (depth 1), with the world direction of
// each pixel from the inverse view-projection. The pixel's points at depths -1 (near plane) and
// 0 give its direction: the far plane itself may be infinite (w = 0 there), and an orthographic
// view gets its forward axis everywhere. Both points move affinely with the pixel's position on
// screen, so the direction interpolates exactly.
uniform mat4 inverseViewProj;
out vec3 direction;

void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vec2 p = corner * 2.0 - 1.0;
  vec4 middle = inverseViewProj * vec4(p, 0.0, 1.0);
  vec4 near = inverseViewProj * vec4(p, -1.0, 1.0);
  direction = middle.xyz / middle.w - near.xyz / near.w;
  gl_Position = vec4(p, 1.0, 1.0);
  // The water views clip by distance 0: the sky is never clipped.
  gl_ClipDistance[0] = 1.0;
}
