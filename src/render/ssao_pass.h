#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "camera/camera_ref.h"
#include "render/debug_quads.h"
#include "render/gl_object.h"
#include "render/shader.h"

// Screen-space ambient occlusion at half the frame's resolution.
struct SsaoPass {
  bool firstRun = true;
  int width = 0, height = 0;  // of the targets: half the frame's (rounded down)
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
  // Makes the targets for a frame of `frameW` x `frameH` (half that each way); nothing happens
  // when they have that size already.
  void resize(int frameW, int frameH);
  // What the programs keep between frames (sampler units, radius, bias, strength, the kernel):
  // sent at construction and again after the programs are rebuilt.
  void sendConstants() const;
  void geometryPass(const CameraRef& camera);
  void runSsao(const glm::mat4& projection);
};
