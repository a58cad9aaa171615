#include "render/debug_quads.h"

DebugQuad createDebugQuad(const QuadRect&) { return DebugQuad{}; }

void drawDebugQuads() {}
