#pragma once

#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "render/gl_object.h"
#include "render/shader.h"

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

  void createShadowMaps(const std::vector<std::shared_ptr<MPointLight>>& lights);
  // Binds the light's target, clears it and sends the light to the base program.
  void prepareLight(const MPointLight& light);
  // The light's face matrices and position on one program variant (current).
  void sendLight(const Shader& variant, const MPointLight& light) const;
};

// Per-frame shadow pass: re-renders the cube maps of the lights that are due.
void renderShadowMaps(Scene& scene);
