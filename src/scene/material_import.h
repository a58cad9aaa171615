#pragma once
// Reading glTF materials and samplers into plain records; no GL.

#include "scene/material.h"

namespace tinygltf {
class Model;
}

// glTF material `index` of `model` with every value the file leaves out at its glTF default. A
// value the file gets wrong (unknown alpha mode, negative or non-finite factor, missing texture,
// texture-coordinate set other than 0 or 1) takes its default with one WARNING line naming the
// material. An index of -1 gives the glTF default material; another index outside the list gives
// it with a warning.
Material readMaterial(const tinygltf::Model& model, int index);

// The GL sampler state of glTF texture `texture`: the glTF codes are GL's own enum values.
// Without a sampler (or with filters left out): repeat, trilinear minification, linear
// magnification. Unknown codes take those defaults with a warning.
struct TextureSampler {
  int wrapS = 10497;      // GL_REPEAT
  int wrapT = 10497;
  int minFilter = 9987;   // GL_LINEAR_MIPMAP_LINEAR
  int magFilter = 9729;   // GL_LINEAR
  // True when the minifying filter reads mipmaps, so only then are they generated.
  bool usesMipmaps() const { return minFilter >= 9984 && minFilter <= 9987; }
};
TextureSampler readTextureSampler(const tinygltf::Model& model, int texture);
