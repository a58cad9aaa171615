/*
 * Checks the occlusion sample kernel, the noise vectors and the random number functions against a
 * table of named properties. Each entry pairs a description with a predicate, and one loop at the
 * end runs them in order. The kernel and noise are built once and shared by reference, while the
 * random checks draw fresh numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "render/ssao_kernel.h"
#include "scene/random.h"

namespace {

// Every property the occlusion shader relies on, checked over the whole kernel and noise.
TEST(SsaoKernel, KernelNoiseAndRandomRange) {
  const std::vector<glm::vec3> kernel = makeSsaoKernel();
  const std::vector<glm::vec3> noise = makeSsaoNoise();
  // The predicates index 0 to 63 unchecked, so a wrong size has to stop the test here.
  ASSERT_EQ(kernel.size(), 64u);
  ASSERT_EQ(noise.size(), 64u);

  struct Case {
    const char* property;
    std::function<bool(std::string&)> holds;  // fills in the first offender
  } cases[] = {
      {"sample 0 lies within 0.1 of the centre",
       [&](std::string&) { return glm::length(kernel[0]) <= 0.1f + 1e-6f; }},
      {"sample 63 lies within 0.1 + 0.9 (63/64)^2",
       [&](std::string&) {
         // The bound works out to about 0.972, with 1e-6 of slack for float rounding.
         return glm::length(kernel[63]) <= 0.1f + 0.9f * (63.0f / 64.0f) * (63.0f / 64.0f) + 1e-6f;
       }},
      {"every sample lies within its growing scale",
       [&](std::string& why) {
         for (int i = 0; i < 64; ++i) {
           float t = i / 64.0f;
           // The limit grows with the square of the index: 0.1 at sample 0, 0.325 at sample 32.
           if (glm::length(kernel[i]) > 0.1f + 0.9f * t * t + 1e-6f) {
             why = "sample " + std::to_string(i);
             return false;
           }
         }
         return true;
       }},
      {"every sample points into the +z hemisphere",
       [&](std::string& why) {
         for (int i = 0; i < 64; ++i) {
           if (kernel[i].z < 0.0f) {
             why = "sample " + std::to_string(i);
             return false;
           }
         }
         return true;
       }},
      {"samples spread over both signs of x and y and over lengths",
       [&](std::string&) {
         auto has = [&](auto pred) { return std::any_of(kernel.begin(), kernel.end(), pred); };
         bool shorter = false;  // the random length factor shrinks some samples well inside
         for (int i = 0; i < 64; ++i) {
           float t = i / 64.0f;
           // One sample shorter than half its limit is enough, for example below 0.1625 at sample
           // 32.
           if (glm::length(kernel[i]) < 0.5f * (0.1f + 0.9f * t * t)) shorter = true;
         }
         return has([](glm::vec3 v) { return v.x < 0; }) && has([](glm::vec3 v) { return v.x > 0; }) &&
                has([](glm::vec3 v) { return v.y < 0; }) && has([](glm::vec3 v) { return v.y > 0; }) &&
                shorter;
       }},
      {"every noise vector has unit length and z = 0",
       [&](std::string& why) {
         for (int i = 0; i < 64; ++i) {
           if (noise[i].z != 0.0f || std::abs(glm::length(noise[i]) - 1.0f) > 1e-5f) {
             why = "noise " + std::to_string(i);
             return false;
           }
         }
         return true;
       }},
      {"noise vectors point in many directions",
       [&](std::string&) {
         int quadrants[4] = {};
         // Bit 0 is set for negative x and bit 1 for negative y, so (-0.6, 0.8) counts in quadrant
         // 1; zero counts as positive.
         for (const glm::vec3& n : noise) ++quadrants[(n.x < 0 ? 1 : 0) + (n.y < 0 ? 2 : 0)];
         return std::all_of(std::begin(quadrants), std::end(quadrants), [](int c) { return c > 4; });
       }},
      {"the random sequence covers exactly 0..32767",
       [&](std::string& why) {
         // Both start at the opposite end, so the result comes from the draws alone. An even
         // spread would hit each value about 30 times in a million draws, enough to see both ends.
         int lowest = 32767, highest = 0;
         for (int i = 0; i < 1000000; ++i) {
           int r = nextRandom();
           lowest = std::min(lowest, r);
           highest = std::max(highest, r);
         }
         why = std::to_string(lowest) + ".." + std::to_string(highest);
         return lowest == 0 && highest == 32767;
       }},
      {"randomUnit divides by 32767 and stays in [0, 1]",
       [&](std::string& why) {
         for (int i = 0; i < 100000; ++i) {
           float u = randomUnit();
           // Scaling back must land on a whole number: dividing by 32768 instead would turn 16384
           // into 0.5, which scales to 16383.5 and fails.
           float scaled = u * 32767.0f;
           if (u < 0.0f || u > 1.0f || std::abs(scaled - std::round(scaled)) > 1e-2f) {
             why = std::to_string(u);
             return false;
           }
         }
         return true;
       }},
  };
  for (const Case& c : cases) {
    std::string why;
    // The predicate runs before the message is streamed, so why is already filled in; EXPECT lets
    // the remaining properties run after a failure.
    EXPECT_TRUE(c.holds(why)) << c.property << " " << why;
  }
}

}  // namespace
