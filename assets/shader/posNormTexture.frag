#version 430 core
// Writes view-space position and unit normal. Where nothing is drawn the target keeps its clear
// value (0, 0, 0): a zero normal marks "no geometry" for the occlusion and blur passes.
in vec3 viewPosition;
in vec3 viewNormal;

layout(location = 0) out vec3 gPosition;
layout(location = 1) out vec3 gNormal;

#include "mask_fragment.glsl"

void main() {
  gPosition = viewPosition;
  vec3 n = viewNormal;
  // A mesh without usable normals still gets one: the face normal from the position derivatives
  // (taken outside the branch, where derivatives are defined).
  vec3 faceNormal = cross(dFdx(viewPosition), dFdy(viewPosition));
  if (dot(n, n) < 1e-12) n = faceNormal;
  if (dot(n, n) < 1e-24) n = vec3(0.0, 0.0, 1.0);
  n = normalize(n);
  // Seen from behind (a single-sided mesh drawn without culling), the surface faces the camera.
  if (!gl_FrontFacing) n = -n;
  gNormal = n;
  // Last, so the derivatives above are taken by the whole quad.
  alphaMaskCut();
}
