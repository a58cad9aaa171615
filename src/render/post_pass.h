#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "render/gl_object.h"
#include "render/shader.h"

// Light above this (after exposure) glows.
constexpr float bloomThreshold = 1.0f;
// Levels of the bloom chain at most: half size down to 1/64 of the frame.
constexpr int maxBloomLevels = 6;

// The end of the frame: the multisampled linear light is resolved into `hdrTexture` (which the
// glass also reads, as the copy of the opaque scene: it has room for a mip chain, which
// transmissive materials make and read through a sampler of their own), bright light
// goes down and up a half-size chain (`bloomTextures[0]` is half size, each next level half the
// last), and the tone pass writes exposure x light, bloom, tone curve and sRGB into the target,
// scaling a frame smaller than the output up to it.
struct PostPass {
  int width = 0;  // the frame's
  int height = 0;
  int outputWidth = 0;  // the window's
  int outputHeight = 0;
  GlFramebuffer hdrFramebuffer;
  GlTexture hdrTexture;
  std::vector<GlFramebuffer> bloomFramebuffers;
  std::vector<GlTexture> bloomTextures;
  GlVertexArray emptyVertexArray;
  std::unique_ptr<Shader> firstDownProgram;  // the full frame's bright light to the first level
  std::unique_ptr<Shader> downProgram;
  std::unique_ptr<Shader> upProgram;
  // The tone pass, built when first used: [scaled up][with bloom].
  mutable std::unique_ptr<Shader> tonePrograms[2][2];

  // An output size of 0 is the frame's.
  PostPass(int frameWidth, int frameHeight, int outputW = 0, int outputH = 0);
  // Resolves `sourceFramebuffer`'s colour (frame-sized, multisampled or not) into hdrTexture.
  void resolve(unsigned int sourceFramebuffer) const;
  // The same within the pixels `rect` (x, y, width, height) alone; the rest of hdrTexture is kept.
  void resolve(unsigned int sourceFramebuffer, const glm::ivec4& rect) const;
  void bloom(float exposure) const;
  // Draws the finished picture into `targetFramebuffer` (viewport: the output), the frame's
  // light filtered linearly where the output is larger.
  void toneMap(unsigned int targetFramebuffer, float exposure, bool bloomOn,
               float bloomStrength) const;
};

// The sizes of the bloom chain for a frame: halved (rounding down, at least 1) until a level
// would be smaller than 4 texels on its short side, at most maxBloomLevels.
std::vector<std::pair<int, int>> bloomLevelSizes(int frameWidth, int frameHeight);
