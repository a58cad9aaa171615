#include "render/lit_pass.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "camera/mcamera.h"
#include "platform/frame_timer.h"
#include "render/draw_list.h"
#include "render/material_gpu.h"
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

// The cube-map array of all lights' shadows on unit 1, only while shadows are on.
void sendShadowMaps(const Shader& program, const Scene& scene) {
  if (app.flags.shadowMode != 0 && app.flags.shadowMode != 1) return;
  glActiveTexture(GL_TEXTURE0 + 1);
  program.setUniformInt("depthMaps", 1);
  glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, scene.pointShadow.cubeArray);
  glActiveTexture(GL_TEXTURE0);
}

void sendShadowSettings(const Shader& program) {
  program.setUniformFloat("sh_bias", app.settings.shadowBias);
  program.setUniformInt("sh_samples", app.settings.shadowSamples);
  program.setUniformInt("shadowMode", app.flags.shadowMode);
}

// The pass's uniforms on one program variant of the PBR family.
void preparePbr(const Shader& program, const Scene& scene, bool mirrored, bool occlusion) {
  sendView(program, mirrored);
  sendLightColours(program, scene);
  sendShadowMaps(program, scene);
  sendShadowSettings(program);
  if (scene.environment) sendImageLight(program, *scene.environment);
  // Without an occlusion pass object there is nothing to read: treated as occlusion off.
  if (occlusion && scene.ssaoPass) {
    glActiveTexture(GL_TEXTURE0 + 25);
    program.setUniformInt("ssaoMap", 25);
    glBindTexture(GL_TEXTURE_2D, scene.ssaoPass->blurVTexture);
    glActiveTexture(GL_TEXTURE0);
    program.setUniformInt("aoOn", 1);
  } else {
    program.setUniformInt("aoOn", 0);
  }
}

// Reused from frame to frame: the draw lists cost no allocation once they have grown.
std::vector<DrawItem>& drawList() {
  static std::vector<DrawItem> items;
  items.clear();
  return items;
}

void drawOpaqueMaterials(const Scene& scene, bool mirrored, bool occlusion) {
  std::vector<DrawItem>& items = drawList();
  collectDraws(scene.nodes, DrawSet::Opaque, items);
  sortByVariant(items);
  drawMaterialItems(items, *scene.pbrShader, scene.textures,
                    [&](const Shader& p) { preparePbr(p, scene, mirrored, occlusion); });
}

// Blended primitives over everything opaque: far to near, depth tested but not written.
void drawBlendedMaterials(const Scene& scene, bool mirrored, const glm::vec3& eye) {
  std::vector<DrawItem>& items = drawList();
  collectDraws(scene.nodes, DrawSet::Blended, items);
  if (items.empty()) return;
  sortBackToFront(items, eye);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  drawMaterialItems(items, *scene.pbrShader, scene.textures,
                    [&](const Shader& p) { preparePbr(p, scene, mirrored, false); });
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

}  // namespace

glm::vec3 mirroredCameraWorld(const glm::vec3& position) {
  return glm::vec3(position.x, mirroredEyeHeight(position.y, mirrorHeight), position.z);
}

void drawLitScene() {
  Scene& scene = *app.scene;
  if (!scene.pbrShader) return;
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  drawOpaqueMaterials(scene, false, app.flags.ssao);
  drawPool(false, true);
}

void drawBlendedScene() {
  Scene& scene = *app.scene;
  if (!scene.pbrShader) return;
  drawBlendedMaterials(scene, false, activeCamera().position());
}

void drawSceneForWater(bool mirrored) {
  Scene& scene = *app.scene;
  if (!scene.pbrShader) return;
  drawOpaqueMaterials(scene, mirrored, false);
  glm::vec3 eye = activeCamera().position();
  drawBlendedMaterials(scene, mirrored, mirrored ? mirroredCameraWorld(eye) : eye);
}

void drawPool(bool mirrored, bool fog) {
  Scene& scene = *app.scene;
  // A scene without a root node named "Pool" has no basin to draw.
  if (!scene.pool || !scene.pool->program) return;
  const Shader& program = *scene.pool->program;
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  std::vector<DrawItem>& items = drawList();
  collectMeshDraws(*scene.pool, DrawSet::Opaque, items);
  sortByVariant(items);
  drawMaterialItems(items, program, scene.textures, [&](const Shader& p) {
    sendView(p, mirrored);
    sendLightColours(p, scene);
    sendShadowMaps(p, scene);
    p.setUniformInt("fogOn", fog ? 1 : 0);
    p.setUniformInt("shadowMode", app.flags.shadowMode);
    p.setUniformInt("aoOn", 0);
    p.setUniformFloat("u_time", static_cast<float>(timerSeconds()));
    if (scene.environment) sendImageLight(p, *scene.environment);
  });
}
