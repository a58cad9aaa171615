#version 430 core
// Fine derivatives (per row and column of a quad) where the driver has them; elsewhere the plain
// ones, which most drivers take fine anyway.
#extension GL_ARB_derivative_control : enable
#extension GL_ARB_post_depth_coverage : enable
#ifdef GL_ARB_derivative_control
#define dFdxQuad dFdxFine
#define dFdyQuad dFdyFine
#else
#define dFdxQuad dFdx
#define dFdyQuad dFdy
#endif
// The glTF metallic-roughness material lit by up to 24 lights: point lights with cube-map
// shadows, spot and directional lights with one shadow map each.

in vec3 worldPos;
in vec3 worldNormal;
in vec4 clipPos;

#include "bench_parts.glsl"
#include "hidden_skip.glsl"
#include "common.glsl"
#include "view_ray.glsl"
#include "material.glsl"
#include "layers.glsl"
#include "lighting.glsl"
#ifdef IMAGE_LIGHT
#include "image_light.glsl"
#endif
#include "projected_lights.glsl"

layout(binding = 25) uniform sampler2D ssaoMap;
uniform int aoOn;

#include "layers_shade.glsl"

out vec4 fragColor;

void main() {
  SKIP_HIDDEN_FRAGMENT();
#ifdef MATERIAL_LAYERS
  fragColor = layeredColor();
#else
  vec4 base = materialBaseColor();
#ifdef UNLIT
  // Unlit: the base colour as it stands, no light.
  fragColor = vec4(base.rgb, materialAlpha(base.a));
#else
  vec2 rm = materialRoughnessMetallic();
  float roughness = clamp(rm.x, 0.04, 1.0);
  float metallic = clamp(rm.y, 0.0, 1.0);
  float occlusion = materialOcclusion();
  float screenOcclusion = aoOn == 1 ? texture(ssaoMap, clipPos.xy / clipPos.w * 0.5 + 0.5).r : 1.0;
  occlusion *= screenOcclusion;

  vec3 ng = normalize(worldNormal);
  if (!gl_FrontFacing) ng = -ng;
  vec3 n = materialNormal(ng, worldPos);
  Brdf b = brdfSetup(n, towardsEye(worldPos, camera_world), base.rgb, metallic, roughness);
  vec3 lo = pointLighting(ng, b) + projectedLighting(ng, b);

  // The faint ambient term alone would hide the screen-space occlusion at night, so contacts and
  // creases also lose up to half of the direct light.
  lo *= mix(1.0, screenOcclusion, 0.5);
#ifdef IMAGE_LIGHT
  vec3 ambient = imageLight(b, base.rgb, metallic, roughness, occlusion);
#else
  vec3 ambient = ambientLevel * base.rgb * occlusion;
#endif
  // Emission is added after lighting: never shadowed or occluded. Linear light: exposure, tone
  // curve and sRGB come at the end of the frame.
  fragColor = vec4(ambient + lo + materialEmission(), materialAlpha(base.a));
#endif
#endif
}
