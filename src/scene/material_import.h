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

// The GL sampler state of glTF texture `texture` (see TextureSampler). Unknown codes take the
// defaults with a warning.
TextureSampler readTextureSampler(const tinygltf::Model& model, int texture);
