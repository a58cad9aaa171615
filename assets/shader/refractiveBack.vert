#version 430 core
// The far, inner side of a refractive object (the walk flips the culling around it).
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;

#include "mask_vertex.glsl"
#include "skinning.glsl"
#include "instancing.glsl"

uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;

out vec3 worldPos;
out vec3 worldNormal;

void main() {
  passMaskInputs(aTexCoord);
  beginSkin();
  vec4 world = modelMatrix * instancePosition(skinPosition(aPos));
  worldPos = world.xyz;
  worldNormal = normalMatrix * instanceNormal(skinNormal(aNormal));
  gl_Position = viewProjMatrix * world;
}
