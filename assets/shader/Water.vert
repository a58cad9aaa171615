#version 430 core
// The water plane: world position for the ripples and the highlight, clip-space position for the
// projective lookups into the reflection and refraction textures.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;

out vec4 clipSpace;
out vec3 worldPos;
out vec3 worldNormal;

void main() {
  vec4 world = modelMatrix * vec4(aPos, 1.0);
  worldPos = world.xyz;
  worldNormal = normalMatrix * aNormal;
  clipSpace = viewProjMatrix * world;
  gl_Position = clipSpace;
}
