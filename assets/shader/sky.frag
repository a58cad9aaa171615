#version 430 core
// The environment behind everything, in linear light.
in vec3 direction;
out vec4 color;

uniform samplerCube environment;
uniform float intensity;

void main() {
  color = vec4(textureLod(environment, direction, 0.0).rgb * intensity, 1.0);
}
