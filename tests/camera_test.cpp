/*
 * Checks the matrices and axes of DebugCamera and MCamera against values worked out by hand. The
 * window size comes from the global app.settings, so tests that depend on the aspect reset it
 * before they build or fit a camera. DebugCamera makes its view from its own position and angles,
 * while MCamera takes a finished view matrix; the mirrored-view test feeds one into the other and
 * expects the same reflection from both.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "camera/debug_camera.h"
#include "camera/mcamera.h"

namespace {

constexpr float kEps = 1e-5f;

TEST(DebugCamera, DefaultsOn1280x720) {
  app.settings = Settings{};
  DebugCamera cam;
  EXPECT_NEAR(cam.aspect, 16.0f / 9.0f, kEps);
  // In a perspective matrix this entry is 1 / tan(yfov / 2). The square root of 3 is 1 / tan(30
  // degrees), so the default vertical field is 60 degrees.
  EXPECT_NEAR(cam.projection[1][1], std::sqrt(3.0f), 1e-4f);
  EXPECT_EQ(cam.position, glm::vec3(0.0f, 3.0f, 2.0f));
  // The initial look-at view looks from the eye towards the origin.
  glm::vec4 origin = cam.view * glm::vec4(0.001f, 0.001f, 0.001f, 1.0f);
  EXPECT_NEAR(origin.x, 0.0f, 1e-4f);
  // View space looks down -z, so a negative z puts the point in front of the eye.
  EXPECT_LT(origin.z, 0.0f);
}

TEST(DebugCamera, UpdateViewAtZeroAnglesIsPureTranslation) {
  DebugCamera cam;
  cam.updateView();
  glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -3.0f, -2.0f));
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(cam.view[c][r], expected[c][r], kEps);
  EXPECT_EQ(cam.up, glm::vec3(0.0f, 1.0f, 0.0f));
}

TEST(Cameras, MirroredEyeHeights) {
  struct Case {
    float y, mirrored;
  } cases[] = {{20.0f, 6.0f}, {13.0f, 13.0f}, {-20.0f, -6.0f}, {0.0f, 26.0f}};
  // With -13 the mirror lies at y = 13: an eye at 20 goes to 2 * 13 - 20 = 6, and one at 13 stays.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(mirroredEyeHeight(c.y, -13.0f), c.mirrored) << c.y;
}

TEST(MCamera, UpdateFromViewDerivesAxes) {
  MCamera cam;
  glm::mat4 view = glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(1, 2, 2), glm::vec3(0, 1, 0));
  cam.updateFromView(view);
  EXPECT_NEAR(glm::distance(cam.right, glm::vec3(1, 0, 0)), 0.0f, kEps);
  EXPECT_NEAR(glm::distance(cam.up, glm::vec3(0, 1, 0)), 0.0f, kEps);
  EXPECT_NEAR(glm::distance(cam.forward, glm::vec3(0, 0, -1)), 0.0f, kEps);
  EXPECT_NEAR(glm::distance(cam.position, glm::vec3(1, 2, 3)), 0.0f, kEps);
}

TEST(Cameras, MirroredViewsAgreeForBothKinds) {
  // A camera at y = 20 looking level along -z sees the mirrored eye at y = 6, looking level too.
  app.settings = Settings{};
  DebugCamera debug;
  debug.position = glm::vec3(0.0f, 20.0f, 0.0f);
  debug.updateView();
  MCamera scene;
  scene.projection = debug.projection;
  scene.updateFromView(debug.view);
  glm::mat4 a = debug.mirroredViewProjection(-13.0f);
  glm::mat4 b = scene.mirroredViewProjection(-13.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-4f);
  // A point straight ahead at the mirrored eye height lands in the centre of the screen.
  glm::vec4 clip = a * glm::vec4(0.0f, 6.0f, -10.0f, 1.0f);
  EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-4f);
  EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-4f);
}

TEST(MCamera, FitToWindowKeepsFieldOfView) {
  app.settings = Settings{};
  MCamera cam;
  cam.yfov = 0.69f;
  cam.near = 0.1f;
  cam.fitToWindow();
  EXPECT_NEAR(cam.aspect, 1280.0f / 720.0f, kEps);
  EXPECT_NEAR(cam.projection[1][1], 1.0f / std::tan(0.345f), 1e-4f);
  EXPECT_NEAR(cam.projection[0][0], cam.projection[1][1] / cam.aspect, 1e-4f);
  // The test never sets far; the expected value, about -0.2, is -(2 * far * near) / (far - near)
  // with far at 1000.
  EXPECT_NEAR(cam.projection[3][2], -(2000.0f * 0.1f) / (1000.0f - 0.1f), 1e-5f);
}

}  // namespace
