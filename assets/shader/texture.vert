#version 430 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;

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

const float waterHeight = 13.0;

void main() {
  vec4 world = modelMatrix * vec4(aPos, 1.0);
  worldPos = world.xyz;
  worldNormal = normalMatrix * aNormal;
  texCoord = aTexCoord;
  gl_Position = viewProjMatrix * world;
  clipPos = gl_Position;
  // The water views keep what lies beyond the plane y = 13 as seen from the eye: the mirrored
  // (reflection) eye is below the plane and keeps what is above it, the direct (refraction) eye
  // is above it and keeps what is below.
  gl_ClipDistance[0] =
      waterClip == 1 ? (world.y - waterHeight) * sign(waterHeight - camera_world.y) : 1.0;
}
