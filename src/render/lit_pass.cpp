#include "render/lit_pass.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "camera/mcamera.h"
#include "render/shadow_faces.h"
#include "render/water_surface.h"
#include "scene/scene.h"

// Reads: app.scene (lights, textures, pbrShader, pool, ssaoPass), activeCamera(),
// app.flags.shadowMode and .ssao, app.settings.shadowBias and .shadowSamples.

namespace {

// The mirrored views mirror at the negated water height.
constexpr float mirrorHeight = -waterHeight;

void sendView(const Shader& program, bool mirrored) {
  // llvmpipe (Mesa 22) clips by a written gl_ClipDistance even while GL_CLIP_DISTANCE0 is disabled,
  // so "texture.vert" is told whether the water clip is on and writes a neutral distance if not.
  program.setUniformInt("waterClip", glIsEnabled(GL_CLIP_DISTANCE0) ? 1 : 0);
  CameraRef camera = activeCamera();
  if (mirrored) {
    program.setUniformMat4("viewProjMatrix", camera.mirroredViewProjection(mirrorHeight));
    program.setUniformVec3("camera_world", mirroredCameraWorld(camera.position()));
  } else {
    program.setUniformMat4("viewProjMatrix", camera.viewProjection());
    program.setUniformVec3("camera_world", camera.position());
  }
}

int sentLightCount(const Scene& scene) {
  return static_cast<int>(std::min(scene.lights.size(), static_cast<std::size_t>(maxLights)));
}

// Colours and positions of the lights (at most 24; start-up warns about the rest).
void sendLightColours(const Shader& program, const Scene& scene) {
  int count = sentLightCount(scene);
  program.setUniformInt("numberOfLights", count);
  char name[48];
  for (int i = 0; i < count; ++i) {
    const MPointLight& light = *scene.lights[static_cast<std::size_t>(i)];
    std::snprintf(name, sizeof name, "pointLights[%d].color", i);
    program.setUniformVec3(name, light.color * light.intensity);
    std::snprintf(name, sizeof name, "pointLights[%d].position", i);
    program.setUniformVec3(name, light.position);
  }
}

// The cube map of light i on unit 1 + i, only while shadows are on.
void sendShadowMaps(const Shader& program, const Scene& scene) {
  if (app.flags.shadowMode != 0 && app.flags.shadowMode != 1) return;
  int count = sentLightCount(scene);
  char name[32];
  for (int i = 0; i < count; ++i) {
    int unit = 1 + i;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    std::snprintf(name, sizeof name, "depthMap[%d]", i);
    program.setUniformInt(name, unit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, scene.lights[static_cast<std::size_t>(i)]->depthCubeMap);
  }
}

void sendShadowSettings(const Shader& program) {
  program.setUniformFloat("sh_bias", app.settings.shadowBias);
  program.setUniformInt("sh_samples", app.settings.shadowSamples);
  program.setUniformInt("shadowMode", app.flags.shadowMode);
}

}  // namespace

glm::vec3 mirroredCameraWorld(const glm::vec3& position) {
  return glm::vec3(position.x, mirroredEyeHeight(position.y, mirrorHeight), position.z);
}

void drawLitScene() {
  Scene& scene = *app.scene;
  const Shader& program = *scene.pbrShader;
  program.bind();
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  sendView(program, false);
  sendLightColours(program, scene);
  sendShadowMaps(program, scene);
  sendShadowSettings(program);
  // Without an occlusion pass object there is nothing to read: treated as occlusion off.
  if (app.flags.ssao && scene.ssaoPass) {
    glActiveTexture(GL_TEXTURE0 + 25);
    program.setUniformInt("ssaoMap", 25);
    glBindTexture(GL_TEXTURE_2D, scene.ssaoPass->blurVTexture);
    program.setUniformInt("aoOn", 1);
  } else {
    program.setUniformInt("aoOn", 0);
  }
  scene.drawOpaqueScene(program.programId);
  glUseProgram(0);
  drawPool(false, true);
}

void drawSceneForWater(bool mirrored) {
  Scene& scene = *app.scene;
  const Shader& program = *scene.pbrShader;
  program.bind();
  sendView(program, mirrored);
  sendLightColours(program, scene);
  program.setUniformInt("aoOn", 0);
  sendShadowMaps(program, scene);
  sendShadowSettings(program);
  scene.drawOpaqueScene(program.programId);
  glUseProgram(0);
}

void drawPool(bool mirrored, bool fog) {
  Scene& scene = *app.scene;
  // A scene without a root node named "Pool" has no basin to draw.
  if (!scene.pool || !scene.pool->program) return;
  const Shader& program = *scene.pool->program;
  program.bind();
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  sendView(program, mirrored);
  sendLightColours(program, scene);
  sendShadowMaps(program, scene);
  program.setUniformInt("fogOn", fog ? 1 : 0);
  program.setUniformInt("shadowMode", app.flags.shadowMode);
  program.setUniformInt("aoOn", 0);
  program.setUniformFloat("u_time", static_cast<float>(glfwGetTime()));
  scene.pool->drawWithMaterial(program.programId, scene.textures);
  glUseProgram(0);
}
