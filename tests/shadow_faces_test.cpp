#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "render/shadow_faces.h"

namespace {

TEST(ShadowFaces, ProjectionAndFaceViewsInCubeOrder) {
  glm::mat4 p = shadowFaceProjection(200.0f);
  EXPECT_FLOAT_EQ(p[0][0], 1.0f);
  EXPECT_FLOAT_EQ(p[1][1], 1.0f);
  EXPECT_FLOAT_EQ(p[2][2], -1.0010005f);
  EXPECT_FLOAT_EQ(p[2][3], -1.0f);
  EXPECT_FLOAT_EQ(p[3][2], -0.20010005f);
  EXPECT_FLOAT_EQ(p[3][3], 0.0f);

  // Face i looks along its axis with the row's up vector: the point one unit along the axis lands
  // straight ahead (view -z), the point one unit along the up vector lands on view +y.
  const glm::vec3 light(3, -2, 7);
  struct Face {
    glm::vec3 direction, up;
  } faces[6] = {{{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
                {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}}};
  std::array<glm::mat4, 6> views = shadowFaceViews(light);
  for (int i = 0; i < 6; ++i) {
    glm::vec3 ahead = glm::vec3(views[i] * glm::vec4(light + faces[i].direction, 1.0f));
    glm::vec3 above = glm::vec3(views[i] * glm::vec4(light + faces[i].up, 1.0f));
    EXPECT_NEAR(glm::distance(ahead, glm::vec3(0, 0, -1)), 0.0f, 1e-5f) << "face " << i;
    EXPECT_NEAR(glm::distance(above, glm::vec3(0, 1, 0)), 0.0f, 1e-5f) << "face " << i;
  }
}

// A light's shadow reaches the scene's farthest corner (a hair beyond it), or its range where
// that is nearer; without a box the old 200 units.
TEST(ShadowFaces, ReachFollowsTheSceneAndTheRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const glm::vec3 lo(-150, 0, -150), hi(150, 40, 150), none(inf), noneHi(-inf);
  struct Case {
    const char* what;
    glm::vec3 light, lo, hi;
    float range;
    float reach;
  } cases[] = {
      {"far corner of a large scene", {-150, 250, 0}, lo, hi, inf, std::sqrt(300.f * 300 + 250 * 250 + 150 * 150)},
      {"range nearer than the corner", {-150, 250, 0}, lo, hi, 320.0f, 320.0f},
      {"light inside a small room", {0, 1, 0}, {-2, 0, -2}, {2, 2, 2}, inf, std::sqrt(4.f + 1 + 4)},
      {"a scene in centimetres", {0, 3000, 0}, {-5000, 0, -5000}, {5000, 100, 5000}, inf,
       std::sqrt(5000.f * 5000 * 2 + 3000 * 3000)},
      {"no box", {0, 5, 0}, none, noneHi, inf, 200.0f},
      {"no box, a range", {0, 5, 0}, none, noneHi, 40.0f, 40.0f},
  };
  for (const Case& c : cases) {
    float reach = shadowReach(c.light, c.range, c.lo, c.hi);
    EXPECT_GE(reach, c.reach) << c.what;
    EXPECT_LE(reach, c.reach * 1.02f + 0.2f) << c.what;
  }
}

TEST(ShadowFaces, LightsDueInAFrame) {
  struct Case {
    int lights;
    float demoTime;
    int shadowMode;
    int first, end;
  } cases[] = {{4, 0.0f, 0, 0, 4}, {4, 0.01f, 0, 2, 4}, {4, 0.01f, 1, 2, 4}, {4, 0.0f, 2, 0, 0},
               {1, 0.01f, 0, 1, 1}, {0, 0.0f, 0, 0, 0}, {30, 0.0f, 0, 0, 24}};
  for (const Case& c : cases) {
    ShadowLightRange r = dueShadowLights(c.lights, c.demoTime, c.shadowMode);
    EXPECT_EQ(r.first, c.first) << c.lights << " lights at " << c.demoTime;
    EXPECT_EQ(r.end, c.end) << c.lights << " lights at " << c.demoTime;
  }
}

// A light's kept static depth over a run of frames: drawn in the first frame and whenever the
// light has stood still for a frame in a new place, copied while it stays, never drawn for a light
// that keeps moving.
TEST(ShadowFaces, StaticDepthIsKeptOnlyWhereTheLightStandsStill) {
  glm::mat4 a(1.0f), b = glm::translate(a, glm::vec3(1, 0, 0)), c = glm::translate(a, glm::vec3(2, 0, 0));
  struct Frame {
    const glm::mat4* key;
    StaticDepthStep step;
  } frames[] = {
      {&a, StaticDepthStep::Draw},  {&a, StaticDepthStep::Copy},  {&b, StaticDepthStep::Whole},
      {&c, StaticDepthStep::Whole}, {&c, StaticDepthStep::Draw},  {&c, StaticDepthStep::Copy},
      {&a, StaticDepthStep::Whole}, {&a, StaticDepthStep::Draw},  {&a, StaticDepthStep::Copy},
  };
  StaticDepthState state;
  for (std::size_t k = 0; k < std::size(frames); ++k)
    EXPECT_EQ(nextStaticDepthStep(state, *frames[k].key), frames[k].step) << "frame " << k;
}

}  // namespace
