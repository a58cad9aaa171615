#pragma once

#include "render/debug_quad_layout.h"
#include "render/gl_object.h"

// One quad of the overlay: six vertices (position, texture coordinate) in its own vertex array.
struct DebugQuad {
  GlVertexArray vertexArray;
  GlBuffer vertexBuffer;
};

DebugQuad createDebugQuad(const QuadRect& rect);

// The overlay of intermediate images (occlusion, blurred occlusion, normals; water reflection and
// refraction) drawn while the debug-quad switch is on.
void drawDebugQuads();
