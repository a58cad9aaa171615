#include "render/text.h"

GlyphSet loadGlyphs(unsigned int program, float, float) {
  GlyphSet set;
  set.program = program;
  return set;
}

void renderText(const GlyphSet&, const std::string&, float, float, float, const glm::vec3&) {}

void drawHudText(const GlyphSet&, const std::string&, float, float, float) {}
