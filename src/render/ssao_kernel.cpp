#include "render/ssao_kernel.h"

#include "scene/random.h"

// Neither vector below can be zero before normalising: 2r/32767 - 1 never hits 0 for integer r.
std::vector<glm::vec3> makeSsaoKernel() {
  std::vector<glm::vec3> kernel;
  kernel.reserve(64);
  for (int i = 0; i < 64; ++i) {
    // The draw order is fixed (z, y, x, length) so a given sequence always yields the same kernel.
    float a = randomUnit();
    float b = randomUnit();
    float c = randomUnit();
    float d = randomUnit();
    glm::vec3 v(2.0f * c - 1.0f, 2.0f * b - 1.0f, a);
    v = glm::normalize(v);
    v *= d;
    float t = static_cast<float>(i) / 64.0f;
    v *= 0.1f + 0.9f * t * t;
    kernel.push_back(v);
  }
  return kernel;
}

std::vector<glm::vec3> makeSsaoNoise() {
  std::vector<glm::vec3> noise;
  noise.reserve(64);
  for (int i = 0; i < 64; ++i) {
    float e = randomUnit();
    float f = randomUnit();
    noise.push_back(glm::normalize(glm::vec3(2.0f * f - 1.0f, 2.0f * e - 1.0f, 0.0f)));
  }
  return noise;
}
