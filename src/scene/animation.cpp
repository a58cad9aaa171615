#include "scene/animation.h"

#include "scene/scene.h"

void loadAnimations(Scene&, const tinygltf::Model&) {}

void updateAnimations(Scene&, float) {}
