#version 430 core
// The scene in a spot or directional light's shadow map.
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 modelMatrix;
uniform mat4 lightViewProjection;

out vec3 worldPos;

#include "mask_vertex.glsl"

void main() {
  passMaskInputs(aTexCoord);
  vec4 world = modelMatrix * vec4(aPos, 1.0);
  worldPos = world.xyz;
  gl_Position = lightViewProjection * world;
}
