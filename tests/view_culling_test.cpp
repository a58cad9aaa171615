// Which boxes a view may skip: never one it shows, and the boxes wholly outside each of its sides.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "render/view_culling.h"
#include "scene/deform.h"
#include "scene/mesh.h"

namespace {

Box box(glm::vec3 lo, glm::vec3 hi) { return Box{lo, hi}; }
Box around(glm::vec3 c, float half) { return box(c - glm::vec3(half), c + glm::vec3(half)); }

// Eye at the origin looking down -z, 90 degrees across both ways (the sides are the planes
// |x| = -z and |y| = -z), near 1, far 100.
glm::mat4 camera() {
  return glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 100.0f) *
         glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
}

TEST(ViewCulling, BoxesAgainstEachSideOfTheView) {
  struct Case {
    const char* what;
    Box box;
    bool kept;
  } cases[] = {
      {"inside", around({0, 0, -10}, 1), true},
      {"left of the view", around({-20, 0, -10}, 1), false},
      {"right of the view", around({20, 0, -10}, 1), false},
      {"below the view", around({0, -20, -10}, 1), false},
      {"above the view", around({0, 20, -10}, 1), false},
      {"beyond the far plane", around({0, 0, -150}, 1), false},
      {"behind the camera", around({0, 0, 10}, 1), false},
      {"between the eye and the near plane", box({-0.2f, -0.2f, -0.8f}, {0.2f, 0.2f, -0.1f}), false},
      {"straddling the left side", box({-12, -1, -10}, {-9, 1, -9}), true},
      {"straddling the far plane", around({0, 0, -100}, 2), true},
      {"straddling the near plane", box({-0.5f, -0.5f, -2}, {0.5f, 0.5f, 0}), true},
      {"round the eye", around({0, 0, 0}, 3), true},
      {"larger than the view", around({0, 0, -50}, 500), true},
      {"touching the right side from outside", box({10, -1, -10}, {12, 1, -10}), true},
      {"a flat box (a floor) across the view", box({-50, -2, -60}, {50, -2, -5}), true},
      {"no bounds known", Box{}, true},
  };
  ViewVolume view = viewVolumeOf(camera());
  for (const Case& c : cases) EXPECT_EQ(mayBeVisible(view, c.box), c.kept) << c.what;
}

TEST(ViewCulling, OrthographicMirroredAndEndlessViews) {
  // A sun's map: orthographic, 10 either side, depth 0 to 50 down -z.
  ViewVolume sun = viewVolumeOf(glm::ortho(-10.0f, 10.0f, -10.0f, 10.0f, 0.0f, 50.0f));
  EXPECT_TRUE(mayBeVisible(sun, around({9, -9, -49}, 0.5f)));
  EXPECT_FALSE(mayBeVisible(sun, around({12, 0, -20}, 1)));
  EXPECT_FALSE(mayBeVisible(sun, around({0, 0, -52}, 1)));
  // The water's mirror: the camera's view of the world turned upside down at y = 0; what is
  // above the plane in front of it shows, its twin below does not.
  glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1));
  glm::mat4 lookingDown = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f) *
                          glm::lookAt(glm::vec3(0, 5, 0), glm::vec3(0, 0, -10), glm::vec3(0, 1, 0));
  ViewVolume mirrored = viewVolumeOf(lookingDown * mirror);
  EXPECT_TRUE(mayBeVisible(mirrored, around({0, 2, -10}, 0.5f)));
  EXPECT_FALSE(mayBeVisible(mirrored, around({0, -30, -10}, 0.5f)));
  // A camera without a far plane sees as far as it looks.
  ViewVolume endless = viewVolumeOf(glm::infinitePerspective(glm::radians(60.0f), 1.0f, 0.1f));
  EXPECT_TRUE(mayBeVisible(endless, around({0, 0, -1e6f}, 1)));
  EXPECT_FALSE(mayBeVisible(endless, around({0, 0, 5}, 1)));
  // A point light's six faces together: the cube round it.
  ViewVolume lamp = viewVolumeOfBox(around({5, 5, 5}, 10));
  EXPECT_TRUE(mayBeVisible(lamp, around({14, 14, 14}, 0.5f)));
  EXPECT_FALSE(mayBeVisible(lamp, around({5, 5, 16}, 0.5f)));
}

// The water's views through the surface: a 4 x 2 window at y = 0 round the origin. From an eye
// above it the cone reaches down through the window and widens below; from an eye below (the
// mirrored eye, or the camera under the water) it reaches up.
TEST(ViewCulling, WhatAnEyeSeesThroughTheWater) {
  Box window = box({-2, 0, -1}, {2, 0, 1});
  struct Case {
    const char* what;
    glm::vec3 eye;
    Box box;
    bool kept;
  } cases[] = {
      {"straight below the window", {0, 10, 0}, around({0, -3, 0}, 0.5f), true},
      {"below, where the cone has widened", {0, 10, 0}, around({2.5f, -5, 0}, 0.3f), true},
      {"below, outside the cone", {0, 10, 0}, around({6, -3, 0}, 0.5f), false},
      {"above the window, on the eye's side", {0, 10, 0}, around({0, 5, 0}, 0.5f), false},
      {"beside the window at its height", {0, 10, 0}, around({30, 0, 0}, 0.5f), false},
      {"far out below, seen slantwise", {-20, 5, 0}, around({20, -5, 0}, 1.0f), true},
      {"the hills behind the slanting eye", {-20, 5, 0}, around({-40, -5, 0}, 1.0f), false},
      {"from below: above the window", {0, -10, 0}, around({0, 3, 0}, 0.5f), true},
      {"from below: below the window", {0, -10, 0}, around({0, -3, 0}, 0.5f), false},
      {"from below: above, outside the cone", {0, -10, 0}, around({8, 3, 0}, 0.5f), false},
      {"an eye in the plane sees everything", {0, 0, 5}, around({50, 50, 50}, 0.5f), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mayBeVisible(portalVolume(c.eye, window), c.box), c.kept) << c.what;
  // A window without area cuts nothing.
  EXPECT_TRUE(mayBeVisible(portalVolume({0, 10, 0}, Box{}), around({40, -40, 40}, 1)));
}

// A primitive's box moves with its node: a bar along x, scaled, turned a quarter about y (x to
// -z) and carried 10 ahead lies straight ahead; without the turn it would lie right of the view.
TEST(ViewCulling, DrawBoxesFollowTheModelMatrixAndTheDeformedMesh) {
  Mesh mesh;
  MeshPrimitive bar;
  bar.bounds = box({3, -0.1f, -0.1f}, {3.5f, 0.1f, 0.1f});
  glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -10)) *
                    glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)) *
                    glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  DrawItem item{&mesh, &bar, &model, nullptr, 0u, 0.0f};
  Box world = drawWorldBox(item);
  EXPECT_NEAR(world.lo.z, -17.0f, 1e-4f);
  EXPECT_NEAR(world.hi.z, -16.0f, 1e-4f);
  EXPECT_NEAR(world.lo.x, -0.2f, 1e-4f);
  EXPECT_NEAR(world.hi.y, 0.2f, 1e-4f);
  ViewVolume view = viewVolumeOf(camera());
  std::vector<DrawItem> items = {item};
  glm::mat4 unturned = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -10)) *
                       glm::scale(glm::mat4(1.0f), glm::vec3(8.0f));
  items.push_back(DrawItem{&mesh, &bar, &unturned, nullptr, 0u, 0.0f});
  // A draw of the whole mesh has no box and is never skipped.
  items.push_back(DrawItem{&mesh, nullptr, &unturned, nullptr, 0u, 0.0f});
  drawCounts = DrawCounts{};
  cullDraws(items, view);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].model, &model);
  EXPECT_EQ(items[1].primitive, nullptr);
  EXPECT_EQ(drawCounts.culled, 1u);

  // A skinned mesh is where its joints put it, whatever its node's matrix says; a morphing one
  // where its blended shape is. Before the first update nothing is known and it stays.
  auto deform = std::make_shared<MeshDeform>();
  mesh.deform = deform;
  deform->skin = 0;
  deform->skinBound = true;
  deform->worldBounds = around({0, 0, -30}, 1);
  EXPECT_TRUE(mayBeVisible(view, drawWorldBox(DrawItem{&mesh, &bar, &unturned, nullptr, 0u, 0.0f})));
  deform->worldBounds = around({0, 0, 30}, 1);
  EXPECT_FALSE(mayBeVisible(view, drawWorldBox(item)));
  deform->skinBound = false;  // drawn rigid without its joints: no box to trust
  EXPECT_TRUE(drawWorldBox(item).empty());
  deform->skin = -1;
  deform->morphUsable = true;
  deform->worldBounds = Box{};
  EXPECT_TRUE(mayBeVisible(view, drawWorldBox(item)));
  deform->worldBounds = around({0, 0, 30}, 1);
  EXPECT_FALSE(mayBeVisible(view, drawWorldBox(item)));
}

}  // namespace

// The water's views draw only round the surface's footprint on the screen, and the frame's last
// resolve only round what was drawn after the scene copy.
TEST(ViewCulling, PixelsABoxCanCover) {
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
  EXPECT_TRUE(spans(screenPixels(down, window, 100, 100, 0), 40, 40, 60, 60));
  EXPECT_TRUE(spans(screenPixels(down, window, 100, 100, 3), 37, 37, 63, 63));
  // Off to the side it is clamped to the view; out of it, nothing is left.
  EXPECT_TRUE(spans(screenPixels(down, Box{{6, 0, -2}, {14, 0, 2}}, 100, 100, 0), 80, 40, 100, 60));
  EXPECT_EQ(screenPixels(down, Box{{30, 0, -2}, {34, 0, 2}}, 100, 100, 0).z, 0);
  // A corner behind the eye, or no window: the whole view.
  glm::mat4 level = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f) *
                    glm::lookAt(glm::vec3(0, 1, 0), glm::vec3(0, 1, -1), glm::vec3(0, 1, 0));
  EXPECT_EQ(screenPixels(level, window, 100, 100, 0), glm::ivec4(0, 0, 100, 100));
  EXPECT_EQ(screenPixels(down, Box{}, 100, 100, 0), glm::ivec4(0, 0, 100, 100));
  // A box with height: its top face, 2 m nearer the eye, spans more (4 of 16 m: 37.5 to 62.5).
  EXPECT_TRUE(spans(screenPixels(down, Box{{-2, 0, -2}, {2, 2, 2}}, 100, 100, 0), 37, 37, 63, 63));
}

// A spot 5 m up, shining straight down with a 35-degree cone (a disc of 3.5 m radius on the
// ground): which boxes it may light.
TEST(ViewCulling, WhatASpotsConeMayReach) {
  const glm::vec3 apex(0, 5, 0), down(0, -1, 0);
  const float cone = 0.61f;
  auto box = [](glm::vec3 lo, glm::vec3 hi) { return Box{lo, hi}; };
  struct Case {
    const char* what;
    Box box;
    float range;
    bool reached;
  } cases[] = {
      {"a tile under the apex", box({-1, 0, -1}, {1, 0.1f, 1}), INFINITY, true},
      {"a tile at the rim of the disc", box({3, 0, -0.5f}, {4, 0.1f, 0.5f}), INFINITY, true},
      {"a tile well beside the disc", box({6, 0, -1}, {8, 0.1f, 1}), INFINITY, false},
      {"a wide floor round the disc", box({-20, 0, -20}, {20, 0.1f, 20}), INFINITY, true},
      {"a beam above the lamp", box({-0.2f, 6, -10}, {0.2f, 6.4f, 10}), INFINITY, false},
      {"a box round the lamp itself", box({-0.3f, 4.8f, -0.3f}, {0.3f, 5.2f, 0.3f}), INFINITY, true},
      {"a tile under it beyond its range", box({-1, 0, -1}, {1, 0.1f, 1}), 3.0f, false},
      {"a tile under it within its range", box({-1, 0, -1}, {1, 0.1f, 1}), 6.0f, true},
      {"no bounds known", Box{}, INFINITY, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spotMayReach(apex, down, cone, c.range, c.box), c.reached) << c.what;
}
