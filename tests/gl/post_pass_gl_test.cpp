#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>

#include "gl_context.h"
#include "render/post_pass.h"

namespace {

constexpr int kSize = 64;

// A linear-light frame filled with `base`, and `spot` at the pixel (x, y) when given.
struct Frame {
  float base;
  float spot = -1.0f;
  int x = 32, y = 32;
};

void paint(const gltest::Target& target, const Frame& f) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glClearColor(f.base, f.base, f.base, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (f.spot >= 0.0f) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(f.x, f.y, 1, 1);
    glClearColor(f.spot, f.spot, f.spot, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

// The post pass over a painted frame, into an 8-bit window-like target; returns its pixels.
std::vector<unsigned char> finish(PostPass& post, const gltest::Target& linear,
                                  const gltest::Target& window, float exposure, bool bloom,
                                  float strength) {
  post.resolve(linear.framebuffer);
  if (bloom) post.bloom(exposure);
  post.toneMap(window.framebuffer, exposure, bloom, strength);
  glBindFramebuffer(GL_FRAMEBUFFER, window.framebuffer);
  return gltest::readPixels(kSize, kSize);
}

int red(const std::vector<unsigned char>& px, int x, int y) { return px[(y * kSize + x) * 4]; }

class PostPassTest : public testing::Test {
 protected:
  PostPass post{kSize, kSize};
  gltest::Target linear = gltest::makeTarget(kSize, kSize, GL_RGBA16F);
  gltest::Target window = gltest::makeTarget(kSize, kSize);
  void TearDown() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
};

// Exposure scales the linear light before the tone curve: half the light at twice the exposure
// looks the same; the same light at twice the exposure looks brighter.
TEST_F(PostPassTest, ExposureDoublesTheLinearLightBeforeTheToneCurve) {
  for (float value : {0.05f, 0.3f, 2.0f}) {
    paint(linear, {value});
    int once = red(finish(post, linear, window, 1.0f, false, 0.0f), 10, 10);
    paint(linear, {value / 2.0f});
    int halfTwice = red(finish(post, linear, window, 2.0f, false, 0.0f), 10, 10);
    paint(linear, {value});
    int twice = red(finish(post, linear, window, 2.0f, false, 0.0f), 10, 10);
    EXPECT_NEAR(halfTwice, once, 1) << value;
    EXPECT_GT(twice, once + 3) << value;
  }
}

// Tone curve and sRGB once: black stays black, a mid grey lands mid-range, very bright light
// rolls off to white rather than beyond.
TEST_F(PostPassTest, ToneCurveAndSrgbEncodeOnce) {
  struct Case {
    float value;
    int low, high;
  } cases[] = {{0.0f, 0, 0}, {0.18f, 100, 150}, {1000.0f, 254, 255}};
  for (const Case& c : cases) {
    paint(linear, {c.value});
    int seen = red(finish(post, linear, window, 1.0f, false, 0.0f), 5, 5);
    EXPECT_GE(seen, c.low) << c.value;
    EXPECT_LE(seen, c.high) << c.value;
  }
}

// A single bright pixel glows into its neighbourhood and gives up light for it; dark pixels
// far away are untouched.
TEST_F(PostPassTest, BloomSpreadsASingleBrightPixel) {
  Frame f{0.05f, 200.0f};
  paint(linear, f);
  std::vector<unsigned char> plain = finish(post, linear, window, 1.0f, false, 0.0f);
  paint(linear, f);
  std::vector<unsigned char> glow = finish(post, linear, window, 1.0f, true, 0.2f);
  for (int d : {2, 4, 6}) {
    EXPECT_GT(red(glow, 32 + d, 32), red(plain, 32 + d, 32) + 2) << "right " << d;
    EXPECT_GT(red(glow, 32, 32 - d), red(plain, 32, 32 - d) + 2) << "down " << d;
  }
  EXPECT_LE(red(glow, 32 + 2, 32), red(glow, 32 + 1, 32));
  EXPECT_NEAR(red(glow, 2, 60), red(plain, 2, 60), 1);
  if (HasFailure()) gltest::writePng(testing::TempDir() + "bloom_spot.png", kSize, kSize, glow);
}

// Light below the threshold takes no part: with bloom on, the frame is exactly the frame
// without it.
TEST_F(PostPassTest, BloomLeavesAFrameBelowTheThresholdUnchanged) {
  Frame frames[] = {{0.9f, 0.0f, 10, 40}, {0.2f, 0.95f, 32, 32}, {0.0f}};
  for (const Frame& f : frames) {
    paint(linear, f);
    std::vector<unsigned char> plain = finish(post, linear, window, 1.0f, false, 0.0f);
    paint(linear, f);
    std::vector<unsigned char> glow = finish(post, linear, window, 1.0f, true, 1.0f);
    EXPECT_EQ(glow, plain) << f.base;
  }
}

// A frame of half the output's size is scaled up with linear filtering: a flat frame stays flat,
// and a hard edge between light and dark lands in the middle of the output with one step of
// blend on either side.
TEST(PostPassScaled, FrameIsFilteredUpToTheOutput) {
  constexpr int kFrame = kSize / 2;
  PostPass scaled(kFrame, kFrame, kSize, kSize);
  PostPass same(kSize, kSize);
  gltest::Target small = gltest::makeTarget(kFrame, kFrame, GL_RGBA16F);
  gltest::Target large = gltest::makeTarget(kSize, kSize, GL_RGBA16F);
  gltest::Target window = gltest::makeTarget(kSize, kSize);

  paint(large, {0.18f});
  int flat = red(finish(same, large, window, 1.0f, false, 0.0f), 5, 5);
  paint(small, {0.18f});
  std::vector<unsigned char> up = finish(scaled, small, window, 1.0f, false, 0.0f);
  for (int x : {0, 17, 40, kSize - 1}) EXPECT_EQ(red(up, x, 20), flat) << x;

  // Left half of the frame lit, right half dark.
  glBindFramebuffer(GL_FRAMEBUFFER, small.framebuffer);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, kFrame / 2, kFrame);
  glClearColor(0.18f, 0.18f, 0.18f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  std::vector<unsigned char> edge = finish(scaled, small, window, 1.0f, false, 0.0f);
  for (int x = 0; x < kSize / 2 - 1; ++x) EXPECT_EQ(red(edge, x, 30), flat) << x;
  for (int x = kSize / 2 + 1; x < kSize; ++x) EXPECT_EQ(red(edge, x, 30), 0) << x;
  // The two output pixels on the edge read a quarter and three quarters of the light.
  EXPECT_GT(red(edge, kSize / 2 - 1, 30), 0);
  EXPECT_LT(red(edge, kSize / 2 - 1, 30), flat);
  EXPECT_GT(red(edge, kSize / 2, 30), 0);
  EXPECT_LT(red(edge, kSize / 2, 30), red(edge, kSize / 2 - 1, 30));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (HasFailure()) gltest::writePng(testing::TempDir() + "post_scaled.png", kSize, kSize, edge);
}

TEST(BloomChain, HalvesDownToASmallLevel) {
  struct Case {
    int w, h;
    std::vector<std::pair<int, int>> sizes;
  } cases[] = {
      {1280, 720, {{640, 360}, {320, 180}, {160, 90}, {80, 45}, {40, 22}, {20, 11}}},
      {64, 64, {{32, 32}, {16, 16}, {8, 8}, {4, 4}}},
      {1, 1, {{1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(bloomLevelSizes(c.w, c.h), c.sizes) << c.w;
}

}  // namespace
