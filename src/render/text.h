#pragma once

#include <map>
#include <string>

#include <glm/glm.hpp>

struct Glyph {
  unsigned int textureId = 0;
  glm::ivec2 size{0};
  glm::ivec2 bearing{0};
  unsigned int advance = 0;  // 1/64 pixel
};

struct GlyphSet {
  std::map<signed char, Glyph> glyphs;
  unsigned int program = 0;
  unsigned int textQuadVao = 0;
  unsigned int textQuadVbo = 0;
};

GlyphSet loadGlyphs(unsigned int program, float windowWidth, float windowHeight);
// Points the glyph set at another text program (a rebuilt one) and loads its projection.
void useTextProgram(GlyphSet& glyphs, unsigned int program, float windowWidth, float windowHeight);
void renderText(const GlyphSet& glyphs, const std::string& text, float x, float y, float scale,
                const glm::vec3& color);
// White text with alpha blending switched on just for the draw.
void drawHudText(const GlyphSet& glyphs, const std::string& text, float x, float y, float scale);
