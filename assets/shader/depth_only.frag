#version 430 core
// Depth alone, drawn with texture.vert so that every position comes out exactly as the lit
// programs compute it; alpha-masked materials cut where the lit shader cuts. With COUNT_FRAGMENTS
// (the benchmark's overdraw count) every fragment that passes writes 1, summed by additive
// blending.
#include "mask_fragment.glsl"

#ifdef COUNT_FRAGMENTS
out vec4 fragCount;
#endif

void main() {
  alphaMaskCut();
#ifdef COUNT_FRAGMENTS
  fragCount = vec4(1.0);
#endif
}
