/*
 * Fills one depth layer for each spot or directional light that casts a shadow. createShadowMaps
 * picks the lights and makes the textures and framebuffers; renderProjectedShadows then walks the
 * layers and, for each light that is due, recomputes its view and draws its occluders. A light
 * with a static slot can have its still occluders' depth kept in a second array, which is copied
 * into the sampled layer before the moving ones are drawn on top. The vectors lightIndices, views,
 * framebuffers and staticSlot share one index, the layer, so their order must stay the same.
 */
#include "render/projected_shadow_pass.h"

#include <GL/glew.h>

#include <iostream>

#include "app/app.h"
#include "render/material_gpu.h"
#include "render/shadow_faces.h"
#include "scene/scene.h"

// Reads: app.flags.shadowMode, app.demoTime, Scene::lights, boundsMin and boundsMax.

namespace {

// A depth-only target drawing into layer `layer` of a 2D array texture (left bound).
GlFramebuffer depthLayerTarget(GLuint array, int layer) {
  // Returns with the new framebuffer still bound; the loops that call this bind 0 once they are
  // done.
  GlFramebuffer target = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, array, 0, layer);
  // There is no colour attachment, and some GL versions count a framebuffer as incomplete while
  // its draw or read buffer names a missing one.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::cout << "Framebuffer not complete!" << std::endl;
  }
  return target;
}

}  // namespace

void ProjectedShadowPass::createShadowMaps(const std::vector<std::shared_ptr<MPointLight>>& lights,
                                           int lightCount, int mapSize) {
  int wanted = 0;
  for (int i = 0; i < lightCount && i < static_cast<int>(lights.size()); ++i) {
    if (lights[static_cast<std::size_t>(i)]->type == LightType::Point) continue;
    // Counting goes on past the limit so that the warning can give the full number: with 10 such
    // lights, 8 indices are stored and `wanted` ends at 10.
    if (++wanted <= maxProjectedShadows) lightIndices.push_back(i);
  }
  if (wanted > maxProjectedShadows) {
    std::cout << "WARNING: the scene has " << wanted << " spot and directional lights; only the first "
              << maxProjectedShadows << " cast shadows, the others light the scene without one"
              << std::endl;
  }
  // depthArray stays 0 here, which is what renderProjectedShadows tests before it draws.
  if (lightIndices.empty()) return;
  size = mapSize;
  int layers = static_cast<int>(lightIndices.size());
  views.resize(lightIndices.size());
  depthArray = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D_ARRAY, depthArray);
  // 16 bits resolve a few millimetres over the maps' depth ranges at half a 32-bit map's memory.
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT16, size, size, layers, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
  // Hardware comparison with bilinear weights; outside a map counts as lit.
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  // 1.0 is the greatest depth a map can hold, so the LEQUAL comparison passes for a reference up
  // to 1 that falls outside the map.
  const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glTexParameterfv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BORDER_COLOR, border);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

  framebuffers.clear();
  for (int j = 0; j < layers; ++j) framebuffers.push_back(depthLayerTarget(depthArray, j));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // Slots are handed out in layer order to the lights that keepsShadowMap turns down. If it
  // accepts the first of three lights and refuses the other two, staticSlot becomes -1, 0, 1 and
  // staticMaps gets two entries.
  staticSlot.assign(lightIndices.size(), -1);
  staticMaps.clear();
  staticFramebuffers.clear();
  for (std::size_t j = 0; j < lightIndices.size(); ++j) {
    if (keepsShadowMap(lightIndices[j])) continue;
    staticSlot[j] = static_cast<int>(staticMaps.size());
    staticMaps.emplace_back();
  }
  if (staticMaps.empty()) return;
  // Only ever copied from: no filtering or comparison.
  staticDepthArray = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D_ARRAY, staticDepthArray);
  // Format and edge length match depthArray, so a whole layer can be copied across texel for texel
  // with glCopyImageSubData.
  glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_DEPTH_COMPONENT16, size, size,
                 static_cast<GLsizei>(staticMaps.size()));
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  for (std::size_t k = 0; k < staticMaps.size(); ++k)
    staticFramebuffers.push_back(depthLayerTarget(staticDepthArray, static_cast<int>(k)));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void renderProjectedShadows(Scene& scene) {
  ProjectedShadowPass& pass = scene.projectedShadow;
  if (app.flags.shadowMode == 2 || !pass.program || pass.depthArray == 0) return;
  // The range is half open and counts positions in Scene::lights, so it is compared with `i`, not
  // with the layer `j`. A layer that is not due keeps both its depth and its view, which therefore
  // still match.
  ShadowLightRange due = dueShadowLights(static_cast<int>(scene.lights.size()), app.demoTime,
                                         app.flags.shadowMode);
  // All layers have the same size, so one call serves the whole loop. The viewport is not put back
  // afterwards.
  glViewport(0, 0, pass.size, pass.size);
  for (std::size_t j = 0; j < pass.lightIndices.size(); ++j) {
    int i = pass.lightIndices[j];
    if (i < due.first || i >= due.end) continue;
    const MPointLight& light = *scene.lights[static_cast<std::size_t>(i)];
    bool spot = light.type == LightType::Spot;
    float reach = shadowReach(light.position, light.range, scene.boundsMin, scene.boundsMax);
    // Stored per layer rather than held in a local, so that whoever samples the layer later can
    // project with the very matrix it was drawn with.
    pass.views[j] = spot ? spotShadowView(light.position, light.direction, light.outerConeAngle,
                                          reach, pass.size)
                         : directionalShadowView(light.direction, scene.boundsMin, scene.boundsMax,
                                                 pass.size);
    // The w put into `position` below scales distance to 0..1: with a far plane of 20, an occluder
    // 5 units from the spot gets 5 / 20 = 0.25. A w of 0 marks a directional light, whose map
    // keeps its window depth.
    const ProjectedShadowView& view = pass.views[j];
    // A spot's map holds distance to the light over its far plane, like the cube maps.
    glm::vec4 position(light.position, spot ? 1.0f / view.far : 0.0f);
    auto draw = [&](DrawSet set) {
      drawSceneOccluders(scene, *pass.program, [&](const Shader& variant) {
        variant.setUniformMat4("lightViewProjection", view.viewProjection);
        variant.setUniformVec4("lightPosition", position);
      }, viewVolumeOf(view.viewProjection), set);
    };
    int slot = pass.staticSlot.empty() ? -1 : pass.staticSlot[j];
    // With the cache switched off or no slot for this light, everything is redrawn and the state
    // in staticMaps is left untouched.
    StaticDepthStep step =
        app.flags.staticShadowCache && slot >= 0
            ? nextStaticDepthStep(pass.staticMaps[static_cast<std::size_t>(slot)], view.viewProjection)
            : StaticDepthStep::Whole;
    // This only refreshes the kept layer. The step is not Whole, so control goes on to the copy
    // below, which brings the new static depth into the sampled layer.
    if (step == StaticDepthStep::Draw) {
      glBindFramebuffer(GL_FRAMEBUFFER, pass.staticFramebuffers[static_cast<std::size_t>(slot)]);
      glClear(GL_DEPTH_BUFFER_BIT);
      draw(DrawSet::StaticOccluders);
    }
    if (step == StaticDepthStep::Whole) {
      glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffers[j]);
      glClear(GL_DEPTH_BUFFER_BIT);
      draw(keptOccluders(i));
    } else {
      // The kept static depth copied in, the moving occluders drawn over it.
      glCopyImageSubData(pass.staticDepthArray, GL_TEXTURE_2D_ARRAY, 0, 0, 0, slot, pass.depthArray,
                         GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(j), pass.size, pass.size, 1);
      // No clear here: it would wipe the static depth that was just copied in.
      glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffers[j]);
      draw(DrawSet::MovingOccluders);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}
