#version 430 core
// The end of the frame: the linear light of the scene, exposed, with the bloom put in place of
// the bright light it was made from (so the glow moves light rather than adding it), through the
// filmic tone curve, then encoded as sRGB for the window. Built per case: SCALED (the frame is
// smaller than the output and is scaled up) and BLOOM (a uniform choice would run both sides on
// software rasterisers).
in vec2 uv;
out vec4 color;

uniform sampler2D scene;  // linear light, the frame's size
uniform sampler2D bloom;  // the chain's top level, half the frame's size
uniform float exposure;
uniform float threshold;
uniform float bloomStrength;
uniform float bloomScale;  // 1 / the number of levels summed into the top one

vec3 linearToSrgb(vec3 c) {
  vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
  return max(0.585122381 * s1 + 0.783140355 * s2 - 0.368262736 * s3, 0.0);
}

// Filmic curve (Narkowicz's fit of ACES): highlights roll off instead of clipping to flat white.
vec3 toneMap(vec3 x) {
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

void main() {
#ifdef SCALED
  vec3 light = texture(scene, uv).rgb;
#else
  vec3 light = texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb;
#endif
  vec3 c = clamp(light * exposure, vec3(0.0), vec3(60000.0));
  if (any(isnan(c))) c = vec3(0.0);
#ifdef BLOOM
  vec3 bright = max(c - threshold, vec3(0.0));
  c += bloomStrength * (bloomScale * texture(bloom, uv).rgb - bright);
#endif
  color = vec4(linearToSrgb(toneMap(max(c, vec3(0.0)))), 1.0);
}
