#include <gtest/gtest.h>

#include <vector>

#include "render/spherical_harmonics.h"

namespace {

// A cube map from a function of direction, as six faces of RGBA floats.
template <typename F>
std::vector<std::vector<float>> cubeOf(int size, F f) {
  std::vector<std::vector<float>> faces(6);
  for (int face = 0; face < 6; ++face) {
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        glm::vec3 c = f(cubeTexelDirection(face, x, y, size));
        faces[static_cast<std::size_t>(face)].insert(faces[static_cast<std::size_t>(face)].end(), {c.r, c.g, c.b, 1.0f});
      }
    }
  }
  return faces;
}

// Nine coefficients reproduce what they can hold (a constant, a linear and a quadratic
// function of direction) at any direction.
TEST(SphericalHarmonics, ReproduceLowOrderFunctions) {
  struct Case {
    const char* name;
    glm::vec3 (*f)(glm::vec3);
  } cases[] = {
      {"constant", [](glm::vec3) { return glm::vec3(0.25f, 0.5f, 1.0f); }},
      {"linear", [](glm::vec3 d) { return glm::vec3(1.0f + d.y, 1.0f - 0.5f * d.x, 1.0f + 0.3f * d.z); }},
      {"quadratic", [](glm::vec3 d) { return glm::vec3(d.x * d.y + 1.0f, d.z * d.z, 1.0f); }},
  };
  for (const Case& c : cases) {
    Sh9 sh = projectCubeToSh9(cubeOf(32, c.f), 32);
    for (glm::vec3 d : {glm::vec3(1, 0, 0), glm::vec3(0, -1, 0), glm::normalize(glm::vec3(1, 2, -3)),
                        glm::normalize(glm::vec3(-1, 1, 1))}) {
      glm::vec3 expected = c.f(d), got = evaluateSh9(sh, d);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 0.02f) << c.name;
    }
  }
}

// Each texel's direction is the one the GL cube-map table gives its face centre and corners.
TEST(SphericalHarmonics, CubeTexelDirectionsFollowTheGlTable) {
  struct Case {
    int face;
    glm::vec3 centre, atFirstTexel;  // texel (0, 0) of size 2: sc = tc = -0.5
  } cases[] = {{0, {1, 0, 0}, {1, 0.5f, 0.5f}},      {1, {-1, 0, 0}, {-1, 0.5f, -0.5f}},
               {2, {0, 1, 0}, {-0.5f, 1, -0.5f}},   {3, {0, -1, 0}, {-0.5f, -1, 0.5f}},
               {4, {0, 0, 1}, {-0.5f, 0.5f, 1}},    {5, {0, 0, -1}, {0.5f, 0.5f, -1}}};
  for (const Case& c : cases) {
    glm::vec3 corner = cubeTexelDirection(c.face, 0, 0, 2);
    EXPECT_NEAR(glm::dot(corner, glm::normalize(c.atFirstTexel)), 1.0f, 1e-5f) << c.face;
    glm::vec3 middle = glm::normalize(cubeTexelDirection(c.face, 0, 0, 1));
    EXPECT_NEAR(glm::dot(middle, c.centre), 1.0f, 1e-5f) << c.face;
  }
}

}  // namespace
