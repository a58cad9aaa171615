#include "render/lit_pass.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/app.h"
#include "camera/mcamera.h"
#include "render/draw_list.h"
#include "render/material_gpu.h"
#include "render/projected_shadow_pass.h"
#include "render/shadow_faces.h"
#include "render/view_culling.h"
#include "render/water_surface.h"
#include "scene/material.h"
#include "scene/scene.h"

// Reads: app.scene (lights, textures, pbrShader, pool, ssaoPass, projectedShadow), activeCamera(),
// app.flags.shadowMode and .ssao, app.settings.shadowBias and .shadowSamples.

namespace {

// The spot and directional shadow maps' unit, past the material textures.
constexpr int projectedShadowUnit = 34;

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
    program.setUniformVec4("camera_forward", camera.mirroredViewAxis());
  } else {
    program.setUniformMat4("viewProjMatrix", camera.viewProjection());
    program.setUniformVec3("camera_world", camera.position());
    program.setUniformVec4("camera_forward", camera.viewAxis());
  }
}

// The pass's eye: the camera's, or its mirror image for the water's mirrored view.
glm::vec3 viewEye(bool mirrored) {
  glm::vec3 eye = activeCamera().position();
  return mirrored ? mirroredCameraWorld(eye) : eye;
}

// What the pass draws through: the active camera or its mirror image.
ViewVolume passVolume(bool mirrored) {
  CameraRef camera = activeCamera();
  return viewVolumeOf(mirrored ? camera.mirroredViewProjection(mirrorHeight) : camera.viewProjection());
}

int sentLightCount(const Scene& scene) {
  return static_cast<int>(std::min(scene.lights.size(), static_cast<std::size_t>(maxLights)));
}

// 1 / range, 0 for a light without one; a range of 0 reaches nothing.
float inverseRange(float range) {
  if (std::isinf(range)) return 0.0f;
  return 1.0f / std::max(range, 1e-6f);
}

// The extension's smooth spot falloff as cos(angle off the axis) x scale + offset, squared in the
// shader; equal cone angles keep a minimum width instead of dividing by zero.
glm::vec2 spotCone(const MPointLight& light) {
  if (light.type != LightType::Spot) return glm::vec2(0.0f, 1.0f);
  float cosOuter = std::cos(light.outerConeAngle);
  float scale = 1.0f / std::max(0.001f, std::cos(light.innerConeAngle) - cosOuter);
  return glm::vec2(scale, -cosOuter * scale);
}

// The lights the shaders see (at most 24; start-up warns about the rest): point lights in
// "pointLights", spot and directional lights in "projectedLights", each in list order.
void sendLightColours(const Shader& program, const Scene& scene) {
  int count = sentLightCount(scene);
  int points = 0, projected = 0;
  char name[48];
  for (int i = 0; i < count; ++i) {
    const MPointLight& light = *scene.lights[static_cast<std::size_t>(i)];
    if (light.type == LightType::Point) {
      std::snprintf(name, sizeof name, "pointLights[%d].color", points);
      program.setUniformVec3(name, light.color * light.intensity);
      std::snprintf(name, sizeof name, "pointLights[%d].position", points);
      program.setUniformVec3(name, light.position);
      std::snprintf(name, sizeof name, "pointLights[%d].invRange", points);
      program.setUniformFloat(name, inverseRange(light.range));
      // Its cube in the shadow array: the light's place in the list, not among the point lights.
      std::snprintf(name, sizeof name, "pointLights[%d].layer", points);
      program.setUniformFloat(name, static_cast<float>(std::max(light.shadowLayer, 0)));
      std::snprintf(name, sizeof name, "pointLights[%d].shadowFar", points);
      program.setUniformFloat(name, light.shadowFar);
      ++points;
      continue;
    }
    bool sun = light.type == LightType::Directional;
    std::snprintf(name, sizeof name, "projectedLights[%d].color", projected);
    program.setUniformVec3(name, light.color * light.intensity);
    std::snprintf(name, sizeof name, "projectedLights[%d].position", projected);
    program.setUniformVec4(name, sun ? glm::vec4(-light.direction, 0.0f) : glm::vec4(light.position, 1.0f));
    std::snprintf(name, sizeof name, "projectedLights[%d].direction", projected);
    program.setUniformVec3(name, light.direction);
    std::snprintf(name, sizeof name, "projectedLights[%d].cone", projected);
    program.setUniformVec2(name, spotCone(light));
    std::snprintf(name, sizeof name, "projectedLights[%d].invRange", projected);
    program.setUniformFloat(name, sun ? 0.0f : inverseRange(light.range));
    // The view its map was last drawn with (the first frame's for a once-drawn map).
    const ProjectedShadowPass& maps = scene.projectedShadow;
    if (static_cast<std::size_t>(projected) < maps.views.size()) {
      const ProjectedShadowView& view = maps.views[static_cast<std::size_t>(projected)];
      std::snprintf(name, sizeof name, "projectedLights[%d].shadowMatrix", projected);
      program.setUniformMat4(name, view.viewProjection);
      std::snprintf(name, sizeof name, "projectedLights[%d].shadowScale", projected);
      program.setUniformVec2(name, glm::vec2(view.texelSize, 1.0f / view.far));
    }
    ++projected;
  }
  program.setUniformInt("numberOfLights", points);
  program.setUniformInt("numberOfProjected", projected);
  // The first lights of the list have a map each; the rest light without a shadow.
  program.setUniformInt("numberOfProjectedShadows",
                        std::min(projected, static_cast<int>(scene.projectedShadow.views.size())));
}

// The cube-map array of the point lights' shadows on unit 1 and the spot and directional maps
// on unit 34, only while shadows are on.
void sendShadowMaps(const Shader& program, const Scene& scene) {
  if (app.flags.shadowMode != 0 && app.flags.shadowMode != 1) return;
  glActiveTexture(GL_TEXTURE0 + 1);
  program.setUniformInt("depthMaps", 1);
  glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, scene.pointShadow.cubeArray);
  if (scene.projectedShadow.depthArray != 0) {
    glActiveTexture(GL_TEXTURE0 + projectedShadowUnit);
    program.setUniformInt("projectedShadowMaps", projectedShadowUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, scene.projectedShadow.depthArray);
  }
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

// The box round a mesh's vertices, in its own space.
Box vertexBounds(const Mesh& mesh) {
  Box box;
  for (const MeshVertex& v : mesh.vertexList) box.grow(v.position);
  return box;
}

// Reused from frame to frame: the draw lists cost no allocation once they have grown.
std::vector<DrawItem>& drawList() {
  static std::vector<DrawItem> items;
  items.clear();
  return items;
}

// Marks the draws no spot or sun light reaches (kNoProjectedLightsFeature): their programs leave
// those lights out, and the picture is the same.
void leaveOutUnreachedSpots(std::vector<DrawItem>& items, const Scene& scene) {
  int count = sentLightCount(scene);
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const MPointLight& light = *scene.lights[static_cast<std::size_t>(i)];
    if (light.type == LightType::Directional) return;  // a sun reaches everything
    any = any || light.type == LightType::Spot;
  }
  if (!any) return;
  for (DrawItem& item : items) {
    Box box = drawWorldBox(item);
    bool reached = false;
    for (int i = 0; i < count && !reached; ++i) {
      const MPointLight& light = *scene.lights[static_cast<std::size_t>(i)];
      reached = light.type == LightType::Spot &&
                spotMayReach(light.position, light.direction, light.outerConeAngle, light.range, box);
    }
    if (!reached) item.features |= kNoProjectedLightsFeature;
  }
}

void sortOpaque(std::vector<DrawItem>& items, const glm::vec3& eye) {
  if (app.flags.nearToFar) sortFrontToBack(items, eye);
  else sortByVariant(items);
}

// `portal`: for the water's views, what their eye sees through the water surface.
void drawOpaqueMaterials(const Scene& scene, bool mirrored, bool occlusion,
                         const ViewVolume* portal = nullptr) {
  std::vector<DrawItem>& items = drawList();
  collectDraws(scene.nodes, DrawSet::Opaque, items);
  cullToView(items, passVolume(mirrored));
  if (portal != nullptr) cullToView(items, *portal);
  leaveOutUnreachedSpots(items, scene);
  sortOpaque(items, viewEye(mirrored));
  drawMaterialItems(items, *scene.pbrShader, scene.textures,
                    [&](const Shader& p) { preparePbr(p, scene, mirrored, occlusion); });
}

// Depth in front of the camera of `item`'s centre.
float viewDepth(const DrawItem& item, const glm::mat4& view) {
  return -(view * glm::vec4(drawCentre(item), 1.0f)).z;
}

// The view depth of the farthest refractive primitive, or nothing without glass.
std::optional<float> farthestGlass(const Scene& scene, const glm::mat4& view) {
  static std::vector<DrawItem> glass;
  glass.clear();
  collectDraws(scene.nodes, DrawSet::Refractive, glass);
  std::optional<float> depth;
  for (const DrawItem& item : glass) depth = std::max(depth.value_or(-1e30f), viewDepth(item, view));
  return depth;
}

// Blended primitives over everything opaque: far to near, depth tested but not written. `layer`
// picks those whose centre lies deeper in the view than every refractive object (drawn before the
// glass copies the picture, so the glass shows them bent) or the rest (drawn over the finished
// glass, which has written its depth, so a pane in front of the glass stays in front of it).
// Without glass every one is behind it.
void drawBlendedMaterials(const Scene& scene, bool mirrored, const glm::vec3& eye,
                          BlendedLayer layer, const glm::mat4& view = glm::mat4(1.0f),
                          const ViewVolume* portal = nullptr) {
  std::vector<DrawItem>& items = drawList();
  collectDraws(scene.nodes, DrawSet::Blended, items);
  if (items.empty()) return;
  if (layer != BlendedLayer::All) {
    std::optional<float> glass = farthestGlass(scene, view);
    bool behind = layer == BlendedLayer::BehindGlass;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const DrawItem& item) {
                                 return (!glass || viewDepth(item, view) > *glass) != behind;
                               }),
                items.end());
    if (items.empty()) return;
  }
  // After the split: the glass's depth counts whether or not the glass is in view.
  cullToView(items, passVolume(mirrored));
  if (portal != nullptr) cullToView(items, *portal);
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

// The opaque draws of a view (the non-refractive meshes' opaque and masked primitives, culled to
// the view and to `portal`) and the pool basin, with `family`'s variants reading only their base
// colour and alpha cut; `view` sends each variant its uniforms. `poolFirst`: the basin first.
static void drawOpaqueGeometry(const Scene& scene, const Shader& family, bool mirrored,
                               const ViewVolume* portal, bool poolFirst,
                               const std::function<void(const Shader&)>& view) {
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  auto drawPoolGeometry = [&] {
    if (!scene.pool || !scene.pool->program) return;
    std::vector<DrawItem>& pool = drawList();
    collectMeshDraws(*scene.pool, DrawSet::Opaque, pool);
    cullToView(pool, passVolume(mirrored));
    sortByVariant(pool);
    drawMaterialItems(pool, family, scene.textures, view, true);
  };
  if (poolFirst) drawPoolGeometry();
  std::vector<DrawItem>& items = drawList();
  collectDraws(scene.nodes, DrawSet::Opaque, items);
  cullToView(items, passVolume(mirrored));
  if (portal != nullptr) cullToView(items, *portal);
  sortOpaque(items, viewEye(mirrored));
  drawMaterialItems(items, family, scene.textures, view, true);
  if (!poolFirst) drawPoolGeometry();
}

void drawLitGeometry(const Shader& family, const std::function<void(const Shader&)>& prepare) {
  drawOpaqueGeometry(*app.scene, family, false, nullptr, false, [&](const Shader& p) {
    sendView(p, false);
    if (prepare) prepare(p);
  });
}

// The basin's 2 x 2 quads wholly under the water, taken from the water's refraction view
// (pool_under_water.frag) before the basin is lit, which then skips them as drawn. Only while
// that view holds the basin as this eye sees it from above, and not in wireframe, where it holds
// only lines.
static void drawPoolUnderWater(const Scene& scene) {
  if (!app.flags.poolFromWaterView || app.flags.wireframe || !scene.pool ||
      !scene.pool->underWaterProgram || !scene.water || scene.water->refractionTexture == 0)
    return;
  if (scene.water->refractionEyeAbove != activeCamera().viewProjection()) return;
  std::vector<DrawItem>& items = drawList();
  collectMeshDraws(*scene.pool, DrawSet::Opaque, items);
  // A cut-out decides its own coverage: it is lit as it stands.
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const DrawItem& item) { return (item.features & feature::alphaMask) != 0; }),
              items.end());
  cullToView(items, passVolume(false));
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, scene.water->refractionTexture);
  glActiveTexture(GL_TEXTURE0);
  drawMaterialItems(items, *scene.pool->underWaterProgram, scene.textures, [&](const Shader& p) {
    sendView(p, false);
    p.setUniformVec2("frameSize", glm::vec2(frameWidth(), frameHeight()));
  }, true);
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

void drawLitScene() {
  Scene& scene = *app.scene;
  if (!scene.pbrShader) return;
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  drawOpaqueMaterials(scene, false, occlusionOn());
  drawPoolUnderWater(scene);
  drawPool(false, true);
}

void drawBlendedScene(BlendedLayer layer) {
  Scene& scene = *app.scene;
  if (!scene.pbrShader) return;
  CameraRef camera = activeCamera();
  drawBlendedMaterials(scene, false, camera.position(), layer, camera.view());
}

// The textures are read only where the water surface is drawn, so each view needs only what
// its eye sees through the surface. The window is widened by a metre on each side for the
// ripples, which shift the lookups a little.
std::optional<ViewVolume> waterPortal(const Scene& scene, const glm::vec3& eye) {
  if (scene.water == nullptr) return std::nullopt;
  Box window = transformedBox(vertexBounds(scene.water->mesh), scene.water->mesh.modelMatrix);
  if (window.empty()) return std::nullopt;
  window.lo = glm::vec3(window.lo.x - 1.0f, waterHeight, window.lo.z - 1.0f);
  window.hi = glm::vec3(window.hi.x + 1.0f, waterHeight, window.hi.z + 1.0f);
  return portalVolume(eye, window);
}

// Set while a water view draws over its depth pre-pass: its opaque draws test for equal depth.
bool waterDepthLaid = false;

void drawSceneForWater(bool mirrored) {
  Scene& scene = *app.scene;
  if (!scene.pbrShader) return;
  glm::vec3 eye = viewEye(mirrored);
  std::optional<ViewVolume> portal = waterPortal(scene, eye);
  const ViewVolume* through = portal ? &*portal : nullptr;
  drawOpaqueMaterials(scene, mirrored, false, through);
  // The water's views leave the glass out. Blended draws test against the nearest opaque surface.
  if (waterDepthLaid) glDepthFunc(GL_LESS);
  drawBlendedMaterials(scene, mirrored, eye, BlendedLayer::All, glm::mat4(1.0f), through);
  if (waterDepthLaid) {
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
  }
}

void drawWaterView(bool mirrored) {
  Scene& scene = *app.scene;
  if (!scene.pbrShader) return;
  // The water's targets have one sample: there llvmpipe tests depth before shading and skips
  // the fragments that fail, so with the depth laid down first each pixel is shaded once. Both
  // programs draw with texture.vert (the same depths, the same clip distances); masked draws cut
  // the same fragments in both.
  bool prepass = app.flags.depthPrepass && scene.depthShader;
  if (prepass) {
    std::optional<ViewVolume> portal = waterPortal(scene, viewEye(mirrored));
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawOpaqueGeometry(scene, *scene.depthShader, mirrored, portal ? &*portal : nullptr, true,
                       [&](const Shader& p) { sendView(p, mirrored); });
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    waterDepthLaid = true;
  }
  // Without the pre-pass the refraction view draws the basin first: from above it hides the land
  // and the sea below it, which the rasteriser then skips instead of shading.
  if (!mirrored) drawPool(false, false);
  drawSceneForWater(mirrored);
  if (mirrored) drawPool(true, false);
  if (prepass) {
    waterDepthLaid = false;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
  }
}

void drawTransmissiveScene() {
  Scene& scene = *app.scene;
  if (!scene.pbrShader || scene.sceneCopyColor == 0) return;
  static std::vector<DrawItem> items;
  items.clear();
  collectDraws(scene.nodes, DrawSet::Transmissive, items);
  cullToView(items, passVolume(false));
  if (items.empty()) return;
  CameraRef camera = activeCamera();
  sortBackToFront(items, camera.position());
  // Rough surfaces read coarser levels of the copy: the levels are made only when some surface
  // looks through it.
  if (!scene.sceneCopySampler) {
    scene.sceneCopySampler = GlSampler::create();
    glSamplerParameteri(scene.sceneCopySampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(scene.sceneCopySampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(scene.sceneCopySampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(scene.sceneCopySampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glActiveTexture(GL_TEXTURE0 + kTransmissionUnit);
  glBindTexture(GL_TEXTURE_2D, scene.sceneCopyColor);
  glGenerateMipmap(GL_TEXTURE_2D);
  glBindSampler(kTransmissionUnit, scene.sceneCopySampler);
  glActiveTexture(GL_TEXTURE0);
  // Opaque ones write alpha 1; blended ones mix by their alpha as the other blended do.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  drawMaterialItems(items, *scene.pbrShader, scene.textures,
                    [&](const Shader& p) { preparePbr(p, scene, false, false); });
  glDisable(GL_BLEND);
  glBindSampler(kTransmissionUnit, 0);
  glActiveTexture(GL_TEXTURE0 + kTransmissionUnit);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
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
  cullToView(items, passVolume(mirrored));
  leaveOutUnreachedSpots(items, scene);
  sortByVariant(items);
  drawMaterialItems(items, program, scene.textures, [&](const Shader& p) {
    sendView(p, mirrored);
    sendLightColours(p, scene);
    sendShadowMaps(p, scene);
    p.setUniformInt("fogOn", fog ? 1 : 0);
    p.setUniformInt("shadowMode", app.flags.shadowMode);
    p.setUniformFloat("u_time", app.demoTime);
    if (scene.environment) sendImageLight(p, *scene.environment);
  });
}
