#pragma once

#include <array>
#include <string>
#include <vector>

#include "render/text.h"

// One character of a laid-out text: its glyph texture and two triangles of (x, y, u, v).
struct GlyphQuad {
  unsigned int textureId = 0;
  std::array<float, 24> vertices{};
};

// The quad of glyph `g` with the pen at (pen, y), y being the baseline.
GlyphQuad glyphQuad(const Glyph& g, float pen, float y, float scale);
// Pen advance of `g`: whole pixels of its advance times `scale`.
float glyphAdvance(const Glyph& g, float scale);
// One quad per byte of `text` (missing glyphs give an empty quad and do not move the pen).
std::vector<GlyphQuad> layoutText(const GlyphSet& glyphs, const std::string& text, float x, float y,
                                  float scale);
