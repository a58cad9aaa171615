/*
 * Turns a string into positioned quads without any GL calls: layoutText walks the bytes, glyphQuad
 * places each bitmap at the pen, and glyphAdvance moves the pen on.
 */
#include "render/text_layout.h"

GlyphQuad glyphQuad(const Glyph& g, float pen, float y, float scale) {
  float xpos = pen + static_cast<float>(g.bearing.x) * scale;
  // The part of the bitmap below the baseline hangs under y: 30 rows with a bearing of 22 at scale
  // 1 put the bottom edge at y - 8.
  float ypos = y - static_cast<float>(g.size.y - g.bearing.y) * scale;
  float w = static_cast<float>(g.size.x) * scale;
  float h = static_cast<float>(g.size.y) * scale;
  // The bitmap's first row is its top row, so v runs downward.
  GlyphQuad quad;
  quad.textureId = g.textureId;
  quad.vertices = {xpos,     ypos + h, 0.0f, 0.0f,  //
                   xpos,     ypos,     0.0f, 1.0f,  //
                   xpos + w, ypos,     1.0f, 1.0f,  //
                   xpos,     ypos + h, 0.0f, 0.0f,  //
                   xpos + w, ypos,     1.0f, 1.0f,  //
                   xpos + w, ypos + h, 1.0f, 0.0f};
  return quad;
}

float glyphAdvance(const Glyph& g, float scale) {
  // The shift drops the fraction before scaling: an advance of 1000 gives 15, or 7.5 at scale 0.5.
  return static_cast<float>(g.advance >> 6) * scale;
}

std::vector<GlyphQuad> layoutText(const GlyphSet& glyphs, const std::string& text, float x,
                                  float y, float scale) {
  static const Glyph missing;
  std::vector<GlyphQuad> quads;
  quads.reserve(text.size());
  float pen = x;
  for (char c : text) {
    auto found = glyphs.glyphs.find(static_cast<signed char>(c));
    const Glyph& g = found != glyphs.glyphs.end() ? found->second : missing;
    quads.push_back(glyphQuad(g, pen, y, scale));
    pen += glyphAdvance(g, scale);
  }
  return quads;
}
