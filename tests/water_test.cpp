/*
 * Checks the water's noise texels and the choice of the light position the water uses. The noise
 * generator takes its random source as a callable, so one test feeds it known draws to pin the
 * formula and the draw order, and another feeds it the real sequence to check the spread of
 * directions. The light test needs only a list of point lights.
 */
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
    // The six values repeat, while next runs on unwrapped to count all the draws.
    float v = script[next % script.size()];
    ++next;
    return v;
  });
  ASSERT_EQ(noise.size(), 4096u);
  EXPECT_EQ(next, 8192u);
  // First texel: e = 0.75, f = 0.25 gives (-0.5, 0.5) before normalising.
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
    // Bit 0 is the sign of x, bit 1 that of y; an even spread puts about 1024 in each quadrant.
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
      // Light i sits at x = i + 1, so x = 4 identifies the fourth light.
      lights.back()->position = glm::vec3(static_cast<float>(i + 1), 0.0f, 0.0f);
    }
    EXPECT_EQ(waterLightPosition(lights), c.expected) << c.lights << " lights";
  }
}

}  // namespace

