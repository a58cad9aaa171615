#version 430 core
// The near, outer side of a refractive object, with its centre and size for bounding the bend.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;

uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;

out vec3 worldPos;
out vec3 worldNormal;
out float glassRadius;
flat out vec3 glassCentre;

void main() {
  vec4 world = modelMatrix * vec4(aPos, 1.0);
  worldPos = world.xyz;
  worldNormal = normalMatrix * aNormal;
  // The mesh's origin and the distance from it: centre and radius for a ball, a fair size for
  // other shapes.
  glassCentre = (modelMatrix * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
  glassRadius = length(world.xyz - glassCentre);
  gl_Position = viewProjMatrix * world;
}
