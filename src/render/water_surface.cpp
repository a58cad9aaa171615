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

// Reads: the window size (settings), the scene's cameras through activeCamera(), the scene's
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

// The water reads its textures only under its own surface on screen, each lookup shifted by the
// ripples by at most Water.frag's distortion strength (0.018 of the texture): each view draws
// only within that rectangle, after the whole target is cleared. `where` empty: the whole target.
// The reflection (`flipped`: the water reads it upside down) is filtered with repeat, so a lookup
// at one edge also reads the opposite one: a rectangle that reaches an edge spans the whole side.
void limitTo(const std::optional<glm::vec4>& where, bool flipped, int width, int height) {
  if (!where) return;
  glm::vec4 r = *where;
  if (flipped) r = glm::vec4(r.x, 1.0f - r.w, r.z, 1.0f - r.y);
  constexpr float shift = 0.02f;
  int x0 = std::max(0, static_cast<int>(std::floor((r.x - shift) * width)) - 2);
  int y0 = std::max(0, static_cast<int>(std::floor((r.y - shift) * height)) - 2);
  int x1 = std::min(width, static_cast<int>(std::ceil((r.z + shift) * width)) + 2);
  int y1 = std::min(height, static_cast<int>(std::ceil((r.w + shift) * height)) + 2);
  if (flipped) {
    if (x0 == 0 || x1 == width) x0 = 0, x1 = width;
    if (y0 == 0 || y1 == height) y0 = 0, y1 = height;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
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

  const int width = app.settings.windowWidth;
  const int height = app.settings.windowHeight;
  // The mirror image is rippled and softened by the surface anyway: half the window's size on each
  // side costs a quarter of the drawing.
  reflectionWidth = (width + 1) / 2;
  reflectionHeight = (height + 1) / 2;
  createWaterTarget(reflectionFramebuffer, reflectionTexture, reflectionDepth, reflectionWidth,
                    reflectionHeight, "Framebuffer not complete!");
  createWaterTarget(refractionFramebuffer, refractionTexture, refractionDepth, width, height,
                    "ERROR::FRAMEBUFFER:: Framebuffer is not complete!");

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
  Box surface;
  for (const MeshVertex& v : mesh.vertexList) surface.grow(v.position);
  std::optional<glm::vec4> onScreen =
      screenBounds(transformedBox(surface, mesh.modelMatrix), activeCamera().viewProjection());
  glViewport(0, 0, reflectionWidth, reflectionHeight);
  clearInto(reflectionFramebuffer);
  limitTo(onScreen, true, reflectionWidth, reflectionHeight);
  drawWaterView(true);
  if (above) drawSkyForWater(true);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, app.settings.windowWidth, app.settings.windowHeight);
  clearInto(refractionFramebuffer);
  limitTo(onScreen, false, app.settings.windowWidth, app.settings.windowHeight);
  drawWaterView(false);
  if (!above) drawSkyForWater(false);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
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
