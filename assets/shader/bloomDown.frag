#version 430 core
// One step down the bloom chain, to half the size of the source. Built twice: with FIRST_STEP and
// without (a uniform choice would run both sides on software rasterisers).
// First step: each output texel takes the four full-size texels it covers,
// exposed, and keeps only the light above the threshold; their mean keeps the energy exactly,
// so the end of the frame can take the same light back out at full size.
// Later steps: a five-tap filter of bilinear lookups (weights 4/8 centre, 1/8 each corner),
// normalised so that the chain neither gains nor loses light.
in vec2 uv;
out vec4 color;

uniform sampler2D source;
uniform float exposure;
uniform float threshold;

// Half floats top out near 65504; larger, infinite or undefined values would smear over the
// whole chain.
vec3 bright(vec3 c) {
  c = clamp(c * exposure, vec3(0.0), vec3(60000.0));
  if (any(isnan(c))) c = vec3(0.0);
  return max(c - threshold, vec3(0.0));
}

void main() {
#ifdef FIRST_STEP
  {
    ivec2 p = ivec2(gl_FragCoord.xy) * 2;
    ivec2 last = textureSize(source, 0) - 1;
    vec3 sum = bright(texelFetch(source, min(p, last), 0).rgb) +
               bright(texelFetch(source, min(p + ivec2(1, 0), last), 0).rgb) +
               bright(texelFetch(source, min(p + ivec2(0, 1), last), 0).rgb) +
               bright(texelFetch(source, min(p + ivec2(1, 1), last), 0).rgb);
    color = vec4(0.25 * sum, 1.0);
  }
#else
  {
    vec2 t = 1.0 / vec2(textureSize(source, 0));
    vec3 sum = 4.0 * texture(source, uv).rgb + texture(source, uv + vec2(-t.x, -t.y)).rgb +
               texture(source, uv + vec2(t.x, -t.y)).rgb + texture(source, uv + vec2(-t.x, t.y)).rgb +
               texture(source, uv + t).rgb;
    color = vec4(sum * 0.125, 1.0);
  }
#endif
}
