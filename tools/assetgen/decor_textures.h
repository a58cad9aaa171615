#pragma once

#include "textures.h"

#include <string>
#include <vector>

namespace assetgen {

// Writes the textures that are not tiling surfaces into `modelDir`'s "textures/" folder and
// appends their sets to `sets`: "foliage", a leafy cut-out card (base colour with alpha, clamped
// at its edges), and "lantern_glass", the lantern chimney's glow (an emissive map only). Returns
// false when a file cannot be written.
bool writeDecorTextures(const std::string& modelDir, std::vector<TextureSetFiles>& sets);

} // namespace assetgen
