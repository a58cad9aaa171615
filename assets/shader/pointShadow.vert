#version 430 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 modelMatrix;

#include "mask_vertex.glsl"
#include "skinning.glsl"
#include "instancing.glsl"

#ifdef ONE_FACE
// One cube face a draw, without the geometry stage: the face's view and projection here.
uniform mat4 faceMatrix;
uniform vec3 lightPos;
out vec3 fromLight;
#endif

void main() {
  passMaskInputs(aTexCoord);
  beginSkin();
  vec4 world = modelMatrix * instancePosition(skinPosition(aPos));
#ifdef ONE_FACE
  fromLight = world.xyz - lightPos;
  gl_Position = faceMatrix * world;
#else
  gl_Position = world;
#endif
}
