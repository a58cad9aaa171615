#pragma once

#include <string>
#include <vector>

namespace assetgen {

// The image files of one material, as URIs relative to the glTF file; an empty URI leaves the
// role out. A packed set has `orm` (occlusion R, roughness G, metallic B) instead of
// `metalRough` and `occlusion`.
struct TextureSetFiles {
    std::string name;
    std::string color;
    std::string metalRough;
    std::string occlusion;
    std::string normal;
    std::string orm;
    std::string emissive;
};

// Generates every material texture set into `modelDir` (below its "textures/" folder) and
// returns their URIs, in a fixed order. Returns an empty list when a file cannot be written.
std::vector<TextureSetFiles> writeTextureSets(const std::string& modelDir);

} // namespace assetgen
