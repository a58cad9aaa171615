#include "render/refraction_pass.h"

void drawBackNormals() {}

void drawRefraction() {}
