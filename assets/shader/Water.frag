#version 430 core
// Mixes the reflection (rendered from the mirrored camera) and the refraction (direct view) of
// the scene with a Fresnel term, rippled by the noise texture of random directions.
in vec4 clipSpace;
in vec3 worldPos;
in vec3 worldNormal;
in vec2 swell;

out vec4 FragColor;

uniform sampler2D reflectionTexture;  // unit 4
uniform sampler2D refractionTexture;  // unit 5
uniform sampler2D noiseTex;           // unit 6: 64 x 64 unit directions in xy, read filtered
uniform float u_time;
uniform float moveFactor;  // sin of the time: the ripples sway back and forth
uniform vec3 cameraPos;
uniform vec3 lightPos;
uniform int debugCam;

#include "view_ray.glsl"
#ifdef IMAGE_LIGHT
#include "common.glsl"
#include "image_light.glsl"

// Brightest mirrored light the surface passes on.
const float mirrorLimit = 1.5;
#endif

const float waterLevel = 13.0;
const float waterIor = 1.33;
const float f0 = 0.02;  // reflectance of water seen head-on
const float rippleScale = 0.85 / 64.0;  // noise texture widths per world unit, fine layer
const float distortionStrength = 0.018;  // in texture coordinates, for water close by
const vec3 shallowTint = vec3(0.62, 0.86, 0.88);
// Linear light, like the textures.
const vec3 deepColor = vec3(0.0015, 0.010, 0.017);
const vec3 murkColor = vec3(0.003, 0.022, 0.030);  // the pool's own murk, seen mirrored from below

// Keeps a lookup inside the texture, so distorted samples never reach past the opposite edge.
vec2 inside(vec2 uv) { return clamp(uv, vec2(0.0), vec2(0.9999)); }

float fifth(float x) {
  float x2 = x * x;
  return x2 * x2 * x;
}

void main() {
  // Two layers of smooth noise drifting against each other: the broad swell from the vertices,
  // the fine ripples here.
  vec2 p = worldPos.zx * rippleScale;
  vec2 ripple = 0.625 * swell +
                0.375 * texture(noiseTex, p + (vec2(17.0, 5.0) - vec2(0.23, -0.29) * u_time) / 64.0).xy;

  // The plane's normal, tilted a little by the ripples (worldNormal is the same everywhere).
  vec3 up = worldNormal.y < 0.0 ? -worldNormal : worldNormal;
  vec3 n = up + vec3(ripple.x, 0.0, ripple.y) * 0.12;

  bool above = cameraPos.y >= waterLevel;
  vec3 toEye = cameraPos - worldPos;
  float eyeDistance = length(toEye);
  vec3 v = towardsEye(worldPos, cameraPos);

  // Projective coordinates; the mirrored camera sees the plane upside down.
  vec2 screen = clipSpace.xy / clipSpace.w * 0.5 + 0.5;
  // Far water ripples less on screen; near the borders the distortion fades so nothing is
  // pulled in from beyond the edge of the textures.
  float border = min(min(screen.x, 1.0 - screen.x), min(screen.y, 1.0 - screen.y));
  float fade = clamp(border * 20.0, 0.0, 1.0) / (1.0 + 0.04 * eyeDistance);
  vec2 offset = ripple * (distortionStrength * fade);

  // The refraction is the size of the screen: the texel under the shifted pixel needs no
  // filtering. The reflection is half that size and is filtered.
  vec2 size = vec2(textureSize(refractionTexture, 0));
  // Alpha is 0 where a texture holds nothing.
  vec4 reflected = textureLod(reflectionTexture, inside(vec2(screen.x, 1.0 - screen.y) + offset), 0.0);
  vec4 refracted = texelFetch(refractionTexture, ivec2(inside(screen + offset) * size), 0);
  vec3 reflection = reflected.rgb;
  vec3 refraction = refracted.rgb;
  if (debugCam == 1 && cameraPos.y <= -waterLevel) {
    // Below y = -13 the mirrored view is taken at that plane and no longer lines up with this one.
    reflection = deepColor;
  }
  // From below, an empty reflection is the murky water under the surface, not black; the ripples
  // shade it a little.
#ifdef IMAGE_LIGHT
  // From above, where the mirrored view holds nothing the surface mirrors the environment.
  if (above && reflected.a < 0.5) {
    reflection = environmentIntensity * environmentRadiance(reflect(-v, normalize(n)), 0.0);
  }
#endif
  if (!above && reflected.a < 0.5) reflection = murkColor * (1.0 + 0.3 * ripple.x);
#ifdef IMAGE_LIGHT
  reflection = capBrightness(reflection, mirrorLimit);
#endif

  float cosView = clamp(above ? dot(v, n) : -dot(v, n), 0.0, 1.0);
  float fresnel;
  if (above) {
    fresnel = f0 + (1.0 - f0) * fifth(1.0 - cosView);
  } else {
    // From below, light leaving the water is bent away from the normal: beyond the critical
    // angle the surface is a perfect mirror of the scene under water.
    float sinT2 = waterIor * waterIor * (1.0 - cosView * cosView);
    fresnel = sinT2 >= 1.0 ? 1.0 : f0 + (1.0 - f0) * fifth(1.0 - sqrt(1.0 - sinT2));
  }
  // The water itself veils what lies beyond it, the more the flatter the view.
  float veil = above ? 0.15 + 0.3 * (1.0 - cosView) : 0.1;
  vec3 surface = fresnel * (above ? reflection : reflection * shallowTint);

  // Highlight of the light, where it shines on the side the camera looks from: a sharp lobe
  // (the 256th power) around the mirror direction, on ripples steeper than the refraction's.
  vec3 toLight = lightPos - worldPos;
  if ((toLight.y > 0.0) == above) {
    vec3 h = normalize(normalize(toLight) + v);
    vec3 sharp = normalize(up + vec3(ripple.x, 0.0, ripple.y) * 0.3);
    float s = max(above ? dot(sharp, h) : -dot(sharp, h), 0.0);
    s *= s; s *= s; s *= s; s *= s; s *= s; s *= s; s *= s; s *= s;
    surface += vec3(1.0, 0.96, 0.88) * (1.2 * s);
  }

  // Where the refraction texture holds nothing, the view beyond the surface is what the lit pass
  // left in the target (the pool under its murk): blend over it instead of over black.
  vec3 color;
  float alpha = 1.0;
  if (refracted.a > 0.5) {
    color = surface + (1.0 - fresnel) * mix(refraction * shallowTint, deepColor, veil);
  } else {
    alpha = max(fresnel + (1.0 - fresnel) * veil, 1e-3);
    color = (surface + (1.0 - fresnel) * veil * deepColor) / alpha;
  }
  FragColor = vec4(color, alpha);
}
