#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "render/water_surface.h"
#include "scene/random.h"
#include "scene/scene.h"

namespace {

TEST(WaterNoise, TwoDrawsPerTexelYFromTheFirst) {
  // Scripted draws: per texel (e, f), and n = normalise(2f - 1, 2e - 1, 0).
  std::vector<float> script = {0.75f, 0.25f, 1.0f, 0.5f, 0.0f, 1.0f};
  std::size_t next = 0;
  std::vector<glm::vec3> noise = makeWaterNoise([&] {
    float v = script[next % script.size()];
    ++next;
    return v;
  });
  ASSERT_EQ(noise.size(), 4096u);
  EXPECT_EQ(next, 8192u);
  const glm::vec3 expected[] = {glm::normalize(glm::vec3(-0.5f, 0.5f, 0.0f)),
                                glm::vec3(0.0f, 1.0f, 0.0f),
                                glm::normalize(glm::vec3(1.0f, -1.0f, 0.0f))};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(noise[i].x, expected[i].x, 1e-6f) << i;
    EXPECT_NEAR(noise[i].y, expected[i].y, 1e-6f) << i;
    EXPECT_EQ(noise[i].z, 0.0f) << i;
  }
}

TEST(WaterNoise, FromTheRandomSequenceUnitDirectionsAllAround) {
  std::vector<glm::vec3> noise = makeWaterNoise(randomUnit);
  ASSERT_EQ(noise.size(), 4096u);
  glm::vec2 mean(0.0f);
  int quadrants[4] = {};
  for (const glm::vec3& n : noise) {
    ASSERT_NEAR(glm::length(n), 1.0f, 1e-5f);
    ASSERT_EQ(n.z, 0.0f);
    mean += glm::vec2(n) / 4096.0f;
    quadrants[(n.x >= 0.0f ? 1 : 0) + (n.y >= 0.0f ? 2 : 0)]++;
  }
  EXPECT_LT(glm::length(mean), 0.05f);
  for (int q : quadrants) EXPECT_GT(q, 900);
  // The sequence moves on: a second noise is a different one.
  std::vector<glm::vec3> again = makeWaterNoise(randomUnit);
  EXPECT_NE(again[0], noise[0]);
}

TEST(WaterLight, FourthLightElseLastElseHighAbove) {
  struct Case {
    int lights;
    glm::vec3 expected;
  } cases[] = {{0, {0.0f, waterHeight + 100.0f, 0.0f}},
               {1, {1.0f, 0.0f, 0.0f}},
               {3, {3.0f, 0.0f, 0.0f}},
               {4, {4.0f, 0.0f, 0.0f}},
               {6, {4.0f, 0.0f, 0.0f}}};
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<MPointLight>> lights;
    for (int i = 0; i < c.lights; ++i) {
      lights.push_back(std::make_shared<MPointLight>());
      lights.back()->position = glm::vec3(static_cast<float>(i + 1), 0.0f, 0.0f);
    }
    EXPECT_EQ(waterLightPosition(lights), c.expected) << c.lights << " lights";
  }
}

}  // namespace

// The water's views draw only round the surface's footprint on the screen.
TEST(WaterViews, PixelsRoundTheWaterSurface) {
  // A 100 x 100 view looking straight down from 10 m at a 4 x 4 window round the origin at
  // y = 0; 90 degrees across, so the view spans 20 m at the window's height.
  glm::mat4 down = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f) *
                   glm::lookAt(glm::vec3(0, 10, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, -1));
  Box window{{-2, 0, -2}, {2, 0, 2}};
  // The rectangle holds the window's pixels and at most one more on each side (rounding outwards).
  auto spans = [](glm::ivec4 r, int x0, int y0, int x1, int y1) {
    return r.x <= x0 && r.x >= x0 - 1 && r.y <= y0 && r.y >= y0 - 1 && r.x + r.z >= x1 &&
           r.x + r.z <= x1 + 1 && r.y + r.w >= y1 && r.y + r.w <= y1 + 1;
  };
  // 4 of 20 m: 20 pixels in the middle, 40 to 60, widened by the margin.
  EXPECT_TRUE(spans(windowPixels(down, window, 100, 100, 0), 40, 40, 60, 60));
  EXPECT_TRUE(spans(windowPixels(down, window, 100, 100, 3), 37, 37, 63, 63));
  // Off to the side it is clamped to the view; out of it, nothing is left.
  EXPECT_TRUE(spans(windowPixels(down, Box{{6, 0, -2}, {14, 0, 2}}, 100, 100, 0), 80, 40, 100, 60));
  EXPECT_EQ(windowPixels(down, Box{{30, 0, -2}, {34, 0, 2}}, 100, 100, 0).z, 0);
  // A corner behind the eye, or no window: the whole view.
  glm::mat4 level = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f) *
                    glm::lookAt(glm::vec3(0, 1, 0), glm::vec3(0, 1, -1), glm::vec3(0, 1, 0));
  EXPECT_EQ(windowPixels(level, window, 100, 100, 0), glm::ivec4(0, 0, 100, 100));
  EXPECT_EQ(windowPixels(down, Box{}, 100, 100, 0), glm::ivec4(0, 0, 100, 100));
}
