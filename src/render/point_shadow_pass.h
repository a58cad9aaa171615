#pragma once

#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "render/shader.h"

struct MPointLight;
struct Scene;

// Omnidirectional shadows: one depth cube map per light, filled in one layered draw.
struct PointShadowPass {
  std::unique_ptr<Shader> program;
  glm::mat4 faceProjection{1.0f};  // identity until createShadowMaps

  void createShadowMaps(const std::vector<std::shared_ptr<MPointLight>>& lights);
  void prepareLight(const MPointLight& light);
};

// Per-frame shadow pass: re-renders the cube maps of the lights that are due.
void renderShadowMaps(Scene& scene);
