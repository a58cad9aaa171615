// The scene drawn at a share of the window's size through the demo's own frame (drawFrame): every
// frame-sized target follows the scale, the picture still fills the window, and it is the
// full-size picture seen at a lower resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl_context.h"
#include "instancing_fixtures.h"
#include "render/post_pass.h"
#include "render/ssao_pass.h"
#include "render/water_surface.h"
#include "scene/scene.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The width and height of level 0 of a texture (multisampled or not).
std::pair<int, int> textureSize(GLenum target, unsigned int texture) {
  GLint w = 0, h = 0;
  glBindTexture(target, texture);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
  glBindTexture(target, 0);
  return {w, h};
}

// The mean of each channel over blocks of `side` x `side` pixels: a blur that forgives the
// edges a coarser frame draws a pixel off.
std::vector<float> blockMeans(const std::vector<unsigned char>& px, int side) {
  std::vector<float> means;
  for (int by = 0; by + side <= kHeight; by += side)
    for (int bx = 0; bx + side <= kWidth; bx += side)
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int y = by; y < by + side; ++y)
          for (int x = bx; x < bx + side; ++x) sum += px[(static_cast<std::size_t>(y) * kWidth + x) * 4 + c];
        means.push_back(sum / static_cast<float>(side * side));
      }
  return means;
}

struct Difference {
  float mean = 0.0f, most = 0.0f;
};
Difference compare(const std::vector<float>& a, const std::vector<float>& b) {
  Difference d;
  for (std::size_t i = 0; i < a.size(); ++i) {
    float e = std::fabs(a[i] - b[i]);
    d.mean += e;
    d.most = std::max(d.most, e);
  }
  d.mean /= static_cast<float>(a.size());
  return d;
}

// With a multisampled frame and with a single-sample one (the low preset's).
class RenderScaleGl : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    app = App{};
    app.settings.windowWidth = kWidth;
    app.settings.windowHeight = kHeight;
    app.settings.msaaSamples = GetParam();
    app.settings.shadowMapSize = 256;
  }
  void TearDown() override {
    delete app.scene;
    delete app.post;
    app = App{};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, kWidth, kHeight);
  }
  // The frame at demo time 0 (every shadow map drawn), read back from the window.
  static std::vector<unsigned char> render() {
    app.demoTime = 0.0f;
    app.deltaTime = 0.0f;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    drawFrame();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return gltest::readPixels(kWidth, kHeight);
  }
};

// Boxes on a floor round a pool with water, a glass box, a glowing box (the bloom) and a lamp,
// seen from above the water: every frame-sized pass has something to draw.
std::string writeScene() {
  fixture::Gltf g;
  auto material = [&g](json pbr, json more = json::object()) {
    more["pbrMetallicRoughness"] = pbr;
    return g.add("materials", more);
  };
  int grey = material({{"baseColorFactor", {0.8, 0.7, 0.6, 1.0}}, {"metallicFactor", 0.0}});
  int blue = material({{"baseColorFactor", {0.2, 0.3, 0.9, 1.0}}, {"metallicFactor", 0.0}});
  int glow = material({{"baseColorFactor", {0.0, 0.0, 0.0, 1.0}}},
                      {{"emissiveFactor", {1.0, 0.8, 0.3}},
                       {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 30.0}}}}}});
  g.doc["extensionsUsed"] = {"KHR_lights_punctual", "KHR_materials_emissive_strength"};
  int greyCube = fixture::cubeMesh(g, 0.5f, "Grey", grey);
  int blueCube = fixture::cubeMesh(g, 0.5f, "Blue", blue);
  int glowCube = fixture::cubeMesh(g, 0.5f, "Glow", glow);
  auto box = [&g](const std::string& name, int mesh, glm::vec3 at, glm::vec3 size, json extras = nullptr) {
    json node = {{"name", name}, {"mesh", mesh}, {"translation", {at.x, at.y, at.z}},
                 {"scale", {size.x, size.y, size.z}}};
    if (!extras.is_null()) node["extras"] = extras;
    g.node(node);
  };
  box("Floor", greyCube, {0, 12.5f, 0}, {30, 1, 30});
  box("Pool", greyCube, {0, 11, 0}, {8, 0.5f, 8});
  box("Water", greyCube, {0, 13, 0}, {8, 0.01f, 8});
  for (int i = 0; i < 4; ++i)
    box("Box " + std::to_string(i), blueCube, {-6.0f + 4.0f * i, 14.0f, -6.0f + (i % 2) * 2.0f}, {1.5f, 2, 1.5f});
  box("Glass", greyCube, {1, 14.2f, 2}, {1.2f, 1.2f, 1.2f}, {{"refractive", 1}});
  box("Beacon", glowCube, {-3, 15.5f, -2}, {0.6f, 0.6f, 0.6f});
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] =
      json::array({{{"type", "point"}, {"intensity", 30000.0}, {"color", {1.0, 1.0, 1.0}}}});
  g.node({{"name", "Light"}, {"translation", {3, 22, 6}},
          {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}});
  int camera = g.add("cameras", {{"type", "perspective"},
                                 {"perspective", {{"yfov", 0.9}, {"znear", 0.1}, {"zfar", 100.0}}}});
  // Looking down the -Z axis, 35 degrees below the horizon.
  float half = -0.5f * glm::radians(35.0f);
  g.node({{"name", "Camera"}, {"camera", camera}, {"translation", {0, 20, 12}},
          {"rotation", {std::sin(half), 0.0, 0.0, std::cos(half)}}});
  return g.write("render_scale.gltf");
}

TEST_P(RenderScaleGl, HalfScaleIsTheFullFrameAtLowerResolution) {
  app.settings.scenePath = writeScene();
  {
    gltest::CoutCapture quiet;
    loadDemoScene();
    createRenderTargets();
  }
  ASSERT_NE(app.scene, nullptr);
  ASSERT_TRUE(app.scene->water && app.scene->pool && app.scene->ssaoPass);
  std::vector<unsigned char> full = render();

  setRenderScale(0.5f);
  // Every frame-sized target is half the window's each way; the water views and the occlusion
  // keep their share of the frame, the post pass writes the window's size.
  const Scene& scene = *app.scene;
  const GLenum frameTarget = GetParam() > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
  EXPECT_EQ(textureSize(frameTarget, app.msaaColor), std::make_pair(80, 60));
  EXPECT_EQ(textureSize(GL_TEXTURE_2D, scene.sceneCopyColor), std::make_pair(80, 60));
  EXPECT_EQ(textureSize(GL_TEXTURE_2D, app.backNormalsTexture), std::make_pair(80, 60));
  EXPECT_EQ(scene.sceneCopyColor, static_cast<unsigned int>(app.post->hdrTexture));
  EXPECT_EQ(textureSize(GL_TEXTURE_2D, scene.ssaoPass->gPosition), std::make_pair(40, 30));
  EXPECT_EQ(textureSize(GL_TEXTURE_2D, scene.water->refractionTexture), std::make_pair(80, 60));
  EXPECT_EQ(textureSize(GL_TEXTURE_2D, scene.water->reflectionTexture), std::make_pair(40, 30));
  ASSERT_NE(app.post, nullptr);
  EXPECT_EQ(textureSize(GL_TEXTURE_2D, app.post->hdrTexture), std::make_pair(80, 60));
  EXPECT_EQ(textureSize(GL_TEXTURE_2D, app.post->bloomTextures[0]), std::make_pair(40, 30));
  EXPECT_EQ(app.post->outputWidth, kWidth);
  EXPECT_EQ(app.post->outputHeight, kHeight);

  std::vector<unsigned char> half = render();
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth) << "the overlays draw over the whole window";
  EXPECT_EQ(viewport[3], kHeight);

  // Seen through a blur of 8 x 8 pixels the two pictures agree; a frame drawn into a corner of
  // the window, or stretched wrongly, would differ by far more.
  Difference d = compare(blockMeans(full, 8), blockMeans(half, 8));
  EXPECT_LT(d.mean, 4.0f);
  EXPECT_LT(d.most, 60.0f);  // the glowing box's hard edges
  // The picture is lit up to the window's top right corner at both scales.
  auto lit = [](const std::vector<unsigned char>& px, int x0, int y0) {
    int n = 0;
    for (int y = y0; y < kHeight; ++y)
      for (int x = x0; x < kWidth; ++x) {
        const unsigned char* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        n += p[0] + p[1] + p[2] > 30 ? 1 : 0;
      }
    return n;
  };
  int corner = (kWidth / 2) * (kHeight / 2);
  EXPECT_GT(lit(full, kWidth / 2, kHeight / 2), corner / 2);
  EXPECT_NEAR(lit(half, kWidth / 2, kHeight / 2), lit(full, kWidth / 2, kHeight / 2), corner / 10);

  // Back at full size the targets are the window's again and the frame is the first one.
  setRenderScale(1.0f);
  EXPECT_EQ(textureSize(frameTarget, app.msaaColor), std::make_pair(kWidth, kHeight));
  EXPECT_EQ(textureSize(GL_TEXTURE_2D, scene.water->refractionTexture), std::make_pair(kWidth, kHeight));
  std::vector<unsigned char> again = render();
  Difference same = compare(blockMeans(full, 1), blockMeans(again, 1));
  EXPECT_LE(same.most, 2.0f);

  if (HasFailure()) {
    std::string samples = std::to_string(GetParam());
    gltest::writePng(testing::TempDir() + "scale_full_" + samples + ".png", kWidth, kHeight, full);
    gltest::writePng(testing::TempDir() + "scale_half_" + samples + ".png", kWidth, kHeight, half);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, RenderScaleGl, testing::Values(4, 1));

}  // namespace
