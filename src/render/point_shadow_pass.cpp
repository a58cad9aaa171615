#include "render/point_shadow_pass.h"

#include "scene/scene.h"

void PointShadowPass::createShadowMaps(const std::vector<std::shared_ptr<MPointLight>>&) {}

void PointShadowPass::prepareLight(const MPointLight&) {}

void renderShadowMaps(Scene&) {}
