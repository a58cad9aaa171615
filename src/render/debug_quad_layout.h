#pragma once

// Where the debug overlay's quads sit, in normalised device coordinates (no GL here).
struct QuadRect {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
};

// row and column count from 1; the window size comes from the settings.
QuadRect debugQuadRect(int row, int column, int windowWidth, int windowHeight);
