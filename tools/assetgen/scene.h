#pragma once

#include "gltf_writer.h"
#include "textures.h"

#include <string>
#include <vector>

namespace assetgen {

// Length of the demo: the camera path and every animation run from 0 to this time.
constexpr float kDemoSeconds = 240.0f;

// Builds the terrace scene with its pool, glass, lights, animations and camera path. `sets`
// are the texture sets in the order writeTextureSets returns them. `problems` receives a line
// for every check that fails (geometry or camera path); the document is still complete.
GltfDocument buildScene(const std::vector<TextureSetFiles>& sets, std::vector<std::string>& problems);

} // namespace assetgen
