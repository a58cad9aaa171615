#version 430 core
// The water plane: world position for the ripples and the highlight, clip-space position for the
// projective lookups into the reflection and refraction textures.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;
uniform sampler2D noiseTex;  // unit 6: 64 x 64 unit directions in xy, read filtered
uniform float u_time;
uniform float moveFactor;

out vec4 clipSpace;
out vec3 worldPos;
out vec3 worldNormal;
out vec2 swell;  // the broad layer of ripples, smooth enough to be taken per vertex

void main() {
  vec4 world = modelMatrix * vec4(aPos, 1.0);
  worldPos = world.xyz;
  worldNormal = normalMatrix * aNormal;
  swell = textureLod(noiseTex, worldPos.xz * (0.45 / 64.0) +
                                   (vec2(0.31, 0.17) * u_time + 0.35 * moveFactor) / 64.0, 0.0).xy;
  clipSpace = viewProjMatrix * world;
  gl_Position = clipSpace;
}
