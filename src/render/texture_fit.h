#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

struct TextureImage;
struct HdrImage;

// Images wider or higher than the device's largest texture, scaled down to fit before upload: a
// texture of that size would be refused (a GL error and an incomplete texture).

// The size that fits within `limit` texels on both sides, keeping the aspect as far as whole
// texels allow (each side at least 1); the size itself where it fits.
glm::ivec2 fittedTextureSize(int width, int height, int limit);

// The device's largest 2D texture side (GL_MAX_TEXTURE_SIZE).
int maxTextureSide();

// Scales `image` down to fit `limit` when it does not, keeping its channels and depth, into
// `storage`, which then holds the pixels `image` points at; one WARNING naming `what`. False (and
// the image untouched) when it already fits.
bool fitTextureImage(TextureImage& image, std::vector<unsigned char>& storage, int limit,
                     const std::string& what);

// The same for an environment image.
bool fitHdrImage(HdrImage& image, int limit, const std::string& what);
