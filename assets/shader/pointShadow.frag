#version 430 core
in vec3 fromLight;

uniform vec2 near_far;

// The geometry stage renames the mask inputs.
#ifndef ONE_FACE
#define texCoord gTexCoord
#define texCoord1 gTexCoord1
#define vertexColor gVertexColor
#endif
#include "mask_fragment.glsl"

void main() {
  alphaMaskCut();
  // Distance to the light over the far plane: the lit pass compares distances directly.
  gl_FragDepth = length(fromLight) / near_far.y;
}
