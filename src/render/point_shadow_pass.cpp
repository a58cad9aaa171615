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
    // Cube map units past 24 would run into the occlusion map (25) and the material textures.
    std::cout << "WARNING: the scene has " << lights.size() << " lights; only the first "
              << maxLights << " light the scene and cast shadows" << std::endl;
  }
  int size = app.settings.shadowMapSize;
  std::size_t count = std::min(lights.size(), static_cast<std::size_t>(maxLights));
  for (std::size_t i = 0; i < count; ++i) {
    MPointLight& light = *lights[i];
    glGenFramebuffers(1, &light.shadowFramebuffer);
    glGenTextures(1, &light.depthCubeMap);
    glBindTexture(GL_TEXTURE_CUBE_MAP, light.depthCubeMap);
    for (GLenum face = 0; face < 6; ++face) {
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_DEPTH_COMPONENT32F, size, size, 0,
                   GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);

    glBindFramebuffer(GL_FRAMEBUFFER, light.shadowFramebuffer);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, light.depthCubeMap, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::cout << "Framebuffer not complete!" << std::endl;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  faceProjection = shadowFaceProjection();
}

void PointShadowPass::prepareLight(const MPointLight& light) {
  glBindFramebuffer(GL_FRAMEBUFFER, light.shadowFramebuffer);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  program->bind();
  sendLight(*program, light);
}

void PointShadowPass::sendLight(const Shader& variant, const MPointLight& light) const {
  std::array<glm::mat4, 6> views = shadowFaceViews(light.position);
  char name[32];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(name, sizeof name, "shadowMatrices[%d]", i);
    variant.setUniformMat4(name, faceProjection * views[static_cast<std::size_t>(i)]);
  }
  variant.setUniformVec2("near_far", glm::vec2(shadowNear, shadowFar));
  variant.setUniformVec3("lightPos", light.position);
}

void renderShadowMaps(Scene& scene) {
  ShadowLightRange due = dueShadowLights(static_cast<int>(scene.lights.size()), app.demoTime,
                                         app.flags.shadowMode);
  if (app.flags.shadowMode == 2 || !scene.pointShadow.program) return;
  glViewport(0, 0, app.settings.shadowMapSize, app.settings.shadowMapSize);
  for (int i = due.first; i < due.end; ++i) {
    const MPointLight& light = *scene.lights[static_cast<std::size_t>(i)];
    // A light without a cube map (shadow maps not created) must not draw into the window.
    if (light.shadowFramebuffer == 0) continue;
    scene.pointShadow.prepareLight(light);
    drawSceneOccluders(scene, *scene.pointShadow.program,
                       [&](const Shader& variant) { scene.pointShadow.sendLight(variant, light); });
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}
