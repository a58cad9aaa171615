/*
 * Checks text rendering at three levels: the glyph metrics and textures loaded from the font, the
 * quads computed from them, and the pixels finally drawn. The glyph set is loaded once per suite
 * and shared through static pointers, so the tests only read it. The layout test rebuilds the
 * expected pen positions and corners from the glyph metrics. The pixel tests draw into a target of
 * their own, and the first uses the layout's quads to decide where text may appear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "gl_context.h"
#include "render/shader.h"
#include "render/text.h"
#include "render/text_layout.h"

namespace {

constexpr int W = 128;
constexpr int H = 64;

// The glyph set of the shipped font and program, loaded once (128 textures) for a 128 x 64 window.
class Text : public testing::Test {
 protected:
  // The capture has to exist before the loading starts, or output from the shader or the font
  // would be missed. TextPixels inherits this function, so the set is loaded again for that suite
  // and the pointers are overwritten.
  static void SetUpTestSuite() {
    gltest::CoutCapture capture;
    program = new Shader("assets/shader/text.vert", "assets/shader/text.frag");
    glyphs = new GlyphSet(loadGlyphs(program->programId, W, H));
    loadOutput = new std::string(capture.text());
  }
  static void TearDownTestSuite() {
    delete glyphs;
    delete program;
    delete loadOutput;
  }
  // Only for characters 0 to 127: other bytes have no entry, and at() throws.
  static const Glyph& glyph(char c) { return glyphs->glyphs.at(static_cast<signed char>(c)); }

  static Shader* program;
  static GlyphSet* glyphs;
  static std::string* loadOutput;
};
Shader* Text::program = nullptr;
GlyphSet* Text::glyphs = nullptr;
std::string* Text::loadOutput = nullptr;

TEST_F(Text, LoadsEveryAsciiGlyphSilently) {
  EXPECT_EQ(*loadOutput, "");
  EXPECT_EQ(glyphs->glyphs.size(), 128u);
  // Keys are unique and ordered, so 128 entries running from 0 to 127 leave no gap.
  EXPECT_EQ(glyphs->glyphs.begin()->first, 0);
  EXPECT_EQ(glyphs->glyphs.rbegin()->first, 127);

  float m[16] = {};
  glGetUniformfv(program->programId, glGetUniformLocation(program->programId, "projection"), m);
  glm::mat4 expected = glm::ortho(0.0f, float(W), 0.0f, float(H));
  // glm stores matrices column by column, the order in which OpenGL returns them, so the 16 floats
  // compare one to one.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], (&expected[0][0])[i]) << i;

  const Glyph& a = glyph('A');
  glBindTexture(GL_TEXTURE_2D, a.textureId);
  GLint width = 0, height = 0, format = 0, wrap = 0, filter = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(width, a.size.x);
  EXPECT_EQ(height, a.size.y);
  EXPECT_EQ(format, GL_RED);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(filter, GL_LINEAR);
}

// The font is metric-compatible with Arial: advance widths in 1/2048 em, here at 48 pixels.
TEST_F(Text, GlyphMetricsOfTheShippedFont) {
  struct Case {
    char c;
    int designAdvance;
    bool descender;
  };
  const Case cases[] = {{'A', 1366, false}, {'H', 1479, false}, {' ', 569, false},
                        {'g', 1139, true},  {'p', 1139, true},  {'1', 1139, false}};
  for (const Case& c : cases) {
    const Glyph& g = glyph(c.c);
    // For 'A' this is 1366 * 48 / 2048 = 32.02 pixels. The stored advance is in 1/64 pixel, hence
    // the shift by 6, and one pixel of tolerance absorbs the rounding.
    float pixels = c.designAdvance * 48.0f / 2048.0f;
    EXPECT_NEAR(static_cast<float>(g.advance >> 6), pixels, 1.0f) << c.c;
    if (c.c == ' ') {
      EXPECT_EQ(g.size, glm::ivec2(0)) << "space has no bitmap";
    } else if (c.descender) {
      // The bearing is the height of the bitmap's top above the baseline, so a taller bitmap must
      // reach below it.
      EXPECT_LT(g.bearing.y, g.size.y) << c.c << " hangs below the baseline";
    } else {
      EXPECT_NEAR(g.bearing.y, g.size.y, 1) << c.c << " sits on the baseline";
      EXPECT_NEAR(g.size.y, 35, 2) << c.c << ": cap height of a 48 pixel font";
    }
  }
}

TEST_F(Text, LayoutAdvancesThePenByWholePixelsTimesScale) {
  const float x = 20.0f, y = 100.0f, s = 0.5f;
  // The space ends the hex escape, so the string is five bytes: A, p, 0xC3, space and H.
  std::vector<GlyphQuad> quads = layoutText(*glyphs, "Ap\xC3 H", x, y, s);
  ASSERT_EQ(quads.size(), 5u);
  struct Expect {
    char c;
    float pen;
  };
  const Glyph &a = glyph('A'), &p = glyph('p'), &space = glyph(' '), &h = glyph('H');
  float penP = x + float(a.advance >> 6) * s;
  float penSpace = penP + float(p.advance >> 6) * s;  // the byte 0xC3 does not move the pen
  float penH = penSpace + float(space.advance >> 6) * s;
  const std::pair<const Glyph*, float> placed[] = {{&a, x}, {&p, penP}, {&space, penSpace},
                                                   {&h, penH}};
  // Quad 2 belongs to the byte 0xC3 and is checked separately below.
  const int index[] = {0, 1, 3, 4};
  for (int k = 0; k < 4; ++k) {
    const Glyph& g = *placed[k].first;
    const auto& v = quads[index[k]].vertices;
    float xpos = placed[k].second + g.bearing.x * s;
    // The quad's bottom edge: the part of the bitmap below the baseline, scaled, is taken off y.
    float ypos = y - (g.size.y - g.bearing.y) * s;
    EXPECT_EQ(quads[index[k]].textureId, g.textureId);
    // (x, y, u, v) of the six corners: top-left, bottom-left, bottom-right, top-left,
    // bottom-right, top-right.
    const float expected[24] = {xpos, ypos + g.size.y * s, 0, 0, xpos, ypos, 0, 1,
                                xpos + g.size.x * s, ypos, 1, 1, xpos, ypos + g.size.y * s, 0, 0,
                                xpos + g.size.x * s, ypos, 1, 1, xpos + g.size.x * s,
                                ypos + g.size.y * s, 1, 0};
    for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(v[i], expected[i]) << index[k] << ":" << i;
  }
  EXPECT_LT(quads[1].vertices[5], y) << "p starts below the baseline";
  // 0xC3 has no glyph: an empty quad at the pen.
  EXPECT_EQ(quads[2].textureId, 0u);
  // Elements 0 and 8 are the left and right x, so equal values mean zero width. The pen is already
  // where the space will go.
  EXPECT_FLOAT_EQ(quads[2].vertices[0], penSpace);
  EXPECT_FLOAT_EQ(quads[2].vertices[8], penSpace);

  Glyph wide;
  // 1855 >> 6 is 28 whole pixels, and half of that is 14; keeping the fraction would give about
  // 14.49.
  wide.advance = 1792 + 63;  // fractions of a pixel are dropped
  EXPECT_FLOAT_EQ(glyphAdvance(wide, 0.5f), 14.0f);
  EXPECT_TRUE(layoutText(*glyphs, "", x, y, s).empty());
}

struct Box {
  int x0, y0, x1, y1;  // inclusive pixel bounds
};

// Takes left, bottom, right and top from elements 0, 5, 8 and 1 of the vertices. The upper bounds
// are inclusive: a right edge at 20.0 gives pixel 19, one at 20.3 gives pixel 20.
Box boxOf(const GlyphQuad& q) {
  return {int(std::floor(q.vertices[0])), int(std::floor(q.vertices[5])),
          int(std::ceil(q.vertices[8])) - 1, int(std::ceil(q.vertices[1])) - 1};
}

// Gives each test a fresh target with depth testing off, and afterwards restores depth testing and
// the window's framebuffer for whatever runs next.
class TextPixels : public Text {
 protected:
  void SetUp() override {
    target = gltest::makeTarget(W, H);
    glDisable(GL_DEPTH_TEST);
  }
  void TearDown() override {
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  gltest::Target target;
};

TEST_F(TextPixels, WhiteTextWhereTheLayoutPutsIt) {
  // On blue, red and green tell white text from the background, as the blue channel is full in
  // both.
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::string text = "HL";
  const float x = 6.0f, y = 14.0f;
  drawHudText(*glyphs, text, x, y, 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  std::vector<unsigned char> px = gltest::readPixels(W, H);
  std::vector<GlyphQuad> quads = layoutText(*glyphs, text, x, y, 1.0f);
  std::vector<Box> boxes = {boxOf(quads[0]), boxOf(quads[1])};

  int white = 0, outsideChanged = 0, coveredArea = 0;
  for (int py = 0; py < H; ++py) {
    for (int px_ = 0; px_ < W; ++px_) {
      const unsigned char* p = &px[(py * W + px_) * 4];
      bool inside = false;
      for (const Box& b : boxes) {
        // One pixel of margin on each side allows for edge rounding.
        inside = inside || (px_ >= b.x0 - 1 && px_ <= b.x1 + 1 && py >= b.y0 - 1 && py <= b.y1 + 1);
      }
      bool background = p[0] == 0 && p[1] == 0 && p[2] == 255;
      if (!inside && !background) ++outsideChanged;
      if (inside) ++coveredArea;
      if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) ++white;
    }
  }
  EXPECT_EQ(outsideChanged, 0) << "text outside its glyph quads";
  // The area includes the margin, and a pixel in both boxes counts once.
  EXPECT_GT(white, coveredArea / 5) << "too little white inside the quads";
  // Where the glyph has no coverage the background stays (blending on): the top right of the L.
  glm::ivec4 corner = gltest::readPixel(boxes[1].x1, boxes[1].y1);
  EXPECT_EQ(corner, glm::ivec4(0, 0, 255, 255));
  // The H's left stem is solid white half-way up.
  glm::ivec4 stem = gltest::readPixel(boxes[0].x0 + 2, (boxes[0].y0 + boxes[0].y1) / 2);
  EXPECT_GE(stem.r, 250);
  EXPECT_GE(stem.b, 250);
  if (HasFailure()) gltest::writePng(testing::TempDir() + "text_pixels.png", W, H, px);
}

TEST_F(TextPixels, BytesAbove127DrawNothing) {
  // Alpha is cleared to zero too, so an untouched image consists of zero bytes only and a single
  // count covers all four channels.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  drawHudText(*glyphs, "\xC3\xA9\xFF\x80", 10.0f, 20.0f, 1.0f);
  std::vector<unsigned char> px = gltest::readPixels(W, H);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0), static_cast<long>(px.size()));
}

}  // namespace
