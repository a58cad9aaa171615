#include "render/debug_quad_layout.h"

QuadRect debugQuadRect(int, int, int, int) { return QuadRect{}; }
