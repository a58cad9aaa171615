/*
 * Draws strings as textured quads from glyph bitmaps that FreeType rasterises once into GL
 * textures. loadGlyphs fills a GlyphSet with those textures and one reusable vertex buffer;
 * renderText has layoutText place the characters, then rewrites that buffer and draws once per
 * quad. A current GL context is needed throughout, and the set must be loaded before drawing. The
 * projection is stored in the program, so a new program or window size needs useTextProgram again.
 */
#include "render/text.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iostream>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "app/data_paths.h"
#include "render/text_layout.h"

namespace {

constexpr const char* fontPath = "assets/fonts/arial.ttf";
// Six vertices of four floats, 96 bytes: the same 24 floats that GlyphQuad::vertices holds.
constexpr int quadBytes = 6 * 4 * sizeof(float);

void loadCharacters(GlyphSet& set) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    std::cout << "ERROR::FREETYPE: Could not init FreeType Library" << std::endl;
    return;
  }
  FT_Face face;
  if (FT_New_Face(library, dataPath(fontPath).c_str(), 0, &face) != 0) {
    std::cout << "ERROR::FREETYPE: Failed to load font" << std::endl;
    FT_Done_FreeType(library);
    return;
  }
  // Width 0 lets FreeType derive it from the 48 pixel height, so a text scale of 1 draws at that
  // size.
  FT_Set_Pixel_Sizes(face, 0, 48);
  // Glyph bitmaps are tightly packed rows of bytes; the alignment stays 1 for the whole run.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int c = 0; c < 128; ++c) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) {
      std::cout << "ERROR::FREETYTPE: Failed to load Glyph" << std::endl;
      continue;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    unsigned int texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The upload has to happen inside the loop, because the next FT_Load_Char reuses the face's
    // glyph slot and its bitmap.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, static_cast<GLsizei>(bitmap.width),
                 static_cast<GLsizei>(bitmap.rows), 0, GL_RED, GL_UNSIGNED_BYTE, bitmap.buffer);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    Glyph glyph;
    glyph.textureId = texture;
    glyph.size = glm::ivec2(static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows));
    glyph.bearing = glm::ivec2(face->glyph->bitmap_left, face->glyph->bitmap_top);
    glyph.advance = static_cast<unsigned int>(face->glyph->advance.x);
    // layoutText looks bytes up through the same cast; codes 0 to 127 stay non-negative, while
    // bytes from 128 up turn negative there and find no glyph.
    set.glyphs.emplace(static_cast<signed char>(c), glyph);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace

void useTextProgram(GlyphSet& glyphs, unsigned int program, float windowWidth, float windowHeight) {
  glyphs.program = program;
  glUseProgram(program);
  // One unit is one pixel, with the origin at the bottom left and y upwards, which the vertices
  // from layoutText rely on.
  glm::mat4 projection = glm::ortho(0.0f, windowWidth, 0.0f, windowHeight);
  glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE,
                     glm::value_ptr(projection));
  glUseProgram(0);
}

GlyphSet loadGlyphs(unsigned int program, float windowWidth, float windowHeight) {
  GlyphSet set;
  useTextProgram(set, program, windowWidth, windowHeight);
  glUseProgram(program);
  // When the font fails to load the map stays empty, yet the buffers below are still made, so
  // drawing text then yields only zero-area quads.
  loadCharacters(set);

  glGenVertexArrays(1, &set.textQuadVao);
  glGenBuffers(1, &set.textQuadVbo);
  glBindVertexArray(set.textQuadVao);
  glBindBuffer(GL_ARRAY_BUFFER, set.textQuadVbo);
  glBufferData(GL_ARRAY_BUFFER, quadBytes, nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  return set;
}

void renderText(const GlyphSet& glyphs, const std::string& text, float x, float y, float scale,
                const glm::vec3& color) {
  glUseProgram(glyphs.program);
  glUniform3fv(glGetUniformLocation(glyphs.program, "textColor"), 1, glm::value_ptr(color));
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(glyphs.textQuadVao);
  for (const GlyphQuad& quad : layoutText(glyphs, text, x, y, scale)) {
    glBindTexture(GL_TEXTURE_2D, quad.textureId);
    glBindBuffer(GL_ARRAY_BUFFER, glyphs.textQuadVbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, quadBytes, quad.vertices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

// Blending is off on return, even if it was on before the call.
void drawHudText(const GlyphSet& glyphs, const std::string& text, float x, float y, float scale) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  renderText(glyphs, text, x, y, scale, glm::vec3(1.0f));
  glDisable(GL_BLEND);
}
