#include "render/debug_quad_layout.h"

namespace {

// Quad width s in normalised device coordinates, from the window width. The quotient is taken in
// double precision from the float values of W and W - 1 and only then rounded.
float quadWidth(int windowWidth) {
  float w = static_cast<float>(windowWidth);
  float wMinusOne = static_cast<float>(windowWidth - 1);
  return static_cast<float>((static_cast<double>(w) / 1.7 - 1.0) / static_cast<double>(wMinusOne));
}

// The 0.05 gaps are added in double precision and rounded back.
float plusGap(float x) { return static_cast<float>(static_cast<double>(x) + 0.05); }
float minusGap(float x) { return static_cast<float>(static_cast<double>(x) - 0.05); }

}  // namespace

QuadRect debugQuadRect(int row, int column, int windowWidth, int windowHeight) {
  float s = quadWidth(windowWidth);
  float q = 2.0f * s * (static_cast<float>(windowHeight) / static_cast<float>(windowWidth));

  QuadRect rect;
  rect.top = 0.9f;
  rect.bottom = 0.9f - q;
  for (int r = 1; r < row; ++r) {
    rect.top = minusGap(rect.bottom);
    rect.bottom = rect.top - q;
  }
  rect.left = -0.97f;
  rect.right = s - 0.97f;
  for (int c = 1; c < column; ++c) {
    rect.left = plusGap(rect.right);
    rect.right = rect.left + s;
  }
  return rect;
}
