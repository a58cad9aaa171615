#version 430 core
// Glass: the view ray is bent into the object through the front normal and out again through the
// back normal, and the finished image behind the object is read where the bent ray lands.
in vec3 worldPos;
in vec3 worldNormal;
in float glassRadius;
flat in vec3 glassCentre;
flat in vec2 centrePixel;
flat in float radiusPixels;

out vec4 FragColor;

uniform mat4 viewProjMatrix;
uniform vec3 camera_world;
uniform vec2 resolution;
uniform float ior;
uniform sampler2D envMap;        // the frame so far, resolved, without the refractive objects
uniform sampler2D backNormals;   // n * 0.5 + 0.5 of the far side; alpha 1 where it is drawn

#include "common.glsl"
#include "view_ray.glsl"
#ifdef IMAGE_LIGHT
#include "image_light.glsl"
#endif

// Brightest light the glass passes on: it bends a small bright lamp or the moon across whole
// facets, which would otherwise bloom into a white blot.
const float mirrorLimit = 1.5;

const vec3 glassTint = vec3(0.92, 0.97, 1.0);
// How far behind the glass the background is taken to lie, in radii: past the focal length of a
// ball (ior / (2 (ior - 1)) radii, 5.5 for ior 1.1), so the image behind it shows upside down and
// magnified, as in a crystal ball.
const float backgroundDistance = 8.0;

// A soft limit: about x for small x, never beyond 1.
float soft(float x) { return x * inversesqrt(1.0 + x * x); }

bool covered(vec2 pixel) {
  return texelFetch(backNormals, ivec2(pixel), 0).a > 0.5;
}

// What a ray leaving the glass along `direction` meets: the frame behind the glass at `pixel`;
// with image light, the environment where the frame holds nothing there (alpha 0: no surface
// and no sky was drawn) or the lookup found no pixel behind the glass.
vec3 behind(vec2 pixel, bool found, vec3 direction) {
  vec4 frame = texelFetch(envMap, ivec2(pixel), 0);
#ifdef IMAGE_LIGHT
  if (!found || frame.a < 0.5)
    return capBrightness(environmentIntensity * environmentRadiance(direction, 0.0), mirrorLimit);
#endif
  return capBrightness(frame.rgb, mirrorLimit);
}

// The pixel to read for a ray leaving this point bent by `deviation` (per unit of distance): the
// sideways shift the background shows at `distance`, seen at the glass's own depth. Long shifts
// near the rim are eased, and the lookup is kept within the object's disc (a ball's outline) and
// within its footprint on screen, so that objects beside the glass are not smeared into it.
vec2 lookup(vec3 deviation, float distance, out bool found) {
  found = true;
  vec2 here = gl_FragCoord.xy;
  vec4 clip = viewProjMatrix * vec4(worldPos + deviation * distance, 1.0);
  vec2 offset = (clip.xy / max(clip.w, 1e-4) * 0.5 + 0.5) * resolution - here;
  float shift = length(offset);
  float longest = 2.5 * radiusPixels;
  if (shift > 1e-3) offset *= longest * soft(shift / longest) / shift;
  // Squeeze the lookups into the disc smoothly, so that the rim shows a compressed image rather
  // than streaks.
  vec2 fromCentre = here + offset - centrePixel;
  float reach = length(fromCentre);
  float disc = 0.95 * radiusPixels;
  if (reach > 1e-3) offset = centrePixel + fromCentre * (disc * soft(reach / disc) / reach) - here;
  // Off the screen, or off the object, pull the lookup back toward this pixel.
  for (int i = 0; i < 6; ++i) {
    vec2 p = here + offset;
    if (all(greaterThan(p, vec2(0.0))) && all(lessThan(p, resolution)) && covered(p)) return p;
    offset *= 0.6;
  }
  found = false;
  return here;
}

#include "mask_fragment.glsl"

void main() {
  alphaMaskCut();
  vec3 view = -towardsEye(worldPos, camera_world);
  vec3 front = normalize(worldNormal);
  if (dot(front, view) > 0.0) front = -front;

  // The rays are bent as if they came from afar along the line to the object's centre: the object
  // then acts as a lens of its own, however close the camera is.
  vec3 axis = camera_forward.w > 0.5 ? camera_forward.xyz : normalize(glassCentre - camera_world);
  vec3 bent = axis;
  vec4 backTexel = texelFetch(backNormals, ivec2(gl_FragCoord.xy), 0);
  if (backTexel.a > 0.5) {
    vec3 back = normalize(backTexel.xyz * 2.0 - 1.0);
    vec3 inside = refract(axis, front, 1.0 / ior);
    vec3 leaving = refract(inside, -back, ior);
    // Past the critical angle the ray stays inside: let it leave the way it is mirrored.
    bent = dot(leaving, leaving) > 0.0 ? leaving : reflect(inside, -back);
  }
  bool found;
  vec2 pixel = lookup(bent - axis, backgroundDistance * max(glassRadius, 1e-3), found);
  vec3 color = behind(pixel, found, normalize(view + bent - axis)) * glassTint;

  // Toward the rim the glass mirrors more than it lets through: a pale sheen, and a glint where
  // the mirrored view ray points up to the sky.
  float cosView = clamp(dot(-view, front), 0.0, 1.0);
  float f0 = (ior - 1.0) * (ior - 1.0) / ((ior + 1.0) * (ior + 1.0));
  float edge = 1.0 - cosView;
  float fresnel = f0 + (1.0 - f0) * edge * edge * edge * edge * edge;
#ifdef IMAGE_LIGHT
  // The mirrored view ray shows the environment.
  vec3 mirrored =
      capBrightness(environmentIntensity * environmentRadiance(reflect(view, front), 0.0), mirrorLimit);
  color = mix(color, mirrored, fresnel);
#else
  vec3 sheen = mix(color, vec3(0.9, 0.95, 1.0), 0.6);
  color = mix(color, sheen, fresnel * 0.85);
  float glint = max(reflect(view, front).y, 0.0);
  glint *= glint; glint *= glint; glint *= glint; glint *= glint; glint *= glint;
  color += vec3(0.9, 0.95, 1.0) * (0.5 * glint);
#endif
  FragColor = vec4(color, 1.0);
}
