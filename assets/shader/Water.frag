#version 430 core
// Mixes the reflection (rendered from the mirrored camera) and the refraction (direct view) of
// the scene with a Fresnel term, rippled by the noise texture of random directions.
in vec4 clipSpace;
in vec3 worldPos;
in vec3 worldNormal;

out vec4 FragColor;

uniform sampler2D reflectionTexture;  // unit 4
uniform sampler2D refractionTexture;  // unit 5
uniform sampler2D noiseTex;           // unit 6: 64 x 64 unit directions in xy, nearest, repeat
uniform float u_time;
uniform float moveFactor;  // sin of the time: the ripples sway back and forth
uniform vec3 cameraPos;
uniform vec3 lightPos;
uniform int debugCam;

const float waterLevel = 13.0;
const float waterIor = 1.33;
const float f0 = 0.02;  // reflectance of water seen head-on
const float rippleScale = 0.45;  // noise texels per world unit
const float distortionStrength = 0.018;  // in texture coordinates, for water close by
const vec3 shallowTint = vec3(0.62, 0.86, 0.88);
const vec3 deepColor = vec3(0.02, 0.10, 0.14);

// Smooth noise from the nearest-filtered directions: interpolate the four texels by hand.
vec2 rippleAt(vec2 p) {
  vec2 cell = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  ivec2 c = ivec2(cell);
  vec2 a = texelFetch(noiseTex, (c + ivec2(0, 0)) & 63, 0).xy;
  vec2 b = texelFetch(noiseTex, (c + ivec2(1, 0)) & 63, 0).xy;
  vec2 d = texelFetch(noiseTex, (c + ivec2(0, 1)) & 63, 0).xy;
  vec2 e = texelFetch(noiseTex, (c + ivec2(1, 1)) & 63, 0).xy;
  return mix(mix(a, b, f.x), mix(d, e, f.x), f.y);
}

// Keeps a lookup inside the texture, so distorted samples never wrap to the opposite edge.
vec2 inside(vec2 uv) { return clamp(uv, vec2(0.002), vec2(0.998)); }

void main() {
  vec2 p = worldPos.xz * rippleScale;
  vec2 ripple = rippleAt(p + vec2(0.31, 0.17) * u_time + 0.35 * moveFactor) +
                0.6 * rippleAt(1.9 * p.yx - vec2(0.23, -0.29) * u_time + vec2(17.0, 5.0));
  ripple *= 0.625;

  vec3 up = normalize(worldNormal);
  if (up.y < 0.0) up = -up;
  vec3 n = normalize(up + vec3(ripple.x, 0.0, ripple.y) * 0.12);

  bool above = cameraPos.y >= waterLevel;
  vec3 toEye = cameraPos - worldPos;
  float eyeDistance = length(toEye);
  vec3 v = toEye / max(eyeDistance, 1e-4);
  vec3 facing = above ? n : -n;

  // Projective coordinates; the mirrored camera sees the plane upside down.
  vec2 screen = clipSpace.xy / clipSpace.w * 0.5 + 0.5;
  // Far water ripples less on screen; near the borders the distortion fades so nothing is
  // pulled in from beyond the edge of the textures.
  float border = min(min(screen.x, 1.0 - screen.x), min(screen.y, 1.0 - screen.y));
  float fade = smoothstep(0.0, 0.05, border) / (1.0 + 0.04 * eyeDistance);
  vec2 offset = ripple * distortionStrength * fade;

  vec3 reflection = texture(reflectionTexture, inside(vec2(screen.x, 1.0 - screen.y) + offset)).rgb;
  vec3 refraction = texture(refractionTexture, inside(screen + offset)).rgb;
  if (debugCam == 1 && cameraPos.y <= -waterLevel) {
    // Below y = -13 the mirrored view is taken at that plane and no longer lines up with this one.
    reflection = deepColor;
  }

  float cosView = clamp(dot(v, facing), 0.0, 1.0);
  float fresnel;
  if (above) {
    fresnel = f0 + (1.0 - f0) * pow(1.0 - cosView, 5.0);
  } else {
    // From below, light leaving the water is bent away from the normal: beyond the critical
    // angle the surface is a perfect mirror of the scene under water.
    float sinT2 = waterIor * waterIor * (1.0 - cosView * cosView);
    fresnel = sinT2 >= 1.0 ? 1.0 : f0 + (1.0 - f0) * pow(1.0 - sqrt(1.0 - sinT2), 5.0);
  }
  // The water itself veils what lies beyond it, the more the flatter the view.
  float veil = above ? 0.15 + 0.3 * (1.0 - cosView) : 0.1;
  vec3 surface = fresnel * (above ? reflection : reflection * shallowTint);

  // Highlight of the light, where it shines on the side the camera looks from.
  vec3 toLight = lightPos - worldPos;
  if ((toLight.y > 0.0) == above) {
    vec3 l = normalize(toLight);
    vec3 h = normalize(l + v);
    vec3 sharp = normalize(up + vec3(ripple.x, 0.0, ripple.y) * 0.3);
    float spec = pow(max(dot(above ? sharp : -sharp, h), 0.0), 180.0);
    surface += vec3(1.0, 0.96, 0.88) * spec * 1.2;
  }

  // Where the refraction texture holds nothing, the view beyond the surface is what the lit pass
  // left in the target (the pool under its murk): blend over it instead of over black.
  vec3 color;
  float alpha = 1.0;
  if (dot(refraction, vec3(1.0)) > 0.01) {
    color = surface + (1.0 - fresnel) * mix(refraction * shallowTint, deepColor, veil);
  } else {
    alpha = max(fresnel + (1.0 - fresnel) * veil, 1e-3);
    color = (surface + (1.0 - fresnel) * veil * deepColor) / alpha;
  }
  FragColor = vec4(color, alpha);
}
