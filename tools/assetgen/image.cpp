/*
 * Fills in the float image type: lookups that wrap at the borders, a normal map derived from a
 * height field, and output as 8-bit PNG or float HDR. The normal map reads its neighbours through
 * the wrapping lookup, so its opposite edges match when tiled.
 */
#include "image.h"

#include <stb_image_write.h>

#include <cmath>
#include <cstdint>

namespace assetgen {

float Image::wrapped(int x, int y, int c) const {
    // In C++ the remainder keeps the sign of x, so adding width brings it back into range: with
    // width 4, -1 becomes 3.
    int wx = ((x % width) + width) % width;
    int wy = ((y % height) + height) % height;
    return at(wx, wy, c);
}

Image normalMapFromHeight(const Image& height, double strength) {
    Image normal(height.width, height.height, 3);
    for (int y = 0; y < height.height; ++y) {
        for (int x = 0; x < height.width; ++x) {
            // Sobel gradients, wrapping at the borders.
            double h00 = height.wrapped(x - 1, y - 1, 0), h10 = height.wrapped(x, y - 1, 0), h20 = height.wrapped(x + 1, y - 1, 0);
            double h01 = height.wrapped(x - 1, y, 0), h21 = height.wrapped(x + 1, y, 0);
            double h02 = height.wrapped(x - 1, y + 1, 0), h12 = height.wrapped(x, y + 1, 0), h22 = height.wrapped(x + 1, y + 1, 0);
            // The weights on each side sum to 4 across two texels, hence the 8: a ramp of 0.1 per
            // texel gives 0.1.
            double dx = ((h20 + 2.0 * h21 + h22) - (h00 + 2.0 * h01 + h02)) / 8.0;
            double dyDown = ((h02 + 2.0 * h12 + h22) - (h00 + 2.0 * h10 + h20)) / 8.0;
            // Rows run downwards while +Y points up the image, hence the sign of ny.
            double nx = -dx * strength;
            double ny = dyDown * strength;
            double nz = 1.0;
            double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Maps -1..1 to 0..1, so flat ground becomes (0.5, 0.5, 1).
            normal.at(x, y, 0) = static_cast<float>(nx / len * 0.5 + 0.5);
            normal.at(x, y, 1) = static_cast<float>(ny / len * 0.5 + 0.5);
            normal.at(x, y, 2) = static_cast<float>(nz / len * 0.5 + 0.5);
        }
    }
    return normal;
}

bool writePng(const std::string& path, const Image& image) {
    std::vector<uint8_t> bytes(image.pixels.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        double v = image.pixels[i];
        // Clamped first, since values outside 0..255 would not fit a byte.
        v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
        bytes[i] = static_cast<uint8_t>(std::lround(v * 255.0));
    }
    return stbi_write_png(path.c_str(), image.width, image.height, image.channels, bytes.data(),
                          image.width * image.channels) != 0;
}

bool writeHdr(const std::string& path, const Image& image) {
    return stbi_write_hdr(path.c_str(), image.width, image.height, image.channels, image.pixels.data()) != 0;
}

} // namespace assetgen
