#pragma once

#include <string>
#include <vector>

// An equirectangular Radiance image in linear RGB floats, rows from the top (straight up) down.
struct HdrImage {
  int width = 0;
  int height = 0;
  std::vector<float> rgb;  // width x height x 3
};

// The largest image read: 4096 x 2048 texels (96 MB of floats while it is uploaded).
constexpr long long maxHdrTexels = 4096LL * 2048LL;

// Reads a Radiance .hdr file. On failure returns false and says why in `error` (one line, no
// "WARNING: "): a missing file, a file that is not Radiance, a declared size beyond
// maxHdrTexels, or a body that does not decode. The size is checked from the header before any
// pixel is decoded.
bool readHdrImage(const std::string& path, HdrImage& image, std::string& error);
