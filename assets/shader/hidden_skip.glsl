// With several samples a pixel, the rasteriser runs the shader for a block of pixels even when the
// depth test has already failed for every sample of them. Taking the depth test first and reading
// which samples passed it lets a wholly hidden 2 x 2 quad stop at once. The whole quad or nothing:
// the soft shadows and the texture lookups read their neighbours in the quad. Cut-outs
// (ALPHA_MASK) decide their coverage in the shader, so their depth must be written after it: they
// keep the late test. Needs fine derivatives to see each neighbour of the quad.
#if defined(GL_ARB_post_depth_coverage) && defined(GL_ARB_derivative_control) && \
    !defined(ALPHA_MASK) && !defined(BENCH_NO_HIDDEN_SKIP)
layout(early_fragment_tests) in;
layout(post_depth_coverage) in;
#include "quad.glsl"
void skipHiddenQuad() {
  if (wholeQuad(gl_SampleMaskIn[0] == 0 ? 1.0 : 0.0)) discard;
}
#define SKIP_HIDDEN_FRAGMENT() skipHiddenQuad()
#else
#define SKIP_HIDDEN_FRAGMENT()
#endif
