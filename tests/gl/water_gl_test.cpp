#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "app/app.h"
#include "gl/water_test_meshes.h"
#include "gl_context.h"
#include "render/environment.h"
#include "render/hdr_image.h"
#include "render/lit_pass.h"
#include "render/water_surface.h"
#include "scene/scene.h"

namespace {

constexpr int kSize = 64;

// Paints every mesh in "flatColor" through the camera's "viewProjMatrix"; it keeps all geometry
// while clip distance 0 is enabled, so the test sees what the passes ask to be drawn.
const char* kFlatVert = R"(#version 430 core
layout(location = 0) in vec3 aPos;
uniform mat4 viewProjMatrix;
uniform mat4 modelMatrix;
void main() {
  gl_Position = viewProjMatrix * modelMatrix * vec4(aPos, 1.0);
  gl_ClipDistance[0] = 1.0;
})";

std::unique_ptr<Shader> flatProgram(const std::string& name, const char* rgb) {
  std::string vert = gltest::writeTempFile("water_flat.vert", kFlatVert);
  std::string fragText =
      std::string("#version 430 core\nout vec4 color;\nvoid main() { color = vec4(") + rgb +
      ", 1.0); }\n";
  std::string frag = gltest::writeTempFile(name + ".frag", fragText.c_str());
  return std::make_unique<Shader>(vert.c_str(), frag.c_str());
}

// The texel under window pixel (x, y) of a kSize x kSize window, whatever the texture's own size.
glm::ivec4 texel(unsigned int texture, int x, int y) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  int tx = x * w / kSize, ty = y * h / kSize;
  const unsigned char* p = &rgb[(static_cast<std::size_t>(ty) * w + tx) * 3];
  return glm::ivec4(p[0], p[1], p[2], 255);
}

// Alpha 0 marks a texture that holds nothing.
void fill(unsigned int framebuffer, float r, float g, float b, float a = 1.0f) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A 64 x 64 window, the debug camera as active camera and a 200 x 200 water plane at y = 13.
class WaterTest : public testing::Test {
 protected:
  Scene scene;

  void SetUp() override {
    app.settings = Settings{};
    app.settings.windowWidth = kSize;
    app.settings.windowHeight = kSize;
    app.flags = RenderFlags{};
    app.flags.debugCamera = true;
    scene.freeCamera = std::make_unique<DebugCamera>();
    scene.water = std::make_unique<WaterSurface>(watertest::horizontalQuad(waterHeight, 100.0f));
    app.scene = &scene;
    glViewport(0, 0, kSize, kSize);
  }
  void TearDown() override {
    app.scene = nullptr;
    app.flags = RenderFlags{};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void look(const glm::vec3& position, float pitch) {
    DebugCamera& cam = *scene.freeCamera;
    cam.position = position;
    cam.yaw = 0.0f;
    cam.pitch = pitch;
    cam.updateView();
  }

  void drawWaterInto(const gltest::Target& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    CameraRef cam = activeCamera();
    // The light lies far to the side, level with the water: no highlight in these views.
    scene.water->drawWater(cam.viewProjection(), cam.position(), glm::vec3(5000.0f, 12.0f, 0.0f),
                           scene.textures, true);
    glEnable(GL_CULL_FACE);
  }
};

TEST_F(WaterTest, TargetsAndNoiseAsBuilt) {
  WaterSurface& water = *scene.water;
  for (unsigned int fb : {water.reflectionFramebuffer.name, water.refractionFramebuffer.name}) {
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint type = 0, name = 0, depthFormat = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    EXPECT_EQ(type, GL_RENDERBUFFER);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(name));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &depthFormat);
    EXPECT_EQ(depthFormat, GL_DEPTH_COMPONENT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  struct Case {
    unsigned int texture;
    GLint size, format, filter, wrap;
  } cases[] = {{water.reflectionTexture, kSize / 2, GL_RGBA16F, GL_LINEAR, GL_REPEAT},
               {water.refractionTexture, kSize, GL_RGBA16F, GL_LINEAR, GL_REPEAT},
               {water.noiseTexture, waterNoiseSize, GL_RGB32F, GL_NEAREST, GL_REPEAT}};
  for (const Case& c : cases) {
    gltest::TextureState s = gltest::textureState(c.texture);
    EXPECT_EQ(s.width, c.size);
    EXPECT_EQ(s.height, c.size);
    EXPECT_EQ(s.internalFormat, c.format);
    EXPECT_EQ(s.minFilter, c.filter);
    EXPECT_EQ(s.magFilter, c.filter);
    EXPECT_EQ(s.wrapS, c.wrap);
    EXPECT_EQ(s.wrapT, c.wrap);
  }

  std::vector<float> noise(waterNoiseSize * waterNoiseSize * 3);
  glBindTexture(GL_TEXTURE_2D, water.noiseTexture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, noise.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  for (std::size_t i = 0; i < noise.size(); i += 3) {
    glm::vec3 n(noise[i], noise[i + 1], noise[i + 2]);
    ASSERT_NEAR(glm::length(n), 1.0f, 1e-5f) << i / 3;
    ASSERT_EQ(n.z, 0.0f) << i / 3;
  }

  GLuint program = water.program->programId;
  const char* samplers[] = {"reflectionTexture", "refractionTexture", "noiseTex"};
  for (int i = 0; i < 3; ++i) {
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, samplers[i]), &unit);
    EXPECT_EQ(unit, 4 + i) << samplers[i];
  }
}

// A window of no size leaves both targets without a usable colour attachment: each reports it on
// a line of its own, and construction goes on.
TEST(WaterTargets, IncompleteTargetsAreReportedOneLineEach) {
  app.settings = Settings{};
  app.settings.windowWidth = 0;
  app.settings.windowHeight = 0;
  std::string printed;
  {
    gltest::CoutCapture capture;
    WaterSurface water(watertest::horizontalQuad(waterHeight, 1.0f));
    printed = capture.text();
    EXPECT_NE(water.noiseTexture, 0u);
  }
  app.settings = Settings{};
  EXPECT_EQ(printed,
            "Framebuffer not complete!\n"
            "ERROR::FRAMEBUFFER:: Framebuffer is not complete!\n");
}

TEST_F(WaterTest, DrawSendsItsUniformsAndTextures) {
  WaterSurface& water = *scene.water;
  GLuint program = water.program->programId;
  const glm::mat4 viewProj = glm::mat4(2.0f);
  const glm::vec3 camPos(1.0f, 20.0f, 3.0f), lightPos(-4.0f, 30.0f, 5.0f);
  struct Case {
    double time;
    float moveFactor;
    bool debugCam;
  } cases[] = {{3.14159265358979 / 2.0, 1.0f, true}, {3.14159265358979, 0.0f, false}};
  gltest::Target target = gltest::makeTarget(kSize, kSize);
  for (const Case& c : cases) {
    // The ripples follow the demo time, not the window's timer: a pause holds them.
    app.demoTime = static_cast<float>(c.time);
    glfwSetTime(100.0);
    water.drawWater(viewProj, camPos, lightPos, scene.textures, c.debugCam);
    float moveFactor = -5.0f, time = -5.0f, m[16] = {}, v[3] = {}, l[3] = {};
    GLint debugCam = -1;
    glGetUniformfv(program, glGetUniformLocation(program, "moveFactor"), &moveFactor);
    glGetUniformfv(program, glGetUniformLocation(program, "u_time"), &time);
    glGetUniformfv(program, glGetUniformLocation(program, "viewProjMatrix"), m);
    glGetUniformfv(program, glGetUniformLocation(program, "cameraPos"), v);
    glGetUniformfv(program, glGetUniformLocation(program, "lightPos"), l);
    glGetUniformiv(program, glGetUniformLocation(program, "debugCam"), &debugCam);
    EXPECT_NEAR(moveFactor, c.moveFactor, 1e-5) << c.time;
    EXPECT_EQ(time, static_cast<float>(c.time)) << c.time;
    app.demoTime = 0.0f;
    EXPECT_EQ(glm::make_mat4(m), viewProj);
    EXPECT_EQ(glm::make_vec3(v), camPos);
    EXPECT_EQ(glm::make_vec3(l), lightPos);
    EXPECT_EQ(debugCam, c.debugCam ? 1 : 0);
  }
  const unsigned int bound[] = {water.reflectionTexture, water.refractionTexture, water.noiseTexture};
  for (int i = 0; i < 3; ++i) {
    GLint name = 0;
    glActiveTexture(GL_TEXTURE4 + i);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    EXPECT_EQ(static_cast<unsigned int>(name), bound[i]) << "unit " << 4 + i;
  }
  glActiveTexture(GL_TEXTURE0);
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
}

TEST_F(WaterTest, DrawMixesReflectionAndRefractionMoreReflectionAtGrazingAngles) {
  WaterSurface& water = *scene.water;
  fill(water.reflectionFramebuffer, 1.0f, 0.0f, 0.0f);
  fill(water.refractionFramebuffer, 0.0f, 0.0f, 1.0f);
  gltest::Target target = gltest::makeTarget(kSize, kSize);

  look({0.0f, 20.0f, 0.0f}, -1.5707963f);  // straight down
  drawWaterInto(target);
  glm::ivec4 steep = gltest::readPixel(32, 32);
  gltest::writePng(testing::TempDir() + "water_steep.png", kSize, kSize, gltest::readPixels(kSize, kSize));

  look({0.0f, 13.3f, 0.0f}, 0.0f);  // level, just above the water: the horizon at row 32
  drawWaterInto(target);
  glm::ivec4 oblique = gltest::readPixel(32, 20);  // about 12 degrees below the horizon
  glm::ivec4 grazing = gltest::readPixel(32, 30);  // under 2 degrees below it
  glm::ivec4 sky = gltest::readPixel(32, 60);
  gltest::writePng(testing::TempDir() + "water_grazing.png", kSize, kSize, gltest::readPixels(kSize, kSize));

  // Head-on the water shows mostly what lies beyond it, tinted; the flatter the view, the more
  // of the reflection and the less of the refraction.
  EXPECT_GT(steep.b, 120) << glm::to_string(steep);
  EXPECT_LT(steep.r, 40) << glm::to_string(steep);
  EXPECT_GT(oblique.r, steep.r + 30) << glm::to_string(oblique);
  EXPECT_GT(oblique.b, 50) << glm::to_string(oblique);
  EXPECT_GT(grazing.r, oblique.r + 50) << glm::to_string(grazing);
  EXPECT_LT(grazing.b, oblique.b) << glm::to_string(grazing);
  EXPECT_EQ(sky, glm::ivec4(0, 0, 0, 0));  // above the horizon there is no water

  look({0.0f, 5.0f, 0.0f}, 1.5707963f);  // from below, straight up: through the surface
  drawWaterInto(target);
  glm::ivec4 below = gltest::readPixel(32, 32);
  gltest::writePng(testing::TempDir() + "water_below.png", kSize, kSize, gltest::readPixels(kSize, kSize));
  EXPECT_GT(below.b, 120) << glm::to_string(below);
  EXPECT_LT(below.r, 40);
  look({0.0f, 12.0f, 0.0f}, 0.0f);  // from below, level: past the critical angle, a mirror
  drawWaterInto(target);
  glm::ivec4 mirror = gltest::readPixel(32, 40);
  gltest::writePng(testing::TempDir() + "water_mirror.png", kSize, kSize, gltest::readPixels(kSize, kSize));
  EXPECT_GT(mirror.r, 120) << glm::to_string(mirror);
  EXPECT_LT(mirror.b, 20);
}

// Empty textures: where the refraction holds nothing, the pool the lit pass drew beyond the water
// shows through the surface, veiled; where the surface mirrors from below and the reflection holds
// nothing, it shows the murk of the water rather than black.
TEST_F(WaterTest, EmptyTexturesShowWhatLiesBeyondOrTheMurk) {
  WaterSurface& water = *scene.water;
  fill(water.reflectionFramebuffer, 0.0f, 0.0f, 0.0f, 0.0f);
  fill(water.refractionFramebuffer, 0.0f, 0.0f, 0.0f, 0.0f);
  gltest::Target target = gltest::makeTarget(kSize, kSize);
  struct Case {
    glm::vec3 eye;
    float pitch;
    int row;
    glm::ivec4 low, high;
  } cases[] = {
      {{0.0f, 20.0f, 0.0f}, -1.5707963f, 32, {0, 170, 0, 0}, {40, 250, 60, 255}},  // green, veiled
      // murk, in linear light (about 0.02 green, 0.03 blue)
      {{0.0f, 12.0f, 0.0f}, 0.0f, 40, {0, 3, 5, 0}, {4, 12, 15, 255}}};
  for (const Case& c : cases) {
    look(c.eye, c.pitch);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDisable(GL_CULL_FACE);
    CameraRef cam = activeCamera();
    water.drawWater(cam.viewProjection(), cam.position(), glm::vec3(5000.0f, 12.0f, 0.0f),
                    scene.textures, true);
    glEnable(GL_CULL_FACE);
    glm::ivec4 seen = gltest::readPixel(32, c.row);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(seen[i], c.low[i]) << "eye y " << c.eye.y << " " << glm::to_string(seen);
      EXPECT_LE(seen[i], c.high[i]) << "eye y " << c.eye.y << " " << glm::to_string(seen);
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
  }
}

// What fills which texture, by the camera's side of the water. Two bars at z = -10 seen level
// along -z through a 60 degree field of view (64 rows): one above the water (13.5 .. 14), one on
// the pool floor (the pool mesh, 9 .. 9.5); the real vertex program clips at the water, the
// fragment program paints red above y = 13 and blue below; the environment is uniform green.
// From above, the mirrored view (reflection) holds the bar above and the sky, the direct view
// (refraction) the bar on the floor; from below, the other way round.
TEST_F(WaterTest, ReflectionHoldsWhatLiesAcrossTheSurfaceFromTheEye) {
  const char* byHeight = R"(#version 430 core
in vec3 worldPos;
out vec4 color;
void main() { color = worldPos.y > 13.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0); })";
  std::string vert = std::string(VORBEL_SOURCE_DIR) + "/assets/shader/texture.vert";
  std::string frag = gltest::writeTempFile("water_by_height.frag", byHeight);
  scene.pbrShader = std::make_unique<Shader>(vert.c_str(), frag.c_str());
  scene.pool = std::make_unique<PoolMesh>();
  static_cast<Mesh&>(*scene.pool) = watertest::wall(-2.0f, 2.0f, 9.0f, 9.5f, -10.0f);
  scene.pool->program = std::make_unique<Shader>(vert.c_str(), frag.c_str());
  SceneNode bar;
  bar.mesh = std::make_shared<Mesh>(watertest::wall(-2.0f, 2.0f, 13.5f, 14.0f, -10.0f));
  scene.nodes.push_back(bar);
  HdrImage green;
  green.width = 4;
  green.height = 2;
  for (int i = 0; i < 8; ++i) green.rgb.insert(green.rgb.end(), {0.0f, 0.5f, 0.0f});
  scene.environment = prepareEnvironment(green, 0.0f);
  scene.skyShader = std::make_unique<Shader>("assets/shader/sky.vert", "assets/shader/sky.frag");

  const glm::ivec4 red(255, 0, 0, 255), blue(0, 0, 255, 255);
  struct Case {
    float cameraY;
    // Rows where each view shows the bar above and the bar below, and the sky (row 62).
    int reflectionRow, reflectionMissing, refractionRow, refractionMissing;
    glm::ivec4 inReflection, inRefraction;
    bool skyInReflection;
  } cases[] = {
      // From 14 the mirrored eye at 12 sees the bar above 1.5 .. 2 higher (rows 40 .. 43) and
      // would see the floor bar 3 .. 2.5 lower (rows 15 .. 18); directly the floor bar is
      // 5 .. 4.5 lower (rows 4 .. 7) and the bar above 0.5 .. 0 lower (rows 29 .. 32).
      {14.0f, 41, 16, 5, 30, red, blue, true},
      // From 12 the mirrored eye at 14 sees the floor bar 5 .. 4.5 lower (rows 4 .. 7) and
      // would see the bar above at rows 29 .. 32; directly the bar above is at rows 40 .. 43,
      // the floor bar at 15 .. 18.
      {12.0f, 5, 30, 41, 16, blue, red, false},
  };
  WaterSurface& water = *scene.water;
  for (const Case& c : cases) {
    look({0.0f, c.cameraY, 0.0f}, 0.0f);
    glEnable(GL_CLIP_DISTANCE0);
    water.renderWaterTextures();
    glDisable(GL_CLIP_DISTANCE0);
    EXPECT_EQ(texel(water.reflectionTexture, 32, c.reflectionRow), c.inReflection) << c.cameraY;
    EXPECT_NE(texel(water.reflectionTexture, 32, c.reflectionMissing), c.inRefraction) << c.cameraY;
    EXPECT_EQ(texel(water.refractionTexture, 32, c.refractionRow), c.inRefraction) << c.cameraY;
    EXPECT_NE(texel(water.refractionTexture, 32, c.refractionMissing), c.inReflection) << c.cameraY;
    unsigned int withSky = c.skyInReflection ? water.reflectionTexture : water.refractionTexture;
    unsigned int withoutSky = c.skyInReflection ? water.refractionTexture : water.reflectionTexture;
    glm::ivec4 seen = texel(withSky, 32, 62), missing = texel(withoutSky, 32, 62);
    EXPECT_TRUE(seen.r == 0 && std::abs(seen.g - 128) <= 2 && seen.b == 0)
        << c.cameraY << " " << glm::to_string(seen);
    EXPECT_LT(missing.g, 10) << c.cameraY << " " << glm::to_string(missing);
  }
}

}  // namespace
