#include "render/lit_pass.h"

void drawLitScene() {}

void drawSceneForWater(bool) {}

void drawPool(bool, bool) {}
