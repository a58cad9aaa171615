#include "render/sky_pass.h"

#include <GL/glew.h>

#include <glm/glm.hpp>

#include "app/app.h"
#include "render/environment.h"
#include "render/environment_cube.h"
#include "render/water_surface.h"
#include "scene/scene.h"

// Reads: the scene's environment and sky program, activeCamera().

namespace {

void drawSkyThrough(const glm::mat4& viewProjection) {
  Scene* scene = app.scene;
  if (scene == nullptr || !scene->environment || !scene->environment->background ||
      !scene->skyShader) {
    return;
  }
  const Shader& program = *scene->skyShader;
  program.bind();
  program.setUniformMat4("inverseViewProj", glm::inverse(viewProjection));
  program.setUniformFloat("intensity", scene->environment->intensity);
  program.setUniformInt("environment", 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, scene->environment->cubeMap);
  // Only where the depth is still the cleared 1, and without writing it.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  GLboolean cull = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_CULL_FACE);
  // Rasterised once per pixel, not per sample: the depth test still runs on every sample, so the
  // sky fills only the samples no surface covers and the edges keep their coverage, at about
  // two thirds of the cost on the software rasteriser.
  glDisable(GL_MULTISAMPLE);
  drawFullViewTriangle(scene->environment->emptyVertexArray);
  glEnable(GL_MULTISAMPLE);
  if (cull == GL_TRUE) glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glUseProgram(0);
}

}  // namespace

void drawSky() { drawSkyThrough(activeCamera().viewProjection()); }

void drawSkyForWater(bool mirrored) {
  CameraRef camera = activeCamera();
  drawSkyThrough(mirrored ? camera.mirroredViewProjection(-waterHeight) : camera.viewProjection());
}
