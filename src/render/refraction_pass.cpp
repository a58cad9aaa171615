#include "render/refraction_pass.h"

#include <GL/glew.h>

#include "app/app.h"
#include "render/draw_list.h"
#include "render/environment.h"
#include "render/material_gpu.h"
#include "scene/scene.h"

// Reads: the scene's refractive programs, nodes, texture list, sceneCopyColor and back-normals
// target, the active camera and the frame size (frameWidth()).

namespace {

// The refractive primitives in the camera's view, reused from call to call.
std::vector<DrawItem>& refractiveDraws(const Scene& scene, const CameraRef& camera) {
  static std::vector<DrawItem> items;
  items.clear();
  collectDraws(scene.nodes, DrawSet::Refractive, items);
  cullToView(items, viewVolumeOf(camera.viewProjection()));
  sortByVariant(items);
  return items;
}

}  // namespace

void drawBackNormals() {
  Scene* scene = app.scene;
  if (scene == nullptr || scene->refractiveBackShader == nullptr) return;
  const Shader& program = *scene->refractiveBackShader;
  program.bind();
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);

  // No depth attachment: where refractive surfaces overlap on screen the last one drawn wins.
  glBindFramebuffer(GL_FRAMEBUFFER, scene->backNormalsTarget);
  glClear(GL_COLOR_BUFFER_BIT);

  CameraRef camera = activeCamera();
  auto prepare = [&camera, scene](const Shader& p) {
    p.setUniformMat4("viewProjMatrix", camera.viewProjection());
    p.setUniformVec3("camera_world", camera.position());
    p.setUniformVec4("camera_forward", camera.viewAxis());
  };
  prepare(program);
  // With clockwise front faces the outward faces are culled: the far, inner side is drawn.
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  drawMaterialItems(refractiveDraws(*scene, camera), program, scene->textures, prepare, true);
  glFrontFace(GL_CCW);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void drawRefraction() {
  Scene* scene = app.scene;
  if (scene == nullptr || scene->refractiveShader == nullptr) return;
  const Shader& program = *scene->refractiveShader;
  program.bind();
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);

  CameraRef camera = activeCamera();
  glActiveTexture(GL_TEXTURE0 + refractionEnvMapUnit);
  glBindTexture(GL_TEXTURE_2D, scene->sceneCopyColor);
  glActiveTexture(GL_TEXTURE0 + refractionBackNormalsUnit);
  glBindTexture(GL_TEXTURE_2D, scene->backNormalsTexture);
  auto prepare = [&camera, scene](const Shader& p) {
    p.setUniformMat4("viewProjMatrix", camera.viewProjection());
    p.setUniformVec3("camera_world", camera.position());
    p.setUniformVec4("camera_forward", camera.viewAxis());
    p.setUniformVec2("resolution", glm::vec2(static_cast<float>(frameWidth()),
                                             static_cast<float>(frameHeight())));
    p.setUniformFloat("ior", indexOfRefraction);
    p.setUniformInt("envMap", refractionEnvMapUnit);
    p.setUniformInt("backNormals", refractionBackNormalsUnit);
    if (scene->environment) sendImageLight(p, *scene->environment);
  };
  prepare(program);
  drawMaterialItems(refractiveDraws(*scene, camera), program, scene->textures, prepare);
  // Each mesh draw leaves unit 0 active; without any refractive mesh the back-normals unit
  // would still be, and later passes bind their textures on the active unit.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}
