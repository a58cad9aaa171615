#include "render/refraction_pass.h"

#include <GL/glew.h>

#include "app/app.h"
#include "scene/scene.h"

// Reads: the scene's refractive programs, nodes, texture list, sceneCopyColor and back-normals
// target, the active camera and the window size (settings).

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
  program.setUniformMat4("viewProjMatrix", camera.viewProjection());
  program.setUniformVec3("camera_world", camera.position());

  program.bind();
  for (const SceneNode& node : scene->nodes) node.drawRefractiveBackFaces(program.programId);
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
  program.setUniformMat4("viewProjMatrix", camera.viewProjection());
  program.setUniformVec3("camera_world", camera.position());
  program.setUniformVec2("resolution", glm::vec2(static_cast<float>(app.settings.windowWidth),
                                                 static_cast<float>(app.settings.windowHeight)));
  program.setUniformFloat("ior", indexOfRefraction);

  glActiveTexture(GL_TEXTURE0 + refractionEnvMapUnit);
  program.setUniformInt("envMap", refractionEnvMapUnit);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, scene->sceneCopyColor);
  glActiveTexture(GL_TEXTURE0 + refractionBackNormalsUnit);
  program.setUniformInt("backNormals", refractionBackNormalsUnit);
  glBindTexture(GL_TEXTURE_2D, scene->backNormalsTexture);

  program.bind();
  for (const SceneNode& node : scene->nodes) {
    node.drawRefractiveNodes(program.programId, scene->textures);
  }
  // Each mesh draw leaves unit 0 active; without any refractive mesh the back-normals unit
  // would still be, and later passes bind their textures on the active unit.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}
