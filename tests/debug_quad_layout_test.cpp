#include <gtest/gtest.h>

#include "render/debug_quad_layout.h"

namespace {

// The overlay corners for two window sizes, from the figures worked out by hand (1280 x 720:
// quads of about 376 x 238 pixels; 1920 x 1080: column 3 ends at about 0.894).
TEST(DebugQuadLayout, CornersForTwoWindowSizes) {
  struct Case {
    int width, height, row, column;
    float left, right, top, bottom;
  } cases[] = {
      {1280, 720, 1, 1, -0.97f, -0.382087f, 0.9f, 0.238597f},
      {1280, 720, 1, 2, -0.332087f, 0.255827f, 0.9f, 0.238597f},
      {1280, 720, 1, 3, 0.305827f, 0.893740f, 0.9f, 0.238597f},
      {1280, 720, 2, 1, -0.97f, -0.382087f, 0.188597f, -0.472805f},
      {1280, 720, 2, 2, -0.332087f, 0.255827f, 0.188597f, -0.472805f},
      {1920, 1080, 1, 1, -0.97f, -0.381979f, 0.9f, 0.238477f},
      {1920, 1080, 1, 3, 0.306041f, 0.894062f, 0.9f, 0.238477f},
      {1920, 1080, 2, 2, -0.331979f, 0.256041f, 0.188477f, -0.473047f},
  };
  for (const Case& c : cases) {
    QuadRect r = debugQuadRect(c.row, c.column, c.width, c.height);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " row " << c.row
                                    << " column " << c.column);
    EXPECT_NEAR(r.left, c.left, 2e-6);
    EXPECT_NEAR(r.right, c.right, 2e-6);
    EXPECT_NEAR(r.top, c.top, 2e-6);
    EXPECT_NEAR(r.bottom, c.bottom, 2e-6);
    // The rounded figures: width s ~ 0.588, height q ~ 0.661 (0.662 at 1920 x 1080).
    EXPECT_NEAR(r.right - r.left, 0.588f, 5e-4);
    EXPECT_NEAR(r.top - r.bottom, c.width == 1280 ? 0.661f : 0.662f, 6e-4);
  }
  // In pixels at 1280 x 720 a quad is about 376 x 238.
  QuadRect r = debugQuadRect(1, 1, 1280, 720);
  EXPECT_EQ(static_cast<int>((r.right - r.left) * 640.0f + 0.5f), 376);
  EXPECT_EQ(static_cast<int>((r.top - r.bottom) * 360.0f + 0.5f), 238);
}

}  // namespace
