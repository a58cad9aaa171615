// The water and the glass in the demo scene, through the real frame steps at a few demo times:
// each frame is drawn with and without the water (or the refraction) step and the two compared
// where the pool and the glass ball lie on screen.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl_context.h"
#include "scene/scene.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

using gltest::findNode;

class WaterDemo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app.settings = Settings{};
    app.settings.windowWidth = kWidth;
    app.settings.windowHeight = kHeight;
    app.settings.msaaSamples = 4;
    app.settings.shadowMapSize = 128;
    app.flags = RenderFlags{};
    gltest::CoutCapture quiet;  // the loader's progress lines
    loadDemoScene();
    createRenderTargets();
  }
  static void TearDownTestSuite() {
    delete app.scene;
    app.scene = nullptr;
    app.settings = Settings{};
    app.flags = RenderFlags{};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, kWidth, kHeight);
  }

  // One frame at demo time t into the window, without the water step when `withWater` is false;
  // returns the image, and in `beforeRefraction` (if given) the same frame without the refraction
  // step.
  std::vector<unsigned char> frame(float t, bool withWater = true,
                                   std::vector<unsigned char>* beforeRefraction = nullptr) {
    app.demoTime = t;
    app.deltaTime = 0.0f;
    glfwSetTime(t);
    stepAnimation();
    stepShadows();
    stepAmbientOcclusion();
    stepWaterTextures();
    stepBackNormals();
    stepLitScene();
    if (withWater) stepWater();
    stepCopyScene();
    if (beforeRefraction != nullptr) *beforeRefraction = resolved();
    stepRefraction();
    return resolved();
  }

  // The multisampled target as the end of the frame shows it in the window.
  static std::vector<unsigned char> resolved() {
    stepResolve();
    stepBloom();
    stepToneMap();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> image = gltest::readPixels(kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
    return image;
  }

  // Where a world point lands in the window, in pixels.
  static glm::vec2 onScreen(const glm::vec3& world) {
    glm::vec4 clip = activeCamera().viewProjection() * glm::vec4(world, 1.0f);
    return (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(kWidth, kHeight);
  }
};

// Mean absolute difference of two images over the pixels `inside` selects, and how many.
struct Difference {
  double mean = 0.0;
  int pixels = 0;
};
Difference compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                   const std::function<bool(int, int)>& inside) {
  Difference d;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!inside(x, y)) continue;
      const unsigned char* p = &a[(y * kWidth + x) * 4];
      const unsigned char* q = &b[(y * kWidth + x) * 4];
      d.mean += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
      ++d.pixels;
    }
  }
  if (d.pixels > 0) d.mean /= 3.0 * d.pixels;
  return d;
}

double brightness(const std::vector<unsigned char>& image, const std::function<bool(int, int)>& inside) {
  double sum = 0.0;
  int n = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!inside(x, y)) continue;
      const unsigned char* p = &image[(y * kWidth + x) * 4];
      sum += (p[0] + p[1] + p[2]) / 3.0;
      ++n;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

// At 100 s the camera looks down into the pool past the glass ball: the ball shows the pool
// behind it bent, the rest of the frame is the same with or without the refraction step (but for
// the bloom's glow round it).
TEST_F(WaterDemo, GlassBallBendsThePoolBehindIt) {
  std::vector<unsigned char> plain;
  std::vector<unsigned char> glass = frame(100.0f, true, &plain);
  gltest::writePng(testing::TempDir() + "water_demo_100.png", kWidth, kHeight, glass);
  const SceneNode* ball = findNode(app.scene->nodes, "GlassSphere");
  ASSERT_NE(ball, nullptr);
  glm::vec3 centre = glm::vec3(ball->modelMatrix[3]);
  glm::vec2 middle = onScreen(centre);
  float radius = glm::length(onScreen(centre + 1.1f * glm::vec3(activeCamera().view()[0][0],
                                                                activeCamera().view()[1][0],
                                                                activeCamera().view()[2][0])) -
                             middle);
  ASSERT_GT(radius, 10.0f) << "the ball is large on screen at 100 s";
  auto inBall = [&](int x, int y) {
    return glm::length(glm::vec2(x + 0.5f, y + 0.5f) - middle) < radius * 0.85f;
  };
  auto farFromBall = [&](int x, int y) {
    return glm::length(glm::vec2(x + 0.5f, y + 0.5f) - middle) > radius * 1.2f;
  };
  Difference inside = compare(plain, glass, inBall), outside = compare(plain, glass, farFromBall);
  EXPECT_GT(inside.pixels, 300);
  EXPECT_GT(inside.mean, 12.0) << "the ball's pixels change";
  // The pool's lamps seen through the ball are bright enough to bloom: their glow reaches a little
  // past the ball's edge, by a level or two of a few pixels.
  EXPECT_LT(outside.mean, 0.05) << "nothing else does";
  EXPECT_GT(brightness(glass, inBall), 25.0) << "the ball is not a dark hole";
}

// From above the water veils and ripples the pool without hiding it; from below (107 s, the camera
// dips into the pool) the surface overhead is murky water, not black.
TEST_F(WaterDemo, WaterVeilsThePoolFromAboveAndIsMurkyFromBelow) {
  std::vector<unsigned char> dry = frame(100.0f, false);
  std::vector<unsigned char> wet = frame(100.0f);
  gltest::writePng(testing::TempDir() + "water_demo_100_dry.png", kWidth, kHeight, dry);
  // The middle of the pool's water, in the lower half of this view.
  glm::vec2 pool = onScreen(glm::vec3(0.0f, waterHeight, 0.0f));
  auto nearPool = [&](int x, int y) {
    return std::abs(x + 0.5f - pool.x) < 30.0f && std::abs(y + 0.5f - pool.y) < 20.0f;
  };
  ASSERT_TRUE(pool.x > 30 && pool.x < kWidth - 30 && pool.y > 20 && pool.y < kHeight - 20);
  Difference water = compare(dry, wet, nearPool);
  EXPECT_GT(water.mean, 3.0) << "the surface shows";
  EXPECT_GT(brightness(wet, nearPool), 0.6 * brightness(dry, nearPool)) << "the pool shows through";

  std::vector<unsigned char> below = frame(107.0f);
  gltest::writePng(testing::TempDir() + "water_demo_107.png", kWidth, kHeight, below);
  ASSERT_LT(activeCamera().position().y, waterHeight);
  auto top = [](int, int y) { return y > kHeight - 20; };
  EXPECT_GT(brightness(below, top), 15.0) << "the underside of the surface";
}

// Seen from above, the basin under the water is taken from the water's refraction view instead of
// being lit a second time: a marker painted into that view shows in the lit pass there (and only
// with the switch on), and the finished frame is the same either way but for a few pixels where
// the water lets the lit pass through.
TEST_F(WaterDemo, BasinUnderTheWaterComesFromTheWaterView) {
  glm::vec2 pool;
  auto nearPool = [&](int x, int y) {
    return std::abs(x + 0.5f - pool.x) < 30.0f && std::abs(y + 0.5f - pool.y) < 20.0f;
  };
  std::vector<unsigned char> finished[2];
  for (bool fromView : {false, true}) {
    app.flags.poolFromWaterView = fromView;
    finished[fromView] = frame(100.0f);
    // The same frame up to the lit pass, with the refraction view painted red before it.
    stepShadows();
    stepAmbientOcclusion();
    stepWaterTextures();
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glBindFramebuffer(GL_FRAMEBUFFER, app.scene->water->refractionFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    stepBackNormals();
    stepLitScene();
    std::vector<unsigned char> lit = resolved();
    pool = onScreen(glm::vec3(0.0f, waterHeight, 0.0f));
    ASSERT_TRUE(pool.x > 30 && pool.x < kWidth - 30 && pool.y > 20 && pool.y < kHeight - 20);
    int red = 0, all = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (!nearPool(x, y)) continue;
        const unsigned char* p = &lit[(y * kWidth + x) * 4];
        red += p[0] > 100 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
        ++all;
      }
    if (fromView)
      EXPECT_GT(red, all * 9 / 10) << "the basin under the water is lit again";
    else
      EXPECT_EQ(red, 0) << "the switch is off";
  }
  app.flags.poolFromWaterView = true;
  int differ = 0;
  for (std::size_t i = 0; i < finished[0].size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(finished[0][i + c] - finished[1][i + c]) > 8) {
        ++differ;
        break;
      }
  EXPECT_LT(differ, kWidth * kHeight / 200) << "the finished frame changed";
}

}  // namespace
