/*
 * Measures overdraw by drawing the same geometry into an offscreen float target with additive
 * blending, so each pixel ends up holding its number of fragments. Three measurements share that
 * target, each starting from a clear and ending in a read-back sum. They differ in depth state
 * alone, which makes their totals comparable.
 */
#include "render/overdraw_count.h"

#include <GL/glew.h>

#include <vector>

#include "render/gl_object.h"
#include "render/lit_pass.h"
#include "render/shader.h"

namespace {

// The summed counts of the target, and how many pixels hold any.
void readCounts(int width, int height, std::uint64_t& sum, std::uint64_t* covered) {
  std::vector<float> counts(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Each row is a whole number of 4-byte floats, so this alignment adds no padding and the rows
  // fill the vector exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, counts.data());
  sum = 0;
  std::uint64_t any = 0;
  for (float c : counts) {
    // Whole counts, exact in a 32-bit float far beyond any real overdraw.
    sum += static_cast<std::uint64_t>(c + 0.5f);
    any += c > 0.5f ? 1 : 0;
  }
  if (covered != nullptr) *covered = any;
}

}  // namespace

OverdrawCount countLitOverdraw(const Shader& counting, int width, int height) {
  GlFramebuffer framebuffer = GlFramebuffer::create();
  GlTexture counts = GlTexture::create();
  GlRenderbuffer depth = GlRenderbuffer::create();
  glBindTexture(GL_TEXTURE_2D, counts);
  // A float format is needed because a normalised one would clamp each pixel at 1, hiding every
  // layer after the first.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, counts, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  glViewport(0, 0, width, height);

  OverdrawCount result;
  result.pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDepthMask(GL_TRUE);

  // Every fragment.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Turning the test off also stops depth writes, so this round leaves the depth buffer cleared.
  glDisable(GL_DEPTH_TEST);
  drawLitGeometry(counting);
  readCounts(width, height, result.rasterised, &result.covered);

  // Those that pass the lit pass's own test, in its order.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  drawLitGeometry(counting);
  readCounts(width, height, result.shaded, nullptr);

  // Depth first, then only the fragments at the depth it left.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The pre-pass must fill depth without counting. The mask comes after the clear, since glClear
  // obeys it too.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  drawLitGeometry(counting);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The repeated draw must produce exactly the same depths to pass. Coplanar fragments that tie
  // for nearest are each counted.
  glDepthFunc(GL_EQUAL);
  glDepthMask(GL_FALSE);
  drawLitGeometry(counting);
  readCounts(width, height, result.afterPrepass, nullptr);

  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return result;
}
