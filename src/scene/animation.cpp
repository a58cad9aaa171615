#include "scene/animation.h"

#include "scene/scene.h"

void updateAnimations(Scene&, float) {}
