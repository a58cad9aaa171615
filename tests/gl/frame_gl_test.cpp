#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_loop.h"
#include "render/post_pass.h"
#include "gl_context.h"
#include "render/shader.h"
#include "render/text.h"
#include "scene/scene.h"

namespace {

class RenderTargets : public testing::TestWithParam<int> {
 protected:
  void TearDown() override {
    app.settings = Settings{};
    app.scene = nullptr;
  }
};

TEST_P(RenderTargets, SampleCountFitsTheDevice) {
  int requested = GetParam();
  GLint deviceMax = 0, colorMax = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &deviceMax);
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colorMax);
  int expected = std::max(1, std::min({requested, deviceMax, colorMax}));

  app.settings.windowWidth = 64;
  app.settings.windowHeight = 32;
  app.settings.msaaSamples = requested;
  Scene scene;
  app.scene = &scene;
  gltest::CoutCapture capture;
  createRenderTargets();
  std::string text = capture.text();

  if (expected != requested) {
    EXPECT_EQ(text, "WARNING: " + std::to_string(requested) + " MSAA samples are not supported; using " +
                        std::to_string(expected) + "\n");
  } else {
    EXPECT_EQ(text, "");
  }
  EXPECT_EQ(app.settings.msaaSamples, expected);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);

  struct Target {
    unsigned int framebuffer, texture;
    GLenum textureTarget;
    int samples;
  };
  // One sample is a plain texture: the rasteriser then tests depth before shading.
  const Target targets[] = {{app.msaaTarget, app.msaaColor,
                             GLenum(expected > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D),
                             expected > 1 ? expected : 0},
                            {app.post->hdrFramebuffer, scene.sceneCopyColor, GL_TEXTURE_2D, 0},
                            {scene.backNormalsTarget, scene.backNormalsTexture, GL_TEXTURE_2D, 0}};
  for (const Target& t : targets) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glBindTexture(t.textureTarget, t.texture);
    GLint samples = -1, width = 0, height = 0;
    glGetTexLevelParameteriv(t.textureTarget, 0, GL_TEXTURE_SAMPLES, &samples);
    glGetTexLevelParameteriv(t.textureTarget, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(t.textureTarget, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(t.textureTarget, 0);
    // The driver may round a sample count up to one it supports.
    if (t.samples == 0) {
      EXPECT_EQ(samples, 0);
    } else {
      EXPECT_GE(samples, t.samples);
      EXPECT_LE(samples, std::min(deviceMax, colorMax));
    }
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
  }
  glBindTexture(GL_TEXTURE_2D, scene.backNormalsTexture);
  GLint filter = 0, wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(filter, GL_NEAREST);
  EXPECT_EQ(wrap, GL_REPEAT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// 8 is the default (more than llvmpipe offers); 0 and below mean "none" and become 1.
INSTANTIATE_TEST_SUITE_P(Requested, RenderTargets, testing::Values(8, 2, 1, 0, -4, 64));

// One frame of the demo over a scene whose file is missing (nothing to draw) in a window-sized
// 320 x 240 frame: the texts are the only thing that reaches the window.
struct FrameCase {
  const char* name;
  bool hud, debugCamera, wireframe;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class EmptySceneFrame : public testing::TestWithParam<FrameCase> {
 protected:
  static void SetUpTestSuite() {
    app.settings = Settings{};
    app.settings.windowWidth = 320;
    app.settings.windowHeight = 240;
    app.settings.msaaSamples = 4;
    app.settings.shadowMapSize = 64;
    app.settings.scenePath = "no/such/scene.gltf";
    // A scene without light takes the studio light; its sky would fill the frame.
    app.settings.environmentBackground = false;
    // The scene's own programs are not under test here: their reports do not count.
    gltest::expectGlErrors(true);
    gltest::CoutCapture quiet;
    loadText();
    loadDemoScene();
    createRenderTargets();
    gltest::expectGlErrors(false);
  }
  static void TearDownTestSuite() {
    delete app.scene;
    app.scene = nullptr;
    delete app.glyphs;
    app.glyphs = nullptr;
    delete app.textShader;
    app.textShader = nullptr;
    app.settings = Settings{};
    app.flags = RenderFlags{};
  }
  void TearDown() override {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, 320, 240);
  }
};

// Counts pixels of the window's back buffer within [x0, x1) x [y0, y1): white ones and others
// that are not black.
struct Counts {
  int white = 0, other = 0;
};
Counts countPixels(const std::vector<unsigned char>& px, int x0, int y0, int x1, int y1) {
  Counts c;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = &px[(y * 320 + x) * 4];
      if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200) {
        ++c.white;
      } else if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
        ++c.other;
      }
    }
  }
  return c;
}

TEST_P(EmptySceneFrame, TextsLandInTheWindow) {
  const FrameCase& c = GetParam();
  app.flags = RenderFlags{};
  app.flags.hud = c.hud;
  app.flags.debugCamera = c.debugCamera;
  app.flags.wireframe = c.wireframe;
  app.deltaTime = 1.0f / 64.0f;
  app.demoTime = 2.0f;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);  // grey: every frame must clear it
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  if (c.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

  drawFrame();

  EXPECT_FLOAT_EQ(app.demoTime, 2.0f + 1.0f / 64.0f);
  GLint drawFramebuffer = -1, viewport[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(drawFramebuffer, 0);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  GLint polygon[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, polygon);
  EXPECT_EQ(polygon[0], c.wireframe ? GL_LINE : GL_FILL);
  EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_CLIP_DISTANCE0), GL_FALSE);
  EXPECT_EQ(viewport[2], 320);
  EXPECT_EQ(viewport[3], 240);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  std::vector<unsigned char> px = gltest::readPixels(320, 240);
  // The frame-time line starts at (224, 228), "DEBUGCAM" at (16, 228); both 12 pixels above the
  // baseline at most are on screen.
  Counts hud = countPixels(px, 224, 222, 320, 240);
  Counts label = countPixels(px, 16, 222, 110, 240);
  Counts rest = countPixels(px, 0, 0, 320, 215);
  // Wireframe frames are finished like the others and the texts drawn filled over them.
  EXPECT_EQ(hud.white > 10, c.hud);
  EXPECT_EQ(label.white > 10, c.debugCamera);
  EXPECT_EQ(rest.white + rest.other, 0) << "the empty scene's frame is black";
  if (HasFailure()) gltest::writePng(testing::TempDir() + "frame_" + c.name + ".png", 320, 240, px);
  glReadBuffer(GL_BACK);
}

const FrameCase frameCases[] = {
    {"NoTexts", false, false, false},
    {"Hud", true, false, false},
    {"DebugCamLabel", false, true, false},
    {"Both", true, true, false},
    {"WireframeKeepsTexts", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EmptySceneFrame, testing::ValuesIn(frameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
