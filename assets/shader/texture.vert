#version 430 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
#ifdef VERTEX_COLOR
layout(location = 3) in vec4 aColor;
out vec4 vertexColor;
#endif
#ifdef TEXCOORD_1
layout(location = 4) in vec2 aTexCoord1;
out vec2 texCoord1;
#endif
#ifdef VERTEX_TANGENT
layout(location = 5) in vec4 aTangent;
out vec4 worldTangent;
#endif

#include "skinning.glsl"
#include "instancing.glsl"

uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;
uniform vec3 camera_world;
// 1 while clip distance 0 is enabled (see lit_pass.cpp).
uniform int waterClip;

out vec3 worldPos;
out vec3 worldNormal;
out vec2 texCoord;
out vec4 clipPos;
// Depth-only programs (depth_only.frag) draw with this same vertex stage: their depths must equal
// the lit programs' bit for bit, or an equal-depth test after them drops pixels.
invariant gl_Position;

const float waterHeight = 13.0;

void main() {
  beginSkin();
  vec4 world = modelMatrix * instancePosition(skinPosition(aPos));
  worldPos = world.xyz;
  worldNormal = normalMatrix * instanceNormal(skinNormal(aNormal));
  texCoord = aTexCoord;
#ifdef VERTEX_COLOR
  vertexColor = aColor;
#endif
#ifdef TEXCOORD_1
  texCoord1 = aTexCoord1;
#endif
#ifdef VERTEX_TANGENT
  worldTangent = vec4(mat3(modelMatrix) * instanceDirection(skinDirection(aTangent.xyz)), aTangent.w);
#endif
  gl_Position = viewProjMatrix * world;
  clipPos = gl_Position;
  // The water views keep what lies beyond the plane y = 13 as seen from the eye: the mirrored
  // (reflection) eye is below the plane and keeps what is above it, the direct (refraction) eye
  // is above it and keeps what is below.
  gl_ClipDistance[0] =
      waterClip == 1 ? (world.y - waterHeight) * sign(waterHeight - camera_world.y) : 1.0;
}
