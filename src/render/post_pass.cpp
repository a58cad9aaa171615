/*
 * Turns the rendered frame into the displayed image. The expected order is resolve, which copies
 * the scene into a half-float texture, then bloom, which builds a blurred chain from that texture,
 * then toneMap, which combines both into the target framebuffer. The chain shrinks level by level
 * and is added back upwards, so its first texture carries the whole result. Every step after the
 * resolve is one triangle drawn over the viewport.
 */
#include "render/post_pass.h"

#include <GL/glew.h>

#include <algorithm>
#include <iostream>
#include <string>

// Reads nothing from elsewhere: the frame loop hands in the settings' exposure and bloom.

namespace {

// `levels` > 1: room for a mip chain (filtered without it: the chain is made and read by others).
GlFramebuffer halfFloatTarget(GlTexture& texture, int width, int height, int levels = 1) {
  GlFramebuffer framebuffer = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  texture = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, texture);
  // Storage is immutable: size and level count are fixed here, so another size needs a new
  // texture.
  glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA16F, width, height);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::cout << "ERROR::FRAMEBUFFER:: Framebuffer is not complete!" << std::endl;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return framebuffer;
}

// Full-viewport draws ignore the scene's depth, culling, blending and polygon mode.
struct FlatState {
  GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  GLboolean cull = glIsEnabled(GL_CULL_FACE);
  // Two entries because GL may write a front and a back mode. Restoring uses the first for both,
  // as core profiles accept nothing but GL_FRONT_AND_BACK.
  GLint polygon[2] = {GL_FILL, GL_FILL};
  FlatState() {
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  ~FlatState() {
    if (depth == GL_TRUE) glEnable(GL_DEPTH_TEST);
    if (cull == GL_TRUE) glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygon[0]));
  }
};

// No vertex data is supplied, so the vertex shader has to make the three positions itself. Core
// profiles still demand a bound vertex array.
void drawTriangle(unsigned int vertexArray) {
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

}  // namespace

// Halves the frame, rounding down, until the shorter side would fall below 4 or the limit is
// reached. 1920 x 1080 gives 960 x 540, 480 x 270 and so on to 7 x 4 if the limit allows; 3 x 2 is
// dropped. The first level is kept however small, so a 5 x 5 frame still gets 2 x 2.
std::vector<std::pair<int, int>> bloomLevelSizes(int frameWidth, int frameHeight) {
  std::vector<std::pair<int, int>> sizes;
  int w = frameWidth, h = frameHeight;
  while (static_cast<int>(sizes.size()) < maxBloomLevels) {
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    if (std::min(w, h) < 4 && !sizes.empty()) break;
    sizes.emplace_back(w, h);
  }
  return sizes;
}

PostPass::PostPass(int frameWidth, int frameHeight, int outputW, int outputH)
    : width(frameWidth),
      height(frameHeight),
      outputWidth(outputW > 0 ? outputW : frameWidth),
      outputHeight(outputH > 0 ? outputH : frameHeight) {
  firstDownProgram = std::make_unique<Shader>("assets/shader/fullscreen.vert",
                                              "assets/shader/bloomDown.frag", nullptr,
                                              "#define FIRST_STEP\n");
  downProgram = std::make_unique<Shader>("assets/shader/fullscreen.vert",
                                         "assets/shader/bloomDown.frag");
  upProgram = std::make_unique<Shader>("assets/shader/fullscreen.vert",
                                       "assets/shader/bloomUp.frag");
  // Counts a full mip chain down to one texel: 1920 gives 11 levels, as 1920 >> 10 is 1 and 1920
  // >> 11 is 0. glTexStorage2D rejects more levels than that.
  int levels = 1;
  while ((std::max(width, height) >> levels) > 0) ++levels;
  hdrFramebuffer = halfFloatTarget(hdrTexture, std::max(width, 1), std::max(height, 1), levels);
  for (auto [w, h] : bloomLevelSizes(std::max(width, 1), std::max(height, 1))) {
    GlTexture texture;
    bloomFramebuffers.push_back(halfFloatTarget(texture, w, h));
    bloomTextures.push_back(std::move(texture));
  }
  emptyVertexArray = GlVertexArray::create();
}

void PostPass::resolve(unsigned int sourceFramebuffer) const {
  resolve(sourceFramebuffer, glm::ivec4(0, 0, width, height));
}

// `rect` is x, y, width and height, while the blit takes corners: (100, 50, 200, 80) ends at (300,
// 130). Source and destination rectangles are identical, which a multisampled source requires.
// Pixels outside keep their earlier content.
void PostPass::resolve(unsigned int sourceFramebuffer, const glm::ivec4& rect) const {
  if (rect.z <= 0 || rect.w <= 0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, sourceFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hdrFramebuffer);
  glBlitFramebuffer(rect.x, rect.y, rect.x + rect.z, rect.y + rect.w, rect.x, rect.y,
                    rect.x + rect.z, rect.y + rect.w, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void PostPass::bloom(float exposure) const {
  FlatState state;
  glActiveTexture(GL_TEXTURE0);
  std::vector<std::pair<int, int>> sizes = bloomLevelSizes(std::max(width, 1), std::max(height, 1));
  for (std::size_t i = 0; i < bloomTextures.size(); ++i) {
    // The program changes at level 0 and level 1 alone; deeper levels keep the second program and
    // its uniforms, and just swap target, viewport and source.
    if (i <= 1) {
      const Shader& down = i == 0 ? *firstDownProgram : *downProgram;
      down.bind();
      down.setUniformInt("source", 0);
      down.setUniformFloat("exposure", exposure);
      down.setUniformFloat("threshold", bloomThreshold);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, bloomFramebuffers[i]);
    glViewport(0, 0, sizes[i].first, sizes[i].second);
    // Each level reads the one before it, never the texture it is drawing into, which GL leaves
    // undefined.
    glBindTexture(GL_TEXTURE_2D, i == 0 ? hdrTexture : bloomTextures[i - 1]);
    drawTriangle(emptyVertexArray);
  }
  // Back up: each level adds the spread level below it, so the top holds the sum of all.
  const Shader& up = *upProgram;
  up.bind();
  up.setUniformInt("source", 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // Runs from the smallest level to the top: with three levels, 2 is added into 1, then 1 into 0.
  // This order lets each sum carry on upwards. A single level needs no step.
  for (std::size_t i = bloomTextures.size(); i-- > 1;) {
    glBindFramebuffer(GL_FRAMEBUFFER, bloomFramebuffers[i - 1]);
    glViewport(0, 0, sizes[i - 1].first, sizes[i - 1].second);
    glBindTexture(GL_TEXTURE_2D, bloomTextures[i]);
    drawTriangle(emptyVertexArray);
  }
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
}

void PostPass::toneMap(unsigned int targetFramebuffer, float exposure, bool bloomOn,
                       float bloomStrength) const {
  FlatState state;
  glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
  glViewport(0, 0, outputWidth, outputHeight);
  // At the output's size each pixel reads its own texel, exactly; a smaller frame is filtered.
  bool scaled = outputWidth != width || outputHeight != height;
  bool withBloom = bloomOn && !bloomTextures.empty();
  // Each of the four combinations is compiled on first use and kept. Taking a reference makes the
  // assignment below fill the cache itself.
  std::unique_ptr<Shader>& program = tonePrograms[scaled][withBloom];
  if (!program) {
    std::string defines = std::string(scaled ? "#define SCALED\n" : "") + (withBloom ? "#define BLOOM\n" : "");
    program = std::make_unique<Shader>("assets/shader/fullscreen.vert", "assets/shader/toneMap.frag",
                                       nullptr, defines);
  }
  const Shader& tone = *program;
  tone.bind();
  tone.setUniformInt("scene", 0);
  tone.setUniformInt("bloom", 1);
  tone.setUniformFloat("exposure", exposure);
  tone.setUniformFloat("threshold", bloomThreshold);
  tone.setUniformFloat("bloomStrength", bloomStrength);
  // The top level holds the sum of all levels, so dividing by their number turns it into an
  // average: 8 levels give 0.125. This keeps the brightness from growing with the frame size.
  tone.setUniformFloat("bloomScale", bloomTextures.empty() ? 0.0f : 1.0f / static_cast<float>(bloomTextures.size()));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, bloomTextures.empty() ? 0 : bloomTextures[0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, hdrTexture);
  drawTriangle(emptyVertexArray);
  // Both textures are released so that neither stays bound when a later frame draws into it, and
  // unit 0 is left active.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}
