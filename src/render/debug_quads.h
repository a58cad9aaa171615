#pragma once

#include "render/debug_quad_layout.h"

// One quad of the overlay: six vertices (position, texture coordinate) in its own vertex array.
struct DebugQuad {
  unsigned int vertexArray = 0;
  unsigned int vertexBuffer = 0;
};

DebugQuad createDebugQuad(const QuadRect& rect);

// The overlay of intermediate images (occlusion, blurred occlusion, normals; water reflection and
// refraction) drawn while the debug-quad switch is on.
void drawDebugQuads();
