/*
 * Reads a Radiance file through stb_image in stages of rising cost: open, check the format, check
 * the declared size, decode. A stage that fails sets `error` and leaves the image empty.
 */
#include "render/hdr_image.h"

#include <stb_image.h>

#include <cstdio>
#include <memory>

#include "app/data_paths.h"

bool readHdrImage(const std::string& path, HdrImage& image, std::string& error) {
  image = HdrImage{};
  // Closes the file on every return below; a null pointer never reaches fclose.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(dataPath(path).c_str(), "rb"), &std::fclose);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  if (stbi_is_hdr_from_file(file.get()) == 0) {
    error = path + " is not a Radiance HDR image";
    return false;
  }
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_file(file.get(), &width, &height, &channels) == 0 || width <= 0 ||
      height <= 0) {
    error = path + " has no readable size";
    return false;
  }
  // Widened before multiplying: 65536 x 65536 would overflow an int.
  if (static_cast<long long>(width) * height > maxHdrTexels) {
    error = path + " is too large (" + std::to_string(width) + " x " + std::to_string(height) +
            "; at most " + std::to_string(maxHdrTexels) + " texels)";
    return false;
  }
  // The 3 asks for RGB whatever the file holds; `channels` receives the file's own count.
  float* pixels = stbi_loadf_from_file(file.get(), &width, &height, &channels, 3);
  if (pixels == nullptr) {
    error = path + " does not decode: " + stbi_failure_reason();
    return false;
  }
  image.width = width;
  image.height = height;
  image.rgb.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
  stbi_image_free(pixels);
  return true;
}
