#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "camera/camera_ref.h"
#include "render/debug_quads.h"
#include "render/gl_object.h"
#include "render/shader.h"

// Screen-space ambient occlusion at half the window resolution.
struct SsaoPass {
  bool firstRun = true;
  std::unique_ptr<Shader> posNormProgram;
  std::unique_ptr<Shader> ssaoProgram;
  std::unique_ptr<Shader> blurVProgram;
  std::unique_ptr<Shader> blurHProgram;
  std::vector<glm::vec3> kernel;
  GlFramebuffer gBuffer;
  GlFramebuffer occlusionFramebuffer;
  GlFramebuffer blurHFramebuffer;
  GlFramebuffer blurVFramebuffer;
  GlVertexArray screenQuadVao;
  GlBuffer screenQuadVbo;
  GlTexture gPosition;
  GlTexture gNormal;
  GlRenderbuffer gDepth;
  GlTexture occlusionTexture;
  GlTexture blurHTexture;
  GlTexture blurVTexture;
  GlTexture noiseTexture;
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
