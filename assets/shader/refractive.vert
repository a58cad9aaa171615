#version 430 core
// The near, outer side of a refractive object, with its centre and outline on screen for bounding
// the bend.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;

#include "mask_vertex.glsl"
#include "skinning.glsl"
#include "instancing.glsl"

uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;
uniform vec3 camera_world;
uniform vec2 resolution;

out vec3 worldPos;
out vec3 worldNormal;
out float glassRadius;
flat out vec3 glassCentre;
flat out vec2 centrePixel;
flat out float radiusPixels;

vec2 toPixel(vec3 world) {
  vec4 clip = viewProjMatrix * vec4(world, 1.0);
  return (clip.xy / max(clip.w, 1e-4) * 0.5 + 0.5) * resolution;
}

void main() {
  passMaskInputs(aTexCoord);
  beginSkin();
  vec4 world = modelMatrix * instancePosition(skinPosition(aPos));
  worldPos = world.xyz;
  worldNormal = normalMatrix * instanceNormal(skinNormal(aNormal));
  // The mesh's origin (this copy's) and the distance from it: centre and radius for a ball, a
  // fair size for other shapes.
  glassCentre = (modelMatrix * instancePosition(vec4(0.0, 0.0, 0.0, 1.0))).xyz;
  glassRadius = length(world.xyz - glassCentre);
  // The outline on screen, taken as a disc around the centre with this vertex's distance as its
  // radius (the same all over a ball).
  vec3 axis = normalize(glassCentre - camera_world);
  vec3 side = normalize(cross(axis, abs(axis.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
  centrePixel = toPixel(glassCentre);
  radiusPixels = length(toPixel(glassCentre + side * glassRadius) - centrePixel);
  gl_Position = viewProjMatrix * world;
}
