#version 430 core
// Fine derivatives (per row and column of a quad) where the driver has them; elsewhere the plain
// ones, which most drivers take fine anyway.
#extension GL_ARB_derivative_control : enable
#ifdef GL_ARB_derivative_control
#define dFdxQuad dFdxFine
#define dFdyQuad dFdyFine
#else
#define dFdxQuad dFdx
#define dFdyQuad dFdy
#endif
// The pool basin under the water, seen from above it. The water's refraction view has just lit
// this basin from this same eye, and the water drawn later covers it with that view: so the frame
// takes these pixels from the view, tinted as the lit basin is, instead of lighting them again.
// The basin's own program comes next and finds them drawn at its depth, so it skips them. Only
// 2 x 2 quads wholly under the water are taken here, since the basin's program pools its shadow
// taps over whole quads; a pixel the view holds nothing for is left to that program as well.

in vec3 worldPos;

#include "pool_tint.glsl"
#include "quad.glsl"

layout(binding = 5) uniform sampler2D refractionTexture;
uniform vec2 frameSize;

out vec4 fragColor;

void main() {
  if (!wholeQuad(worldPos.y < waterHeight ? 1.0 : 0.0)) discard;
  vec4 seen = texture(refractionTexture, gl_FragCoord.xy / frameSize);
  if (seen.a < 0.5) discard;
  fragColor = vec4(underwaterTint(seen.rgb, waterHeight - worldPos.y), 1.0);
}
