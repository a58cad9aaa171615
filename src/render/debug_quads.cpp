/*
 * Shows textures from the water and occlusion passes as small rectangles on the screen.
 * createDebugQuad turns a rectangle into a vertex array of its own, which the passes keep.
 * drawDebugQuads fetches quads, textures and programs through the global scene and skips a pass
 * that is absent or has no debug program.
 */
#include "render/debug_quads.h"

#include <GL/glew.h>

#include "app/app.h"
#include "scene/scene.h"

// Reads: the scene's SsaoPass (row 1) and WaterSurface (row 2), each with its debug programs.

DebugQuad createDebugQuad(const QuadRect& rect) {
  float l = rect.left, r = rect.right, t = rect.top, b = rect.bottom;
  // Two triangles; each vertex is a position then a texture coordinate (16 bytes).
  const float vertices[] = {
      l, t, 0.0f, 1.0f,  //
      l, b, 0.0f, 0.0f,  //
      r, b, 1.0f, 0.0f,  //
      l, t, 0.0f, 1.0f,  //
      r, b, 1.0f, 0.0f,  //
      r, t, 1.0f, 1.0f,
  };
  // Texture coordinate 1 is at the top because GL counts texture rows from the bottom, so a
  // rendered image appears upright.
  DebugQuad quad;
  quad.vertexArray = GlVertexArray::create();
  quad.vertexBuffer = GlBuffer::create();
  glBindVertexArray(quad.vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // The vertex array records the buffer bound at this moment, so the buffer must be bound before.
  // Texture coordinates start at byte 8 of each 16.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                        reinterpret_cast<void*>(2 * sizeof(float)));
  glBindVertexArray(0);
  return quad;
}

namespace {

void drawQuad(const Shader& program, const DebugQuad& quad, unsigned int texture) {
  program.bind();
  glBindVertexArray(quad.vertexArray);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
}

}  // namespace

void drawDebugQuads() {
  Scene* scene = app.scene;
  if (scene == nullptr) return;
  const WaterSurface* water = scene->water.get();
  if (water != nullptr && water->debugProgram) {
    drawQuad(*water->debugProgram, water->refractionQuad, water->refractionTexture);
    drawQuad(*water->debugProgram, water->reflectionQuad, water->reflectionTexture);
  }
  const SsaoPass* ssao = scene->ssaoPass.get();
  // Both programs must exist, or none of the three images is drawn.
  if (ssao != nullptr && ssao->debugPointProgram && ssao->debugVecProgram) {
    drawQuad(*ssao->debugPointProgram, ssao->blurHQuad, ssao->blurHTexture);
    drawQuad(*ssao->debugPointProgram, ssao->occlusionQuad, ssao->occlusionTexture);
    drawQuad(*ssao->debugVecProgram, ssao->normalQuad, ssao->gNormal);
  }
}
