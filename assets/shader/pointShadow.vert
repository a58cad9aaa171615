#version 430 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 modelMatrix;

#include "mask_vertex.glsl"

void main() {
  passMaskInputs(aTexCoord);
  gl_Position = modelMatrix * vec4(aPos, 1.0);
}
