#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl/water_test_meshes.h"
#include "gl_context.h"
#include "render/post_pass.h"
#include "render/refraction_pass.h"
#include "scene/scene.h"

namespace {

constexpr int kSize = 64;

// The debug camera at the origin looking down -z, and the glass programs.
void lookThroughGlass(Scene& scene) {
  scene.freeCamera = std::make_unique<DebugCamera>();
  scene.freeCamera->position = glm::vec3(0.0f);
  scene.freeCamera->updateView();
  scene.refractiveShader = std::make_unique<Shader>("assets/shader/refractive.vert",
                                                    "assets/shader/refractive.frag");
  scene.refractiveBackShader = std::make_unique<Shader>("assets/shader/refractiveBack.vert",
                                                        "assets/shader/refractiveBack.frag");
}

// The frame-level targets of the demo at 64 x 64: the multisampled scene target, its copy and the
// back-normals target, with a unit ball 4 units in front of the debug camera (about 14 pixels
// across on screen).
class RefractionTest : public testing::Test {
 protected:
  Scene scene;
  unsigned int msaaTarget = 0, msaaColor = 0, msaaDepth = 0, copyTarget = 0;
  gltest::Target resolved;
  int samples = 4;

  void SetUp() override {
    app.settings = Settings{};
    app.settings.windowWidth = kSize;
    app.settings.windowHeight = kSize;
    app.flags = RenderFlags{};
    app.flags.debugCamera = true;
    lookThroughGlass(scene);
    app.scene = &scene;

    GLint maxSamples = 4;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &maxSamples);
    samples = std::min(4, static_cast<int>(maxSamples));
    glGenFramebuffers(1, &copyTarget);
    glGenFramebuffers(1, &msaaTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaTarget);
    glGenTextures(1, &msaaColor);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, msaaColor);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA, kSize, kSize, GL_TRUE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, msaaColor, 0);
    glGenRenderbuffers(1, &msaaDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
    glBindFramebuffer(GL_FRAMEBUFFER, copyTarget);
    glGenTextures(1, &scene.sceneCopyColor);
    glBindTexture(GL_TEXTURE_2D, scene.sceneCopyColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene.sceneCopyColor, 0);
    glGenFramebuffers(1, &scene.backNormalsTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, scene.backNormalsTarget);
    glGenTextures(1, &scene.backNormalsTexture);
    glBindTexture(GL_TEXTURE_2D, scene.backNormalsTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           scene.backNormalsTexture, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    resolved = gltest::makeTarget(kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kSize, kSize);
  }

  void TearDown() override {
    app.scene = nullptr;
    app.flags = RenderFlags{};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void addBall(bool refractive, const glm::vec3& centre = glm::vec3(0.0f, 0.0f, -4.0f)) {
    SceneNode node;
    node.mesh = std::make_shared<Mesh>(watertest::ball());
    node.modelMatrix = glm::translate(glm::mat4(1.0f), centre);
    node.refractive = refractive;
    scene.nodes.push_back(node);
  }

  // The background the lit pass would leave: columns 0..31 red, 32..51 blue, 52..63 green (an
  // object beside the ball), depth at the far plane.
  void paintBackground() {
    glBindFramebuffer(GL_FRAMEBUFFER, msaaTarget);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    struct Stripe {
      int x0, x1;
      glm::vec3 color;
    } stripes[] = {{0, 32, {1, 0, 0}}, {32, 52, {0, 0, 1}}, {52, 64, {0, 1, 0}}};
    for (const Stripe& s : stripes) {
      glScissor(s.x0, 0, s.x1 - s.x0, kSize);
      glClearColor(s.color.r, s.color.g, s.color.b, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  }

  // Frame steps 8, 12 and 13 (back normals, copy, refraction), then the resolve; returns the
  // resolved image.
  std::vector<unsigned char> frame(bool refraction) {
    paintBackground();
    drawBackNormals();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaTarget);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyTarget);
    glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaTarget);
    if (refraction) drawRefraction();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaTarget);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer);
    glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, resolved.framebuffer);
    std::vector<unsigned char> pixels = gltest::readPixels(kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
  }

  std::vector<unsigned char> backNormals() {
    std::vector<unsigned char> texels(kSize * kSize * 4);
    glBindTexture(GL_TEXTURE_2D, scene.backNormalsTexture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }
};

glm::ivec4 at(const std::vector<unsigned char>& image, int x, int y) {
  const unsigned char* p = &image[(static_cast<std::size_t>(y) * kSize + x) * 4];
  return glm::ivec4(p[0], p[1], p[2], p[3]);
}

TEST_F(RefractionTest, BallShowsTheBackgroundDisplacedAndInverted) {
  addBall(true);
  std::vector<unsigned char> plain = frame(false);
  std::vector<unsigned char> glass = frame(true);
  gltest::writePng(testing::TempDir() + "refraction_plain.png", kSize, kSize, plain);
  gltest::writePng(testing::TempDir() + "refraction_glass.png", kSize, kSize, glass);

  // The red-blue edge runs through the ball's middle: through the glass the sides swap.
  struct Case {
    int x, y;
    bool redWithout, redThrough;
  } cases[] = {{25, 32, true, false}, {28, 34, true, false},
               {38, 32, false, true}, {35, 30, false, true}};
  for (const Case& c : cases) {
    glm::ivec4 before = at(plain, c.x, c.y), after = at(glass, c.x, c.y);
    EXPECT_EQ(before.r > before.b, c.redWithout) << c.x << "," << c.y;
    EXPECT_EQ(after.r > after.b + 60, c.redThrough) << c.x << "," << c.y << " " << glm::to_string(after);
    EXPECT_EQ(after.b > after.r + 60, !c.redThrough) << c.x << "," << c.y << " " << glm::to_string(after);
  }
  // Outside the ball nothing changes, and the green object beside it is not smeared into it.
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      bool inBall = (x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f) < 15.0f * 15.0f;
      glm::ivec4 after = at(glass, x, y);
      if (!inBall) {
        ASSERT_EQ(after, at(plain, x, y)) << x << "," << y;
      } else {
        ASSERT_FALSE(after.g > after.r + 60 && after.g > after.b + 60)
            << x << "," << y << " " << glm::to_string(after);
      }
    }
  }
}

// A ball whose middle lies beyond the left edge of the screen bends its lookups off the screen:
// they are pulled back inside and read the background, never what lies past the edge.
TEST_F(RefractionTest, LookupsLeavingTheScreenArePulledBackInside) {
  addBall(true, glm::vec3(-2.3f, 0.0f, -4.0f));
  std::vector<unsigned char> glass = frame(true);
  std::vector<unsigned char> normals = backNormals();
  gltest::writePng(testing::TempDir() + "refraction_edge.png", kSize, kSize, glass);
  int inBall = 0;
  for (int y = 20; y < 44; ++y) {
    for (int x = 0; x < 6; ++x) {
      glm::ivec4 p = at(glass, x, y);
      if (at(normals, x, y).a == 0) continue;
      ++inBall;
      EXPECT_GT(p.r, 150) << x << "," << y << " " << glm::to_string(p);  // the red background
    }
  }
  EXPECT_GT(inBall, 50);
}

TEST_F(RefractionTest, BackNormalsHoldTheFarSideAndCullingIsRestored) {
  addBall(true);
  drawBackNormals();
  std::vector<unsigned char> normals = backNormals();
  // Encoded n * 0.5 + 0.5: the far side's middle faces away from the camera (0, 0, -1), its left
  // part tilts to -x, its upper part to +y.
  glm::ivec4 middle = at(normals, 32, 32), left = at(normals, 24, 32), top = at(normals, 32, 40);
  EXPECT_NEAR(middle.r, 128, 8);
  EXPECT_NEAR(middle.g, 128, 8);
  EXPECT_LT(middle.b, 10);
  EXPECT_EQ(middle.a, 255);
  EXPECT_LT(left.r, 100);
  EXPECT_GT(top.g, 156);
  EXPECT_EQ(at(normals, 4, 4), glm::ivec4(0));

  GLint frontFace = 0, cullMode = 0, framebuffer = -1, program = -1;
  glGetIntegerv(GL_FRONT_FACE, &frontFace);
  glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(frontFace, GL_CCW);
  EXPECT_EQ(cullMode, GL_BACK);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(framebuffer, 0);
  EXPECT_EQ(program, 0);
}

TEST_F(RefractionTest, WithoutRefractiveNodesBackNormalsAreOnlyClearedAndNothingIsDrawn) {
  addBall(false);
  // Stale content from an earlier frame.
  glBindFramebuffer(GL_FRAMEBUFFER, scene.backNormalsTarget);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

  std::vector<unsigned char> plain = frame(false);
  std::vector<unsigned char> withPass = frame(true);
  std::vector<unsigned char> normals = backNormals();
  EXPECT_TRUE(std::all_of(normals.begin(), normals.end(), [](unsigned char v) { return v == 0; }));
  EXPECT_EQ(withPass, plain);

  // The uniforms are still sent and the textures bound.
  GLuint program = scene.refractiveShader->programId;
  float resolution[2] = {}, ior = 0.0f;
  GLint envMap = -1, normalsUnit = -1, boundEnv = 0, boundNormals = 0, activeUnit = 0;
  glGetUniformfv(program, glGetUniformLocation(program, "resolution"), resolution);
  glGetUniformfv(program, glGetUniformLocation(program, "ior"), &ior);
  glGetUniformiv(program, glGetUniformLocation(program, "envMap"), &envMap);
  glGetUniformiv(program, glGetUniformLocation(program, "backNormals"), &normalsUnit);
  EXPECT_EQ(resolution[0], 64.0f);
  EXPECT_EQ(resolution[1], 64.0f);
  EXPECT_EQ(ior, 1.1f);
  EXPECT_EQ(envMap, refractionEnvMapUnit);
  EXPECT_EQ(normalsUnit, refractionBackNormalsUnit);
  EXPECT_NE(envMap, normalsUnit);
  EXPECT_LT(std::max(envMap, normalsUnit), 26);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  EXPECT_EQ(activeUnit, GL_TEXTURE0);
  glActiveTexture(GL_TEXTURE0 + refractionEnvMapUnit);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundEnv);
  glActiveTexture(GL_TEXTURE0 + refractionBackNormalsUnit);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundNormals);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(static_cast<unsigned int>(boundEnv), scene.sceneCopyColor);
  EXPECT_EQ(static_cast<unsigned int>(boundNormals), scene.backNormalsTexture);
}

// The frame's own steps (drawFrame) over a glass ball 4 units ahead of the debug camera and one
// green blended pane (unlit, alpha 0.6) over half of the view: in front of the ball (z = -2) it
// stays over the left half of the ball; behind it (z = -8) the ball shows it bent, turned over
// onto its left half as a ball turns the image behind it. Either way the ball's left half is
// green like the pane beside the ball.
TEST(GlassAndBlended, APaneInFrontOfTheGlassStaysOverItAndOneBehindIsSeenThroughIt) {
  struct Case {
    const char* what;
    float z;
    float x0, x1;  // the pane's extent across
  } cases[] = {{"pane in front of the glass, left", -2.0f, -10.0f, -0.1f},
               {"pane behind the glass, right", -8.0f, 0.1f, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app = App{};
    app.settings.windowWidth = kSize;
    app.settings.windowHeight = kSize;
    app.settings.msaaSamples = 4;
    app.settings.bloom = false;
    app.flags.debugCamera = true;
    app.flags.ssao = false;
    app.flags.shadowMode = 2;
    app.flags.hud = false;
    Scene scene;
    lookThroughGlass(scene);
    scene.pbrShader =
        std::make_unique<Shader>("assets/shader/texture.vert", "assets/shader/texture_pbr.frag");
    SceneNode ball;
    ball.mesh = std::make_shared<Mesh>(watertest::ball());
    ball.modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -4.0f));
    ball.refractive = true;
    scene.nodes.push_back(ball);
    std::vector<MeshVertex> v = {{{c.x0, -20, c.z}, {0, 0, 1}, {0, 0}},
                                 {{c.x1, -20, c.z}, {0, 0, 1}, {1, 0}},
                                 {{c.x1, 20, c.z}, {0, 0, 1}, {1, 1}},
                                 {{c.x0, 20, c.z}, {0, 0, 1}, {0, 1}}};
    SceneNode pane;
    pane.mesh = std::make_shared<Mesh>(v, std::vector<unsigned int>{0, 1, 2, 0, 2, 3},
                                       std::vector<unsigned int>{});
    MeshPrimitive p;
    p.indexCount = 6;
    p.centre = glm::vec3(0.5f * (c.x0 + c.x1), 0.0f, c.z);
    p.material.baseColorFactor = glm::vec4(0.0f, 1.0f, 0.0f, 0.6f);
    p.material.alphaMode = AlphaMode::Blend;
    p.material.unlit = true;
    pane.mesh->primitives = {p};
    scene.nodes.push_back(pane);
    app.scene = &scene;
    {
      gltest::CoutCapture quiet;  // the device's sample count
      createRenderTargets();
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    drawFrame();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The ball (radius about 14 pixels round the middle): a pixel of its left half, and the
    // pane's colour beside the ball.
    glm::ivec4 onBall = gltest::readPixel(kSize / 2 - 7, kSize / 2);
    glm::ivec4 beside = gltest::readPixel(c.x0 < 0.0f ? 3 : kSize - 4, kSize / 2);
    EXPECT_GT(beside.g, 100) << "the pane beside the ball";
    EXPECT_LT(beside.r + beside.b, 20);
    EXPECT_GT(onBall.g, beside.g * 3 / 4) << "the pane over the ball's left half";
    EXPECT_LT(onBall.r + onBall.b, onBall.g / 2);
    app.scene = nullptr;
    delete app.post;
    app.post = nullptr;
    app = App{};
  }
}

}  // namespace
