#include <gtest/gtest.h>

#include "app/app.h"
#include "gl_context.h"
#include "render/debug_quads.h"
#include "render/ssao_pass.h"
#include "scene/scene.h"

namespace {

// Pixel at the centre of an overlay quad in a size x size target.
glm::ivec2 centreOf(const QuadRect& r, int size) {
  float x = (r.left + r.right) * 0.5f, y = (r.top + r.bottom) * 0.5f;
  return glm::ivec2(static_cast<int>((x + 1.0f) * 0.5f * size),
                    static_cast<int>((y + 1.0f) * 0.5f * size));
}

// With the overlay drawn, the first row shows raw occlusion and blurred occlusion as grey and the
// normals as colour; a scene without water leaves the second row empty.
TEST(DebugQuads, FirstRowShowsOcclusionAndNormals) {
  const int size = 128;
  app = App{};
  app.settings.windowWidth = size;
  app.settings.windowHeight = size;
  Scene scene;
  app.scene = &scene;
  scene.ssaoPass = std::make_unique<SsaoPass>();
  SsaoPass& pass = *scene.ssaoPass;

  // Known contents: raw occlusion 0.25, blurred 0.75, every normal (-0.6, 0, 0.8).
  const float raw[] = {0.25f, 0, 0, 0}, blurred[] = {0.75f, 0, 0, 0};
  const float normal[] = {-0.6f, 0.0f, 0.8f, 0.0f};
  glBindFramebuffer(GL_FRAMEBUFFER, pass.occlusionFramebuffer);
  glClearBufferfv(GL_COLOR, 0, raw);
  glBindFramebuffer(GL_FRAMEBUFFER, pass.blurHFramebuffer);
  glClearBufferfv(GL_COLOR, 0, blurred);
  glBindFramebuffer(GL_FRAMEBUFFER, pass.gBuffer);
  glClearBufferfv(GL_COLOR, 1, normal);

  gltest::Target target = gltest::makeTarget(size, size);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);  // as after the resolve to the window
  drawDebugQuads();
  glEnable(GL_DEPTH_TEST);

  struct Case {
    const char* shows;
    int row, column;
    glm::ivec3 rgb;
  } cases[] = {
      {"raw occlusion", 1, 1, {64, 64, 64}},
      {"blurred occlusion", 1, 2, {191, 191, 191}},
      {"normals", 1, 3, {153, 0, 204}},
      {"nothing: no water", 2, 1, {0, 0, 0}},
      {"nothing: no water", 2, 2, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    glm::ivec2 p = centreOf(debugQuadRect(c.row, c.column, size, size), size);
    glm::ivec4 px = gltest::readPixel(p.x, p.y);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], c.rgb[k], 2) << c.shows << " channel " << k;
  }
  // Outside the quads nothing is drawn (the left margin).
  EXPECT_EQ(gltest::readPixel(0, size - 10), glm::ivec4(0));

  GLint program = -1, activeUnit = 0, vao = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(activeUnit, GL_TEXTURE0);
  EXPECT_EQ(vao, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  app = App{};
}

}  // namespace
