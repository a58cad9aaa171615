#pragma once
// Binding a primitive's Material to a program: the one place where material values reach GL.
//
// Texture units of every program that draws scene meshes:
//   0        single-texture passes (and the active unit between draws)
//   1        shadow cube-map array of all point lights (cube i: light i)
//   4, 5, 6  water reflection, refraction and noise while the water is drawn
//   25       screen-space ambient occlusion
//   26 - 30  material: base colour, metallic-roughness, occlusion, normal, emissive
//   31, 32   image light: prefiltered specular cube, split-sum table (render/environment.h)
//   33       joint matrices of a skinned mesh (render/deform_gpu.h), read by the vertex stage
//   34       spot and directional shadow maps
//   35 - 39  the textures of the material's KHR_materials_* layers, shared (scene/material.h)
//   40       the mipmapped copy of the opaque scene that transmissive materials see through
// The GLSL side declares the same units with layout(binding = ...) in "common.glsl".

#include <functional>
#include <vector>

#include "render/draw_list.h"
#include "render/view_culling.h"
#include "scene/material.h"

struct Scene;
struct SceneTexture;
struct Shader;

constexpr int kMaterialUnit = 26;
constexpr int kLayerUnit = 35;
constexpr int kTransmissionUnit = 40;

// Sends the factors, texture-coordinate choices and transforms of `material` to the current
// `program` and binds its textures on units 26 to 30, those of its layers on 35 to 39. Texture indices outside `textures` bind
// nothing. Leaves unit 0 active.
void bindMaterial(unsigned int program, const Material& material,
                  const std::vector<SceneTexture>& textures);

// Geometry-only passes need the base colour alone, for alpha-masked materials, and whether both
// sides cast shadows ("doubleSided").
void bindMaterialAlpha(unsigned int program, const Material& material,
                       const std::vector<SceneTexture>& textures);

// Turns face culling off for a double-sided material while culling is on, and says whether it
// did; endMaterialCulling(true) turns it on again. Single-sided draws leave the state alone (the
// water is drawn with culling off).
bool beginMaterialCulling(const Material& material);
void endMaterialCulling(bool turnedOff);

// What a pass sends for one draw, on the current variant, before the draw.
using ItemUniforms = std::function<void(const Shader&, const DrawItem&)>;

// Where the draws of a stretch of the frame went, in world space: the frame's last resolve covers
// only what the glass and the draws over it changed after the scene copy.
struct DrawnArea {
  Box box;
  bool everywhere = false;  // a draw whose place is not known
};
// While set, drawMaterialItems grows it by every draw it issues.
extern DrawnArea* drawnArea;

// Draws `items` with the program variants of `family`. Whenever the variant changes it is made
// current and handed to `prepare`, which sends the pass's own uniforms; then each item sends its
// transform and material (the base colour alone with `alphaOnly`) and whatever `perItem` sends,
// and draws its range, double-sided ones without culling, a node's instanced copies
// (DrawItem::instances) with one instanced draw. Leaves program 0 current.
void drawMaterialItems(const std::vector<DrawItem>& items, const Shader& family,
                       const std::vector<SceneTexture>& textures,
                       const std::function<void(const Shader&)>& prepare, bool alphaOnly = false,
                       const ItemUniforms& perItem = {});

// Drops the items wholly outside `volume` while culling is on (app.flags.culling); each pass
// culls by the view it draws with, so what it skips would have been clipped away.
void cullToView(std::vector<DrawItem>& items, const ViewVolume& volume);

// The scene's occluders (every node's opaque and masked primitives, blended ones cast no shadow
// and stay out of the occlusion buffer) inside `volume` with `family`'s alpha-cut variants: all of
// them, or (StaticOccluders, MovingOccluders) those of the nodes that no animation moves or the
// others.
void drawSceneOccluders(const Scene& scene, const Shader& family,
                        const std::function<void(const Shader&)>& prepare,
                        const ViewVolume& volume, DrawSet set = DrawSet::Occluders,
                        const ItemUniforms& perItem = {});
