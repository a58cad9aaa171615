#version 430 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 modelMatrix;

#include "mask_vertex.glsl"
#include "skinning.glsl"
#include "instancing.glsl"

void main() {
  passMaskInputs(aTexCoord);
  beginSkin();
  gl_Position = modelMatrix * instancePosition(skinPosition(aPos));
}
