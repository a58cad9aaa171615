#pragma once

#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "render/gl_object.h"
#include "render/shader.h"
#include "render/shadow_faces.h"
#include "render/view_culling.h"

struct MPointLight;
struct Scene;

// Omnidirectional shadows: one cube of a depth cube-map array per light (so every lit program
// reads all of them through one sampler on unit 1), filled a face at a time (faceProgram) or, for
// comparison, in one layered draw per light through a geometry stage (program).
// Layers 6 i .. 6 i + 5 are light i's faces +x, -x, +y, -y, +z, -z.
struct PointShadowPass {
  std::unique_ptr<Shader> program;
  // The same depth one face at a time, without a geometry stage (ONE_FACE); null: the layered
  // program draws all six faces at once.
  std::unique_ptr<Shader> faceProgram;
  GlTexture cubeArray;              // GL_TEXTURE_CUBE_MAP_ARRAY, 16-bit depth
  GlFramebuffer layeredFramebuffer; // the whole array attached: gl_Layer picks the face
  GlFramebuffer clearFramebuffer;   // one layer at a time, to clear one light's faces only
  // A light whose map is re-rendered every frame keeps the faces of its static occluders here,
  // drawn once for where it stands: each frame copies them into its cube and draws only the
  // moving occluders over them (app.flags.staticShadowCache, nextStaticDepthStep).
  GlTexture staticCubeArray;
  int staticSize = 0;                        // edge of its faces (and of cubeArray's) in texels
  std::vector<int> staticSlot;               // per light of the list: its cube there, or -1
  std::vector<StaticDepthState> staticCubes;  // per cube of staticCubeArray

  void createShadowMaps(const std::vector<std::shared_ptr<MPointLight>>& lights);
  // Binds the light's target, clears it and sends the light to the base program.
  void prepareLight(const MPointLight& light);
  // The light's face matrices and position on one program variant (current).
  void sendLight(const Shader& variant, const MPointLight& light) const;
  // Copies light i's static occluders' faces, drawn for `position` and `far`, into its cube
  // (drawing them first if they were drawn for another place where the light stood the frame
  // before); false, with nothing copied, for a light without such a cube or one that moved.
  bool copyStaticFaces(const Scene& scene, int i, const glm::vec3& position, float far,
                       const std::array<ViewVolume, 6>& faces, const std::array<glm::mat4, 6>& matrices);
};

// Lights past the kept ones that keep their static faces (PointShadowPass::staticCubeArray): a
// cube of 16-bit faces each, 12 MB at 1024 texels.
constexpr std::size_t maxStaticShadowCubes = 4;

// Per-frame shadow pass: re-renders the cube maps of the lights that are due.
void renderShadowMaps(Scene& scene);
