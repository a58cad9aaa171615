#include "render/water_surface.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <iostream>

#include "app/app.h"
#include "render/environment.h"
#include "render/lit_pass.h"
#include "render/sky_pass.h"
#include "render/view_culling.h"
#include "scene/random.h"
#include "scene/scene.h"

// Reads: the frame size (frameWidth()), the window size (the debug quads), the water's view
// scale (settings), the scene's cameras through activeCamera(), the scene's
// water, and the demo time (the ripples move with it).

namespace {

// A W x H colour texture with a depth renderbuffer, drawn into through colour attachment 0.
void createWaterTarget(GlFramebuffer& framebuffer, GlTexture& texture, GlRenderbuffer& depth,
                       int width, int height, const char* incompleteMessage) {
  framebuffer = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  texture = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, texture);
  // Linear light like the frame; alpha 0 where nothing was drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &drawBuffer);
  depth = GlRenderbuffer::create();
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::cout << incompleteMessage << std::endl;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void clearInto(unsigned int framebuffer) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

std::vector<glm::vec3> makeWaterNoise(const std::function<float()>& draw) {
  std::vector<glm::vec3> noise;
  noise.reserve(waterNoiseSize * waterNoiseSize);
  for (int i = 0; i < waterNoiseSize * waterNoiseSize; ++i) {
    float e = draw();
    float f = draw();
    noise.push_back(glm::normalize(glm::vec3(2.0f * f - 1.0f, 2.0f * e - 1.0f, 0.0f)));
  }
  return noise;
}

glm::vec3 waterLightPosition(const std::vector<std::shared_ptr<MPointLight>>& lights) {
  if (lights.size() > 3) return lights[3]->position;
  if (!lights.empty()) return lights.back()->position;
  return glm::vec3(0.0f, waterHeight + 100.0f, 0.0f);
}

WaterSurface::WaterSurface(Mesh waterMesh) {
  program = std::make_unique<Shader>("assets/shader/Water.vert", "assets/shader/Water.frag");
  debugProgram = std::make_unique<Shader>("assets/shader/DebugVecQuad.vert",
                                          "assets/shader/DebugVecQuad.frag");
  mesh = std::move(waterMesh);

  resize(frameWidth(), frameHeight());

  // The debug overlay is drawn over the window, whatever the frame's scale.
  const int width = app.settings.windowWidth;
  const int height = app.settings.windowHeight;
  reflectionQuad = createDebugQuad(debugQuadRect(2, 1, width, height));
  refractionQuad = createDebugQuad(debugQuadRect(2, 2, width, height));

  // The water is built during scene loading, before the occlusion pass: its draws come first.
  std::vector<glm::vec3> noise = makeWaterNoise(randomUnit);
  noiseTexture = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, noiseTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, waterNoiseSize, waterNoiseSize, 0, GL_RGB, GL_FLOAT,
               noise.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The water reads the noise filtered, for smooth ripples in one lookup.
  noiseSampler = GlSampler::create();
  glSamplerParameteri(noiseSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(noiseSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(noiseSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glSamplerParameteri(noiseSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);

  useProgram(std::move(program));
}

int waterViewSide(int frameSide, float viewScale) {
  if (!(viewScale < 1.0f)) return frameSide;
  long side = std::lround(static_cast<double>(frameSide) * static_cast<double>(std::max(viewScale, 0.0f)));
  return static_cast<int>(std::max(side, 1L));
}

void WaterSurface::resize(int frameW, int frameH) {
  int width = waterViewSide(frameW, app.settings.waterViewScale);
  int height = waterViewSide(frameH, app.settings.waterViewScale);
  if (refractionFramebuffer != 0 && width == refractionWidth && height == refractionHeight) return;
  refractionWidth = width;
  refractionHeight = height;
  // The mirror image is rippled and softened by the surface anyway: half the refraction's size on
  // each side costs a quarter of the drawing.
  reflectionWidth = (width + 1) / 2;
  reflectionHeight = (height + 1) / 2;
  createWaterTarget(reflectionFramebuffer, reflectionTexture, reflectionDepth, reflectionWidth,
                    reflectionHeight, "Framebuffer not complete!");
  createWaterTarget(refractionFramebuffer, refractionTexture, refractionDepth, refractionWidth,
                    refractionHeight, "ERROR::FRAMEBUFFER:: Framebuffer is not complete!");
}

void WaterSurface::useProgram(std::unique_ptr<Shader> waterProgram) {
  program = std::move(waterProgram);
  sendConstants();
}

void WaterSurface::sendConstants() const {
  program->bind();
  program->setUniformInt("reflectionTexture", 4);
  program->setUniformInt("refractionTexture", 5);
  program->setUniformInt("noiseTex", 6);
  glUseProgram(0);
}

void WaterSurface::renderWaterTextures() {
  if (app.scene == nullptr || app.scene->water == nullptr) return;
  // Both views draw the scene and the pool; the clip plane keeps what lies beyond the water as
  // seen from each eye. So with the camera above, the mirrored eye (below the plane) sees the
  // scene above the water and the sky, and the direct eye the pool and what is under the water;
  // with the camera below, the other way round. The sky belongs to whichever view looks up
  // through the surface.
  bool above = cameraAtOrAboveWater(activeCamera().position().y);
  // The water reads both textures only where it is drawn: each view draws only the pixels round
  // the water's footprint on the screen (its box a metre wider for the ripples, a few pixels
  // more for the filtering).
  Box window;
  for (const MeshVertex& v : mesh.vertexList) window.grow(glm::vec3(mesh.modelMatrix * glm::vec4(v.position, 1.0f)));
  if (!window.empty()) {
    window.lo = glm::vec3(window.lo.x - 1.0f, waterHeight, window.lo.z - 1.0f);
    window.hi = glm::vec3(window.hi.x + 1.0f, waterHeight, window.hi.z + 1.0f);
  }
  // Each view by its own camera: the surface lies in the mirror plane, so both see it at the same
  // place unless the mirrored view is drawn upside down.
  auto scissorTo = [&](const glm::mat4& viewProjection, int width, int height) {
    if (!app.flags.culling) return;
    glm::ivec4 r = screenPixels(viewProjection, window, width, height, 4);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, r.z, r.w);
  };
  glViewport(0, 0, reflectionWidth, reflectionHeight);
  clearInto(reflectionFramebuffer);
  scissorTo(activeCamera().mirroredViewProjection(-waterHeight), reflectionWidth, reflectionHeight);
  drawWaterView(true);
  if (above) drawSkyForWater(true);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, refractionWidth, refractionHeight);
  clearInto(refractionFramebuffer);
  scissorTo(activeCamera().viewProjection(), refractionWidth, refractionHeight);
  drawWaterView(false);
  refractionEyeAbove = above ? activeCamera().viewProjection() : glm::mat4(0.0f);
  if (!above) drawSkyForWater(false);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, frameWidth(), frameHeight());
}

void WaterSurface::drawWater(const glm::mat4& viewProjection, const glm::vec3& cameraPos,
                             const glm::vec3& lightPos, const std::vector<SceneTexture>& textures,
                             bool debugCam) {
  program->bind();
  program->setUniformMat4("viewProjMatrix", viewProjection);
  program->setUniformFloat("u_time", app.demoTime);
  program->setUniformVec3("cameraPos", cameraPos);
  program->setUniformVec4("camera_forward", activeCamera().viewAxis());
  program->setUniformVec3("lightPos", lightPos);
  program->setUniformInt("debugCam", debugCam ? 1 : 0);
  // The ripple phase is a function of the demo time, never accumulated between frames: a pause
  // holds it, a seek and a recording find it where the live demo has it.
  program->setUniformFloat("moveFactor", std::sin(app.demoTime));
  if (app.scene != nullptr && app.scene->environment) {
    sendImageLight(*program, *app.scene->environment);
  }

  glActiveTexture(GL_TEXTURE4);
  glBindTexture(GL_TEXTURE_2D, reflectionTexture);
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, refractionTexture);
  glActiveTexture(GL_TEXTURE6);
  glBindTexture(GL_TEXTURE_2D, noiseTexture);
  glBindSampler(6, noiseSampler);

  // Where the refraction texture is empty the water veils what the lit pass drew beyond it (the
  // pool under its murk) rather than covering it.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  mesh.drawWithMaterial(program->programId, textures);
  glDisable(GL_BLEND);
  glBindSampler(6, 0);
  glUseProgram(0);
}
