#version 430 core
// The scene in a spot or directional light's shadow map.
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 modelMatrix;
uniform mat4 lightViewProjection;

out vec3 worldPos;

#include "mask_vertex.glsl"
#include "skinning.glsl"
#include "instancing.glsl"

void main() {
  passMaskInputs(aTexCoord);
  beginSkin();
  vec4 world = modelMatrix * instancePosition(skinPosition(aPos));
  worldPos = world.xyz;
  gl_Position = lightViewProjection * world;
}
