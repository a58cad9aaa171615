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
  // Binds the light's target, clears it and sends the light to the base program.
  void prepareLight(const MPointLight& light);
  // The light's face matrices and position on one program variant (current).
  void sendLight(const Shader& variant, const MPointLight& light) const;
};

// Per-frame shadow pass: re-renders the cube maps of the lights that are due.
void renderShadowMaps(Scene& scene);
