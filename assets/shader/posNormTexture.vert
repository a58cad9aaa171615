#version 430 core
// G-buffer geometry: positions and normals in the camera's view space.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 modelMatrix;
uniform mat3 normalMatrix;
uniform mat4 viewMatrix;
uniform mat4 projMatrix;

out vec3 viewPosition;
out vec3 viewNormal;

#include "mask_vertex.glsl"
#include "skinning.glsl"
#include "instancing.glsl"

void main() {
  passMaskInputs(aTexCoord);
  beginSkin();
  vec4 view = viewMatrix * (modelMatrix * instancePosition(skinPosition(aPos)));
  viewPosition = view.xyz;
  // The view matrix is rigid (rotation and translation), so its upper 3x3 carries normals.
  viewNormal = mat3(viewMatrix) * (normalMatrix * instanceNormal(skinNormal(aNormal)));
  gl_Position = projMatrix * view;
}
