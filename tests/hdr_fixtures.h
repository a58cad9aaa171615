#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <unistd.h>

// Radiance files written by the tests, as image tools write them (stb's RLE writer), plus the
// broken kinds: a file of another format and a header that declares an enormous image.
namespace hdrfixture {

inline std::string path(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("vorbel_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

inline std::string writeHdr(const std::string& name, int width, int height,
                            const std::vector<float>& rgb) {
  std::string p = path(name);
  stbi_write_hdr(p.c_str(), width, height, 3, rgb.data());
  return p;
}

inline std::string writeText(const std::string& name, const std::string& text) {
  std::string p = path(name);
  FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return p;
}

// A valid header for width x height with only a few bytes of pixels behind it.
inline std::string writeHugeHeader(const std::string& name, int width, int height) {
  return writeText(name, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                             " +X " + std::to_string(width) + "\n\x01\x02\x03\x04");
}

}  // namespace hdrfixture
