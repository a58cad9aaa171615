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
// The pool basin: the lighting of texture_pbr.frag, plus moving caustics below the water and,
// with "fogOn", an underwater tint that thickens with depth.

in vec3 worldPos;
in vec3 worldNormal;
in vec4 clipPos;

// The pool program is not sent the scene's shadow settings: fixed ones of the same look.
#define FIXED_SHADOW_SETTINGS
#include "bench_parts.glsl"
#include "hidden_skip.glsl"
#include "common.glsl"
#include "view_ray.glsl"
#include "material.glsl"
#include "lighting.glsl"
#ifdef IMAGE_LIGHT
#include "image_light.glsl"
#endif
#include "projected_lights.glsl"

uniform int fogOn;
uniform float u_time;

out vec4 fragColor;

#include "pool_tint.glsl"

// Interfering travelling waves, sharpened into thin bright ridges that drift with time.
float caustics(vec2 p, float t) {
  vec2 q = p + 0.4 * vec2(sin(p.y * 0.9 + t * 0.7), cos(p.x * 0.8 - t * 0.6));
  float v = sin(dot(q, vec2(0.80, 0.60)) * 2.1 + t * 1.3) +
            sin(dot(q, vec2(-0.50, 0.87)) * 2.6 - t * 1.1) +
            sin(dot(q, vec2(0.20, -0.98)) * 3.0 + t * 0.9);
  float ridge = 1.0 - abs(v) / 3.0;
  float r2 = ridge * ridge;
  float r4 = r2 * r2;
  return r4 * r4 * r2;
}

void main() {
  SKIP_HIDDEN_FRAGMENT();
  vec4 base = materialBaseColor();
  vec2 rm = materialRoughnessMetallic();
  float roughness = clamp(rm.x, 0.04, 1.0);
  float metallic = clamp(rm.y, 0.0, 1.0);
  // No screen-space occlusion: the basin is drawn in the water's views too, which have none.
  float occlusion = materialOcclusion();

  vec3 ng = normalize(worldNormal);
  if (!gl_FrontFacing) ng = -ng;
  vec3 n = materialNormal(ng, worldPos);
  Brdf b = brdfSetup(n, towardsEye(worldPos, camera_world), base.rgb, metallic, roughness);

  float depth = max(waterHeight - worldPos.y, 0.0);
  // Caustics fade in just below the surface and blur out further down.
  float causticLight = 2.5 * caustics(worldPos.xz, u_time) * clamp(depth * 2.0, 0.0, 1.0) *
                       exp(-depth * 0.08);
  b.diffuse *= 1.0 + causticLight;
  vec3 lo = pointLighting(ng, b) + projectedLighting(ng, b);

#ifdef IMAGE_LIGHT
  vec3 ambient = imageLight(b, base.rgb, metallic, roughness, occlusion);
#else
  vec3 ambient = ambientLevel * base.rgb * occlusion;
#endif
  vec3 color = ambient + lo + materialEmission();
  if (fogOn == 1) color = underwaterTint(color, depth);
  // Linear light: exposure, tone curve and sRGB come at the end of the frame.
  fragColor = vec4(color, materialAlpha(base.a));
}
