#pragma once

#include <string>
#include <vector>

namespace assetgen {

// Float image, channels interleaved, values nominally in [0, 1], row 0 at the top.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<float> pixels;

    Image() = default;
    Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(static_cast<size_t>(w) * h * c, 0.0f) {}

    float& at(int x, int y, int c) { return pixels[(static_cast<size_t>(y) * width + x) * channels + c]; }
    float at(int x, int y, int c) const { return pixels[(static_cast<size_t>(y) * width + x) * channels + c]; }
    // Wrapping lookup: the textures tile.
    float wrapped(int x, int y, int c) const;
};

// Tangent-space normal map (+X right, +Y towards the top of the image, +Z out of the surface)
// from a height field given in texels; `strength` is the height of 1.0 measured in texels.
Image normalMapFromHeight(const Image& height, double strength);

// Writes an 8-bit PNG; returns false on failure.
bool writePng(const std::string& path, const Image& image);

// Writes a 3-channel image of linear values as a run-length encoded Radiance .hdr (RGBE).
bool writeHdr(const std::string& path, const Image& image);

} // namespace assetgen
