#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "camera/camera_ref.h"
#include "render/debug_quads.h"
#include "render/shader.h"

// Screen-space ambient occlusion at half the window resolution.
struct SsaoPass {
  bool firstRun = true;
  std::unique_ptr<Shader> posNormProgram;
  std::unique_ptr<Shader> ssaoProgram;
  std::unique_ptr<Shader> blurVProgram;
  std::unique_ptr<Shader> blurHProgram;
  std::vector<glm::vec3> kernel;
  unsigned int gBuffer = 0;
  unsigned int occlusionFramebuffer = 0;
  unsigned int blurHFramebuffer = 0;
  unsigned int blurVFramebuffer = 0;
  unsigned int screenQuadVao = 0;
  unsigned int screenQuadVbo = 0;
  unsigned int gPosition = 0;
  unsigned int gNormal = 0;
  unsigned int occlusionTexture = 0;
  unsigned int blurHTexture = 0;
  unsigned int blurVTexture = 0;
  unsigned int noiseTexture = 0;
  DebugQuad occlusionQuad;  // row 1: raw occlusion, blurred occlusion, normals
  DebugQuad blurHQuad;
  DebugQuad normalQuad;
  std::unique_ptr<Shader> debugPointProgram;
  std::unique_ptr<Shader> debugVecProgram;

  SsaoPass();
  // What the programs keep between frames (sampler units, radius, bias, strength, the kernel):
  // sent at construction and again after the programs are rebuilt.
  void sendConstants() const;
  void geometryPass(const CameraRef& camera);
  void runSsao(const glm::mat4& projection);
};
