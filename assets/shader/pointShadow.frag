#version 430 core
in vec4 fragPos;

uniform vec3 lightPos;
uniform vec2 near_far;

void main() {
  // Linear distance to the light over the far plane: the lit pass compares distances directly.
  gl_FragDepth = length(fragPos.xyz - lightPos) / near_far.y;
}
