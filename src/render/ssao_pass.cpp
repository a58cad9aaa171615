/*
 * Computes ambient occlusion in screen space at half the frame's size. geometryPass draws
 * view-space positions and normals into the G-buffer and then calls runSsao itself, which computes
 * raw occlusion, blurs it with one program and then the other, and leaves the result in
 * blurVTexture. The constructor builds programs, targets, noise and the screen quad, then sends
 * the lasting uniforms; a run adds the camera's matrices and position. The sampler units set in
 * sendConstants must match the texture order given to finishScreenPass.
 */
#include "render/ssao_pass.h"

#include <GL/glew.h>

#include <iostream>
#include <string>

#include "app/app.h"
#include "render/debug_quad_layout.h"
#include "render/material_gpu.h"
#include "render/ssao_kernel.h"
#include "scene/scene.h"

// Reads: the frame size (frameWidth()), the window size (the debug quads) and the four ssao
// values of app.settings, the scene's geometry walk.

namespace {

// A w x h float texture with linear filtering, attached to the bound framebuffer.
GlTexture attachTexture(GLenum attachment, GLint internalFormat, bool clampToEdge, int width,
                        int height) {
  GlTexture texture = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGB, GL_FLOAT, nullptr);
  // Only level 0 exists. GL's default minifying filter expects mipmaps and would leave the texture
  // incomplete, so this line is required, not just a matter of quality.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Without the clamp GL's default repeat stays in force, and a lookup past one edge reads the
  // opposite side of the image.
  if (clampToEdge) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// A single-channel target: framebuffer with one GL_RED texture on colour attachment 0.
void makeRedTarget(GlFramebuffer& framebuffer, GlTexture& texture, int width, int height) {
  // The new framebuffer stays bound on return; callers bind 0 themselves once they have made their
  // targets.
  framebuffer = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  texture = attachTexture(GL_COLOR_ATTACHMENT0, GL_RED, false, width, height);
}

// One full-screen step: bind `framebuffer`, clear it and make `program` current ...
void beginScreenPass(unsigned int framebuffer, const Shader& program) {
  // No viewport is set here, so the one in force must already fit the half-size target.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glClear(GL_COLOR_BUFFER_BIT);
  program.bind();
}

// ... then draw the screen quad reading the given textures on units 0, 1 and 2, and unbind.
void finishScreenPass(unsigned int vao, unsigned int unit0, unsigned int unit1,
                      unsigned int unit2) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, unit0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, unit1);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, unit2);
  // Unit 0 is made active again so that a later glBindTexture does not land on unit 2. The three
  // textures themselves stay bound.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

// Needs a current GL context. The order matters: resize must come while firstRun is still true,
// and sendConstants needs the programs and the kernel.
SsaoPass::SsaoPass() {
  posNormProgram = std::make_unique<Shader>("assets/shader/posNormTexture.vert",
                                            "assets/shader/posNormTexture.frag");
  ssaoProgram = std::make_unique<Shader>("assets/shader/SSAO.vert", "assets/shader/SSAO.frag");
  blurHProgram =
      std::make_unique<Shader>("assets/shader/SSAOBlurH.vert", "assets/shader/SSAOBlurH.frag");
  debugPointProgram = std::make_unique<Shader>("assets/shader/DebugPointQuad.vert",
                                               "assets/shader/DebugPointQuad.frag");
  debugVecProgram = std::make_unique<Shader>("assets/shader/DebugVecQuad.vert",
                                             "assets/shader/DebugVecQuad.frag");
  blurVProgram =
      std::make_unique<Shader>("assets/shader/SSAOBlurV.vert", "assets/shader/SSAOBlurV.frag");

  resize(frameWidth(), frameHeight());

  // Kernel and noise draw from the same random sequence, so swapping these two calls would change
  // both.
  kernel = makeSsaoKernel();
  std::vector<glm::vec3> noise = makeSsaoNoise();
  noiseTexture = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, noiseTexture);
  // The 64 vectors fill the texture as tightly packed rows of 8 * 12 = 96 bytes, which suits GL's
  // default 4-byte row alignment. The float format keeps negative components.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, 8, 8, 0, GL_RGB, GL_FLOAT, noise.data());
  // Nearest and repeat let the 8 x 8 tile cover the screen without blending neighbouring vectors,
  // which would no longer have unit length.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Screen quad as a triangle strip; each vertex is a position then a texture coordinate.
  const float quad[] = {
      -1.0f, 1.0f,  0.0f, 0.0f, 1.0f,  //
      -1.0f, -1.0f, 0.0f, 0.0f, 0.0f,  //
      1.0f,  1.0f,  0.0f, 1.0f, 1.0f,  //
      1.0f,  -1.0f, 0.0f, 1.0f, 0.0f,
  };
  screenQuadVao = GlVertexArray::create();
  screenQuadVbo = GlBuffer::create();
  glBindVertexArray(screenQuadVao);
  glBindBuffer(GL_ARRAY_BUFFER, screenQuadVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
  // A vertex is 5 floats, 20 bytes: the position starts at byte 0 and the texture coordinate at
  // byte 12.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);

  // The debug overlay is drawn over the window, whatever the frame's scale.
  int windowWidth = app.settings.windowWidth, windowHeight = app.settings.windowHeight;
  occlusionQuad = createDebugQuad(debugQuadRect(1, 1, windowWidth, windowHeight));
  blurHQuad = createDebugQuad(debugQuadRect(1, 2, windowWidth, windowHeight));
  normalQuad = createDebugQuad(debugQuadRect(1, 3, windowWidth, windowHeight));
  sendConstants();
}

void SsaoPass::resize(int frameW, int frameH) {
  // Compares halved sizes, so going from 1280 x 720 to 1281 x 721 keeps the 640 x 360 targets. The
  // test on gBuffer lets the first call through.
  if (gBuffer != 0 && width == frameW / 2 && height == frameH / 2) return;
  width = frameW / 2;
  height = frameH / 2;
  // G-buffer:  colour 0 = view-space position, colour 1 = view-space normal, depth renderbuffer.
  gBuffer = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, gBuffer);
  gPosition = attachTexture(GL_COLOR_ATTACHMENT0, GL_RGB32F, true, width, height);
  gNormal = attachTexture(GL_COLOR_ATTACHMENT1, GL_RGB32F, true, width, height);
  const GLenum drawBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  // A new framebuffer writes to colour 0 alone, so without this call the normals would never reach
  // gNormal. The setting is stored in the framebuffer and need not be repeated each frame.
  glDrawBuffers(2, drawBuffers);
  gDepth = GlRenderbuffer::create();
  glBindRenderbuffer(GL_RENDERBUFFER, gDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    // An incomplete G-buffer is only reported; construction or resizing carries on.
    std::cout << "Framebuffer not complete!" << std::endl;
  }

  makeRedTarget(occlusionFramebuffer, occlusionTexture, width, height);
  makeRedTarget(blurHFramebuffer, blurHTexture, width, height);
  // The vertical blur's target comes with the first run; after it, it follows the others.
  if (!firstRun) makeRedTarget(blurVFramebuffer, blurVTexture, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Uniform values live in the program object, so they last until it is rebuilt. A changed ssao
// setting reaches the shader only when this runs again.
void SsaoPass::sendConstants() const {
  ssaoProgram->bind();
  ssaoProgram->setUniformInt("gPosition", 0);
  ssaoProgram->setUniformInt("gNormal", 1);
  ssaoProgram->setUniformInt("texNoise", 2);
  ssaoProgram->setUniformFloat("radius", app.settings.ssaoRadius);
  ssaoProgram->setUniformFloat("bias", app.settings.ssaoBias);
  ssaoProgram->setUniformFloat("strength", app.settings.ssaoStrength);
  ssaoProgram->setUniformInt("sampleKernelSize", app.settings.ssaoSampleSize);
  // All 64 samples go up whatever the sample count says; the shader uses the first few.
  std::string name;
  for (int i = 0; i < 64; ++i) {
    name = "samples[" + std::to_string(i) + "]";
    ssaoProgram->setUniformVec3(name.c_str(), kernel[i]);
  }
  // Both blurs use the same units: the image to blur on 0, positions on 1, normals on 2, as
  // runSsao passes them.
  for (const Shader* blur : {blurHProgram.get(), blurVProgram.get()}) {
    blur->bind();
    blur->setUniformInt("ssaoInput", 0);
    blur->setUniformInt("gPosition", 1);
    blur->setUniformInt("gNormal", 2);
  }
  glUseProgram(0);
}

// Fills the G-buffer and runs the whole occlusion chain, so a caller needs no separate runSsao. It
// ends with program 0 and framebuffer 0 bound.
void SsaoPass::geometryPass(const CameraRef& camera) {
  glBindFramebuffer(GL_FRAMEBUFFER, gBuffer);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Kept as a callable on any program because drawSceneOccluders receives it too; it expects that
  // program to be current.
  auto prepare = [&camera](const Shader& program) {
    program.setUniformMat4("viewMatrix", camera.view());
    program.setUniformMat4("projMatrix", camera.projection());
    program.setUniformVec3("camera_world", camera.position());
  };
  posNormProgram->bind();
  prepare(*posNormProgram);
  // Without a scene the G-buffer keeps its cleared values and the occlusion steps still run on
  // them.
  if (app.scene != nullptr)
    drawSceneOccluders(*app.scene, *posNormProgram, prepare,
                       viewVolumeOf(camera.projection() * camera.view()));
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  runSsao(camera.projection());
}

void SsaoPass::runSsao(const glm::mat4& projection) {
  // The vertical blur's target is made here once, at the current size. Clearing firstRun hands it
  // over to resize, which from then on remakes it with the others.
  if (firstRun) {
    makeRedTarget(blurVFramebuffer, blurVTexture, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    firstRun = false;
  }
  beginScreenPass(occlusionFramebuffer, *ssaoProgram);
  // The projection can differ from call to call, so it is sent here and not in sendConstants.
  ssaoProgram->setUniformMat4("projection", projection);
  finishScreenPass(screenQuadVao, gPosition, gNormal, noiseTexture);

  // Each step reads the texture the one before wrote and writes to its own, since sampling a
  // texture while rendering into it is undefined in GL.
  beginScreenPass(blurHFramebuffer, *blurHProgram);
  finishScreenPass(screenQuadVao, occlusionTexture, gPosition, gNormal);

  beginScreenPass(blurVFramebuffer, *blurVProgram);
  finishScreenPass(screenQuadVao, blurHTexture, gPosition, gNormal);
}
