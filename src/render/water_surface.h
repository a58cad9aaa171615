#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "render/debug_quads.h"
#include "render/shader.h"
#include "scene/mesh.h"

// World height of the water plane; the mirrored views mirror at it.
constexpr float waterHeight = 13.0f;

// The flat water surface made from the root node named "Water".
struct WaterSurface {
  std::unique_ptr<Shader> program;
  std::unique_ptr<Shader> debugProgram;
  Mesh mesh;
  unsigned int reflectionFramebuffer = 0;
  unsigned int refractionFramebuffer = 0;
  unsigned int reflectionTexture = 0;
  unsigned int refractionTexture = 0;
  unsigned int noiseTexture = 0;
  DebugQuad reflectionQuad;  // row 2 of the debug overlay
  DebugQuad refractionQuad;

  explicit WaterSurface(Mesh waterMesh);
  void renderWaterTextures();
  void drawWater(const glm::mat4& viewProjection, const glm::vec3& cameraPos,
                 const glm::vec3& lightPos, const std::vector<SceneTexture>& textures,
                 bool debugCam);
};
