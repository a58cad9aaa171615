#include "render/debug_quads.h"

void drawDebugQuads() {}
