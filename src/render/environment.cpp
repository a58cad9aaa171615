/*
 * Turns a flat HDR image into the maps that light a scene and hands them to the lit programs.
 * environmentForScene chooses the path, loadEnvironment reads and fits the image, and
 * prepareEnvironment runs the GPU steps. The order matters there: the image becomes the cube, and
 * both the specular and the irradiance maps are filtered from that cube. The resulting
 * EnvironmentLight owns its GL objects, and sendImageLight reads it for each program; a null one
 * means no image light.
 */
#include "render/environment.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include <glm/glm.hpp>

#include "app/app.h"
#include "render/brdf_table.h"
#include "render/environment_cube.h"
#include "render/hdr_image.h"
#include "render/irradiance_map.h"
#include "render/shader.h"
#include "render/specular_prefilter.h"
#include "render/texture_fit.h"

// Reads: the [environment] settings (environmentForScene).

namespace {

using Clock = std::chrono::steady_clock;

// Runs `work`, drains the GPU and adds the milliseconds to `ms`.
template <typename Work>
auto timed(double& ms, Work work) {
  Clock::time_point start = Clock::now();
  auto result = work();
  // GL calls may only queue work: without this wait the clock would stop too early and the cost
  // would fall on the next step.
  glFinish();
  ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return result;
}

}  // namespace

std::unique_ptr<EnvironmentLight> prepareEnvironment(const HdrImage& image, float rotationDegrees) {
  auto light = std::make_unique<EnvironmentLight>();
  EnvironmentTimings& t = light->timings;
  // drawCubeFaces sets the viewport to the size of a face and leaves it so; the caller's is put
  // back at the end.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  light->cubeMap = GlTexture(timed(t.cube, [&] {
    // The flat image is only a start-up step: its memory goes back at once.
    GlTexture equirect(uploadEquirect(image));
    return equirectToCube(equirect, environmentCubeSize, glm::radians(rotationDegrees));
  }));
  light->specularMap = GlTexture(timed(t.specular, [&] {
    return prefilterSpecular(light->cubeMap, environmentCubeSize, specularCubeSize, specularLevels);
  }));
  light->irradianceMap = GlTexture(timed(t.irradiance, [&] {
    return convolveIrradiance(light->cubeMap, environmentCubeSize, irradianceCubeSize);
  }));
  // Adds to the same counter as the convolution, so the irradiance time covers both the drawing
  // and this read-back.
  light->irradianceSh = timed(t.irradiance, [&] {
    std::vector<std::vector<float>> faces(6);
    glBindTexture(GL_TEXTURE_CUBE_MAP, light->irradianceMap);
    for (int face = 0; face < 6; ++face) {
      // Four floats a texel: 16 x 16 x 4 = 1024 per face. A row is then 256 bytes, which no pack
      // alignment pads.
      faces[static_cast<std::size_t>(face)].resize(irradianceCubeSize * irradianceCubeSize * 4);
      glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, GL_RGBA,
                    GL_FLOAT, faces[static_cast<std::size_t>(face)].data());
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return projectCubeToSh9(faces, irradianceCubeSize);
  });
  light->emptyVertexArray = GlVertexArray::create();
  light->brdfTable = GlTexture(timed(t.table, [&] { return makeBrdfTable(brdfTableSize); }));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return light;
}

void sendImageLight(const Shader& program, const EnvironmentLight& light) {
  char name[24];
  for (int i = 0; i < 9; ++i) {
    std::snprintf(name, sizeof name, "irradianceSH[%d]", i);
    program.setUniformVec3(name, light.irradianceSh[static_cast<std::size_t>(i)]);
  }
  // Levels count from 0, so five levels give 4, the mip of the greatest roughness.
  program.setUniformFloat("specularMaxLevel", static_cast<float>(specularLevels - 1));
  program.setUniformFloat("environmentIntensity", light.intensity);
  program.setUniformInt("specularMap", specularMapUnit);
  program.setUniformInt("brdfTable", brdfTableUnit);
  glActiveTexture(GL_TEXTURE0 + specularMapUnit);
  glBindTexture(GL_TEXTURE_CUBE_MAP, light.specularMap);
  glActiveTexture(GL_TEXTURE0 + brdfTableUnit);
  glBindTexture(GL_TEXTURE_2D, light.brdfTable);
  // Other passes bind textures without choosing a unit first, so unit 0 has to be the active one
  // again.
  glActiveTexture(GL_TEXTURE0);
}

std::unique_ptr<EnvironmentLight> loadEnvironment(const std::string& path, float intensity,
                                                  float rotationDegrees, bool background) {
  HdrImage image;
  std::string error;
  double readMs = 0.0;
  Clock::time_point start = Clock::now();
  bool read = readHdrImage(path, image, error);
  // Covers reading and decoding only; the fitting below is not counted.
  readMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!read) {
    std::cout << "WARNING: environment " << error << "; the flat ambient light is used instead"
              << std::endl;
    return nullptr;
  }
  // Has to come before the upload, which passes the image's width and height to GL unchanged.
  fitHdrImage(image, maxTextureSide(), "environment " + path);
  std::unique_ptr<EnvironmentLight> light = prepareEnvironment(image, rotationDegrees);
  // Intensity and background are only stored, as no map depends on them. The rotation is drawn
  // into the cube, so another angle needs the maps prepared again.
  light->intensity = intensity;
  light->background = background;
  light->timings.read = readMs;
  return light;
}

std::unique_ptr<EnvironmentLight> environmentForScene(bool sceneHasLights) {
  const Settings& s = app.settings;
  // A path in the settings wins even over the scene's own lights. If it fails to load the result
  // is null: the studio light is not tried in its place.
  if (!s.environmentPath.empty()) {
    return loadEnvironment(s.environmentPath, s.environmentIntensity, s.environmentRotation,
                           s.environmentBackground);
  }
  if (sceneHasLights) return nullptr;
  std::cout << "WARNING: the scene has no light and no environment is set; it is lit by the "
               "studio environment "
            << studioEnvironmentPath << std::endl;
  return loadEnvironment(studioEnvironmentPath, s.environmentIntensity, s.environmentRotation,
                         s.environmentBackground);
}
