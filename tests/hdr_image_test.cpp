#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hdr_fixtures.h"
#include "render/hdr_image.h"
#include "render/texture_fit.h"

namespace {

// Good files come back as linear floats, rows from the top; every bad one is refused with a
// reason and an empty image, before any pixel memory is taken for a huge declared size.
TEST(HdrImage, ReadsRadianceFilesAndRefusesBadOnes) {
  std::vector<float> twoByOne = {4.0f, 0.5f, 0.25f, 0.0f, 1.0f, 2.0f};
  struct Case {
    const char* name;
    std::string path;
    bool ok;
    int width, height;
    const char* reason;
  } cases[] = {
      {"two texels", hdrfixture::writeHdr("two.hdr", 2, 1, twoByOne), true, 2, 1, ""},
      {"one texel", hdrfixture::writeHdr("one.hdr", 1, 1, {0.5f, 0.5f, 0.5f}), true, 1, 1, ""},
      {"missing", hdrfixture::path("no_such.hdr"), false, 0, 0, "cannot open"},
      {"not radiance", hdrfixture::writeText("png.hdr", "\x89PNG\r\n\x1a\n0000"), false, 0, 0,
       "is not a Radiance HDR image"},
      {"empty", hdrfixture::writeText("empty.hdr", ""), false, 0, 0, "is not a Radiance"},
      {"huge", hdrfixture::writeHugeHeader("huge.hdr", 200000, 100000), false, 0, 0,
       "is too large (200000 x 100000"},
      {"just too large", hdrfixture::writeHugeHeader("big.hdr", 4097, 2048), false, 0, 0,
       "is too large"},
      {"truncated", hdrfixture::writeHugeHeader("short.hdr", 16, 8), true, 16, 8, ""},
  };
  for (const Case& c : cases) {
    HdrImage image;
    std::string error;
    EXPECT_EQ(readHdrImage(c.path, image, error), c.ok) << c.name << ": " << error;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.rgb.size(), static_cast<std::size_t>(c.width * c.height * 3)) << c.name;
    if (!c.ok) EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  HdrImage image;
  std::string error;
  ASSERT_TRUE(readHdrImage(cases[0].path, image, error));
  // RGBE keeps 8 bits of mantissa per texel: within 1 %.
  for (std::size_t i = 0; i < twoByOne.size(); ++i) {
    EXPECT_NEAR(image.rgb[i], twoByOne[i], 0.01f * image.rgb[i] + 0.01f) << i;
  }
}

// Images larger than the device's textures shrink to fit both sides, keeping their aspect as far
// as whole texels allow and never below one texel; those that fit keep their size.
TEST(TextureFit, SizesShrinkToTheDeviceLimit) {
  struct Case {
    int width, height, limit;
    glm::ivec2 fitted;
  } cases[] = {{1024, 512, 16384, {1024, 512}},   {16384, 16384, 16384, {16384, 16384}},
               {65535, 1024, 16384, {16384, 256}}, {1024, 65535, 16384, {256, 16384}},
               {20480, 2, 16384, {16384, 2}},      {100000, 1, 16384, {16384, 1}},
               {4096, 2048, 1024, {1024, 512}},    {3, 1, 2, {2, 1}}};
  for (const Case& c : cases)
    EXPECT_EQ(fittedTextureSize(c.width, c.height, c.limit), c.fitted)
        << c.width << " x " << c.height << " in " << c.limit;
}

}  // namespace
