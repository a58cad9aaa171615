#version 430 core
// Writes the outward normal of the back face, encoded n * 0.5 + 0.5 so that the unsigned texture
// keeps its sign; alpha 1 marks the pixels the object covers.
in vec3 worldPos;
in vec3 worldNormal;

out vec4 FragColor;

uniform vec3 camera_world;
#include "view_ray.glsl"

#include "mask_fragment.glsl"

void main() {
  alphaMaskCut();
  vec3 n = normalize(worldNormal);
  // Seen from the camera the far side's outward normal points away from it.
  if (dot(n, towardsEye(worldPos, camera_world)) > 0.0) n = -n;
  FragColor = vec4(n * 0.5 + 0.5, 1.0);
}
