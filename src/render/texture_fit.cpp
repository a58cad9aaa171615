/*
 * Shrinks images that exceed a texture side limit, on the CPU with stb_image_resize.
 * fittedTextureSize decides the target size, and both fit functions return early when it equals
 * the current one. Otherwise they resample into a fresh buffer, print the warning while the image
 * still has its old size, and only then swap in the new pixels and dimensions. maxTextureSide asks
 * the driver for such a limit and is the one function here that needs a GL context.
 */
#include "render/texture_fit.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include "render/hdr_image.h"
#include "scene/mesh.h"

glm::ivec2 fittedTextureSize(int width, int height, int limit) {
  limit = std::max(limit, 1);
  if (width <= limit && height <= limit) return {width, height};
  // The longer side sets the scale for both: 4096 x 1000 with a limit of 1024 gives 0.25, so 1024
  // x 250.
  double scale = static_cast<double>(limit) / static_cast<double>(std::max(width, height));
  auto side = [&](int s) {
    // A thin image can round to nothing: for 5000 x 2 at limit 1000 the short side comes to 0.4,
    // rounds to 0 and is raised to 1.
    return std::clamp(static_cast<int>(std::lround(s * scale)), 1, limit);
  };
  return {side(width), side(height)};
}

int maxTextureSide() {
  // Stays 0 if the query fails, which selects the fallback below.
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size > 0 ? size : 1024;  // GL 4.3 promises at least 1024
}

namespace {

void warnScaled(const std::string& what, int width, int height, glm::ivec2 to, int limit) {
  std::cout << "WARNING: " << what << " is " << width << " x " << height
            << " pixels, larger than the device's " << limit << "-texel textures; scaled down to "
            << to.x << " x " << to.y << std::endl;
}

}  // namespace

bool fitTextureImage(TextureImage& image, std::vector<unsigned char>& storage, int limit,
                     const std::string& what) {
  glm::ivec2 to = fittedTextureSize(image.width, image.height, limit);
  if (to.x == image.width && to.y == image.height) return false;
  int n = image.components;
  bool wide = image.bitsPerChannel == 16;
  std::size_t bytes = wide ? 2 : 1;
  std::vector<unsigned char> out(static_cast<std::size_t>(to.x) * static_cast<std::size_t>(to.y) *
                                 static_cast<std::size_t>(n) * bytes);
  // Two and four channel images are taken to carry alpha last; naming its index makes stb weight
  // colour by alpha, so transparent texels do not bleed into their neighbours.
  int alpha = n == 2 || n == 4 ? n - 1 : STBIR_ALPHA_CHANNEL_NONE;
  if (wide) {
    stbir_resize_uint16_generic(reinterpret_cast<const stbir_uint16*>(image.pixels), image.width,
                                image.height, 0, reinterpret_cast<stbir_uint16*>(out.data()), to.x,
                                to.y, 0, n, alpha, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                STBIR_COLORSPACE_LINEAR, nullptr);
  } else {
    stbir_resize_uint8_generic(image.pixels, image.width, image.height, 0, out.data(), to.x, to.y,
                               0, n, alpha, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                               STBIR_COLORSPACE_LINEAR, nullptr);
  }
  warnScaled(what, image.width, image.height, to, limit);
  // Replaced only after the resize has read its source, since image.pixels may point into the old
  // contents of storage.
  storage = std::move(out);
  image.width = to.x;
  image.height = to.y;
  image.pixels = storage.data();
  return true;
}

bool fitHdrImage(HdrImage& image, int limit, const std::string& what) {
  glm::ivec2 to = fittedTextureSize(image.width, image.height, limit);
  if (to.x == image.width && to.y == image.height) return false;
  std::vector<float> out(static_cast<std::size_t>(to.x) * static_cast<std::size_t>(to.y) * 3);
  // Round the horizon the image wraps; at the poles it ends.
  stbir_resize(image.rgb.data(), image.width, image.height, 0, out.data(), to.x, to.y, 0,
               STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_WRAP, STBIR_EDGE_CLAMP,
               STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
  warnScaled(what, image.width, image.height, to, limit);
  image.rgb = std::move(out);
  image.width = to.x;
  image.height = to.y;
  return true;
}
