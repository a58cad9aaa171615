#version 430 core
in vec3 fromLight;

uniform vec2 near_far;

void main() {
  // Distance to the light over the far plane: the lit pass compares distances directly.
  gl_FragDepth = length(fromLight) / near_far.y;
}
