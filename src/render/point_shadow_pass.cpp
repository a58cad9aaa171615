#include "render/point_shadow_pass.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "render/material_gpu.h"
#include "render/shadow_faces.h"
#include "scene/scene.h"

// Reads: app.settings.shadowMapSize, app.flags.shadowMode, app.demoTime.

void PointShadowPass::createShadowMaps(const std::vector<std::shared_ptr<MPointLight>>& lights) {
  if (lights.size() > static_cast<std::size_t>(maxLights)) {
    // The light block of the lit programs holds 24 lights.
    std::cout << "WARNING: the scene has " << lights.size() << " lights; only the first "
              << maxLights << " light the scene and cast shadows" << std::endl;
  }
  int size = app.settings.shadowMapSize;
  std::size_t count = std::min(lights.size(), static_cast<std::size_t>(maxLights));
  if (count == 0) return;
  cubeArray = GlTexture::create();
  glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, cubeArray);
  // 16-bit depth: the stored distance / far keeps steps of far / 65535 (3 mm at 200 units); the
  // lit pass's bias is never less than two of them.
  glTexImage3D(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_DEPTH_COMPONENT16, size, size,
               static_cast<GLsizei>(6 * count), 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  // Hardware comparison with bilinear weights: smooth edges at a quarter of the texels.
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);

  layeredFramebuffer = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, layeredFramebuffer);
  glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, cubeArray, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::cout << "Framebuffer not complete!" << std::endl;
  }
  clearFramebuffer = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, clearFramebuffer);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  staticSlot.assign(count, -1);
  staticCubes.clear();
  for (std::size_t i = 0; i < count; ++i) {
    MPointLight& light = *lights[i];
    // Spot and directional lights draw one flat map each (ProjectedShadowPass) instead.
    if (light.type != LightType::Point) continue;
    light.shadowFramebuffer = layeredFramebuffer;
    light.depthCubeMap = cubeArray;
    light.shadowLayer = static_cast<int>(i);
    if (!keepsShadowMap(static_cast<int>(i)) && staticCubes.size() < maxStaticShadowCubes) {
      staticSlot[i] = static_cast<int>(staticCubes.size());
      staticCubes.emplace_back();
    }
  }
  if (staticCubes.empty()) return;
  staticSize = size;
  // Only ever copied from: no filtering or comparison.
  staticCubeArray = GlTexture::create();
  glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, staticCubeArray);
  glTexStorage3D(GL_TEXTURE_CUBE_MAP_ARRAY, 1, GL_DEPTH_COMPONENT16, size, size,
                 static_cast<GLsizei>(6 * staticCubes.size()));
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, 0);
}

void PointShadowPass::prepareLight(const MPointLight& light) {
  // A clear of the layered framebuffer would wipe every light's faces: clear this light's six
  // layers one by one.
  glBindFramebuffer(GL_FRAMEBUFFER, clearFramebuffer);
  for (int face = 0; face < 6; ++face) {
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, cubeArray, 0,
                              6 * light.shadowLayer + face);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, light.shadowFramebuffer);
  program->bind();
  sendLight(*program, light);
}

void PointShadowPass::sendLight(const Shader& variant, const MPointLight& light) const {
  std::array<glm::mat4, 6> views = shadowFaceViews(light.position);
  glm::mat4 projection = shadowFaceProjection(light.shadowFar);
  char name[32];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(name, sizeof name, "shadowMatrices[%d]", i);
    variant.setUniformMat4(name, projection * views[static_cast<std::size_t>(i)]);
  }
  variant.setUniformVec2("near_far", glm::vec2(shadowNear, light.shadowFar));
  variant.setUniformVec3("lightPos", light.position);
  variant.setUniformInt("shadowLayer", light.shadowLayer);
}

namespace {

// One face of a cube: layer `layer` of `array`, cleared first or drawn over, with the occluders
// of `set` inside the face's view.
void drawFace(const Scene& scene, GLuint array, int layer, bool clear, const glm::mat4& matrix,
              const glm::vec3& position, float far, const ViewVolume& volume, DrawSet set) {
  glBindFramebuffer(GL_FRAMEBUFFER, scene.pointShadow.clearFramebuffer);
  glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, array, 0, layer);
  if (clear) glClear(GL_DEPTH_BUFFER_BIT);
  drawSceneOccluders(scene, *scene.pointShadow.faceProgram,
                     [&](const Shader& variant) {
                       variant.setUniformMat4("faceMatrix", matrix);
                       variant.setUniformVec3("lightPos", position);
                       variant.setUniformVec2("near_far", glm::vec2(shadowNear, far));
                     },
                     volume, set);
}

}  // namespace

bool PointShadowPass::copyStaticFaces(const Scene& scene, int i, const glm::vec3& position,
                                      float far, const std::array<ViewVolume, 6>& faces,
                                      const std::array<glm::mat4, 6>& matrices) {
  if (i < 0 || static_cast<std::size_t>(i) >= staticSlot.size() || staticSlot[static_cast<std::size_t>(i)] < 0)
    return false;
  int slot = staticSlot[static_cast<std::size_t>(i)];
  // The first face's view says where the light stands and how far its cube sees.
  StaticDepthStep step = nextStaticDepthStep(staticCubes[static_cast<std::size_t>(slot)], matrices[0]);
  if (step == StaticDepthStep::Whole) return false;
  if (step == StaticDepthStep::Draw) {
    for (int f = 0; f < 6; ++f)
      drawFace(scene, staticCubeArray, 6 * slot + f, true, matrices[static_cast<std::size_t>(f)],
               position, far, faces[static_cast<std::size_t>(f)], DrawSet::StaticOccluders);
  }
  glCopyImageSubData(staticCubeArray, GL_TEXTURE_CUBE_MAP_ARRAY, 0, 0, 0, 6 * slot, cubeArray,
                     GL_TEXTURE_CUBE_MAP_ARRAY, 0, 0, 0, 6 * i, staticSize, staticSize, 6);
  return true;
}

void renderShadowMaps(Scene& scene) {
  ShadowLightRange due = dueShadowLights(static_cast<int>(scene.lights.size()), app.demoTime,
                                         app.flags.shadowMode);
  if (app.flags.shadowMode == 2 || !scene.pointShadow.program) return;
  glViewport(0, 0, app.settings.shadowMapSize, app.settings.shadowMapSize);
  for (int i = due.first; i < due.end; ++i) {
    MPointLight& light = *scene.lights[static_cast<std::size_t>(i)];
    // A light without a cube map (shadow maps not created) must not draw into the window.
    if (light.shadowFramebuffer == 0 || light.shadowLayer < 0) continue;
    light.shadowFar = shadowReach(light.position, light.range, scene.boundsMin, scene.boundsMax);
    // The six faces together see the cube of half side `far` round the light. A kept map is
    // culled by the light's faces, never by the camera: it must hold every shadow any later view
    // shows.
    std::array<ViewVolume, 6> faces;
    std::array<glm::mat4, 6> views = shadowFaceViews(light.position);
    glm::mat4 projection = shadowFaceProjection(light.shadowFar);
    for (std::size_t f = 0; f < 6; ++f) faces[f] = viewVolumeOf(projection * views[f]);
    if (scene.pointShadow.faceProgram && app.flags.shadowFaceDraws) {
      // Face by face into its own layer, each culled to the face's view: cheaper on a software
      // rasteriser than a geometry stage that sends every triangle through six faces.
      std::array<glm::mat4, 6> matrices;
      for (std::size_t f = 0; f < 6; ++f) matrices[f] = projection * views[f];
      // The static occluders' depth copied in, only the moving ones drawn over it: the nearest
      // depth of each texel is the same as when all are drawn together.
      bool cached = app.flags.staticShadowCache &&
                    scene.pointShadow.copyStaticFaces(scene, light.shadowLayer, light.position,
                                                      light.shadowFar, faces, matrices);
      for (std::size_t f = 0; f < 6; ++f)
        drawFace(scene, scene.pointShadow.cubeArray, 6 * light.shadowLayer + static_cast<int>(f),
                 !cached, matrices[f], light.position, light.shadowFar, faces[f],
                 cached ? DrawSet::MovingOccluders : keptOccluders(i));
    } else {
      // All six faces in one layered draw: draws outside the cube are skipped, and each draw
      // skips the faces its box misses.
      scene.pointShadow.prepareLight(light);
      Box reach{light.position - glm::vec3(light.shadowFar), light.position + glm::vec3(light.shadowFar)};
      auto skipFaces = [&](const Shader& variant, const DrawItem& item) {
        int skipped = 0;
        if (app.flags.culling) {
          Box box = drawWorldBox(item);
          for (std::size_t f = 0; f < 6; ++f)
            if (!mayBeVisible(faces[f], box)) skipped |= 1 << f;
        }
        variant.setUniformInt("skippedFaces", skipped);
      };
      drawSceneOccluders(scene, *scene.pointShadow.program,
                         [&](const Shader& variant) { scene.pointShadow.sendLight(variant, light); },
                         viewVolumeOfBox(reach), keptOccluders(i), skipFaces);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}
