#include "render/water_surface.h"

WaterSurface::WaterSurface(Mesh waterMesh) : mesh(std::move(waterMesh)) {}

void WaterSurface::renderWaterTextures() {}

void WaterSurface::drawWater(const glm::mat4&, const glm::vec3&, const glm::vec3&,
                             const std::vector<SceneTexture>&, bool) {}
