#pragma once

#include <memory>
#include <vector>

#include "render/gl_object.h"
#include "render/projected_shadow_view.h"
#include "render/shader.h"
#include "render/shadow_faces.h"

struct MPointLight;
struct Scene;

// Shadows of spot and directional lights: one depth map per light, drawn in one view (perspective
// down a spot's axis, orthographic down a sun), all of them layers of one 16-bit 2D array texture
// that the lit shaders read through a single sampler. A spot thus costs one map instead of a
// cube map's six faces.
//
//   depthArray layer j  <-  lightIndices[j], the j-th spot or directional light the lit pass sends
struct ProjectedShadowPass {
  std::unique_ptr<Shader> program;
  GlTexture depthArray;                     // GL_TEXTURE_2D_ARRAY; 0 while the scene has none
  std::vector<GlFramebuffer> framebuffers;  // one per layer
  std::vector<int> lightIndices;           // per layer: its light's index in Scene::lights
  std::vector<ProjectedShadowView> views;  // per layer: the view it was last drawn with
  int size = 0;                            // edge of every layer in texels
  // A light past the kept ones keeps the depth of its static occluders here while it stands
  // still, as the cube maps do (nextStaticDepthStep, app.flags.staticShadowCache).
  GlTexture staticDepthArray;                     // GL_TEXTURE_2D_ARRAY, one layer per such light
  std::vector<GlFramebuffer> staticFramebuffers;  // one per layer of staticDepthArray
  std::vector<int> staticSlot;                    // per layer of depthArray: its layer there, or -1
  std::vector<StaticDepthState> staticMaps;       // per layer of staticDepthArray

  // One layer for each spot or directional light among the first `lightCount` of `lights`, at
  // most maxProjectedShadows of them (a WARNING says so for the rest); nothing at all when there
  // is none.
  void createShadowMaps(const std::vector<std::shared_ptr<MPointLight>>& lights, int lightCount,
                        int mapSize);
};

// Spot and directional lights past this many light the scene without shadows.
constexpr int maxProjectedShadows = 8;

// Redraws the layers whose lights are due (the once-or-every-frame rule of the cube maps): a spot
// from its position down its axis, a sun over the scene's bounds down its direction.
void renderProjectedShadows(Scene& scene);
