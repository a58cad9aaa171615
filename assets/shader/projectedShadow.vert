#version 430 core
// The scene in a spot or directional light's shadow map.
layout(location = 0) in vec3 aPos;

uniform mat4 modelMatrix;
uniform mat4 lightViewProjection;

out vec3 worldPos;

void main() {
  vec4 world = modelMatrix * vec4(aPos, 1.0);
  worldPos = world.xyz;
  gl_Position = lightViewProjection * world;
}
