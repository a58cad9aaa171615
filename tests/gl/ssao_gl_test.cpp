#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl_context.h"
#include "render/lit_pass.h"
#include "render/point_shadow_pass.h"
#include "render/ssao_pass.h"
#include "scene/scene.h"

namespace {

// One rectangle with normal u x v, centred on c, spanning c +- u +- v (counter-clockwise outside).
void addFace(std::vector<MeshVertex>& v, std::vector<unsigned int>& idx, glm::vec3 c, glm::vec3 u,
             glm::vec3 w) {
  glm::vec3 n = glm::normalize(glm::cross(u, w));
  unsigned int base = static_cast<unsigned int>(v.size());
  for (glm::vec3 p : {c - u - w, c + u - w, c + u + w, c - u + w}) v.push_back({p, n, {0, 0}});
  for (unsigned int i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + i);
}

// The ground: y = 0, 20 x 20 around the origin, facing up.
Mesh plane() {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  addFace(v, idx, {0, 0, 0}, {0, 0, 10}, {10, 0, 0});
  return Mesh(v, idx, {});
}

// An axis-aligned box with outward faces between `lo` and `hi`.
Mesh box(glm::vec3 lo, glm::vec3 hi) {
  glm::vec3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
  glm::vec3 x(h.x, 0, 0), y(0, h.y, 0), z(0, 0, h.z);
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  addFace(v, idx, c + x, y, z);
  addFace(v, idx, c - x, z, y);
  addFace(v, idx, c + y, z, x);
  addFace(v, idx, c - y, x, z);
  addFace(v, idx, c + z, x, y);
  addFace(v, idx, c - z, y, x);
  return Mesh(v, idx, {});
}

SceneNode nodeWith(Mesh mesh) {
  SceneNode node;
  node.mesh = std::make_shared<Mesh>(std::move(mesh));
  return node;
}

// The state a frame of the demo has: settings of a small window, a scene with a scene camera and
// a debug camera, the pass built from them. Targets are 64 x 64.
struct SsaoScene {
  Scene scene;
  SsaoPass* pass = nullptr;  // owned by the scene, as in the demo

  explicit SsaoScene(int width = 128, int height = 128, const Settings& settings = Settings{}) {
    app = App{};
    app.settings = settings;
    app.settings.windowWidth = width;
    app.settings.windowHeight = height;
    app.scene = &scene;
    scene.camera = std::make_shared<MCamera>();
    scene.camera->yfov = glm::radians(60.0f);
    scene.camera->fitToWindow();
    scene.camera->updateFromView(glm::lookAt(glm::vec3(0, 4, 6), glm::vec3(0, 0.5f, 0), glm::vec3(0, 1, 0)));
    scene.freeCamera = std::make_unique<DebugCamera>();
    scene.ssaoPass = std::make_unique<SsaoPass>();
    pass = scene.ssaoPass.get();
  }
  ~SsaoScene() { app = App{}; }

  void render() {
    glViewport(0, 0, app.settings.windowWidth / 2, app.settings.windowHeight / 2);
    pass->geometryPass(activeCamera());
  }
};

std::vector<float> readTexture(unsigned int texture, GLenum format, int channels) {
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  std::vector<float> data(static_cast<std::size_t>(w) * h * channels);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, data.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return data;
}

// What the G-buffer saw at every texel, in world space, next to an occlusion image.
struct Texel {
  bool geometry;
  glm::vec3 world;
};
std::vector<Texel> worldTexels(const SsaoPass& pass, const glm::mat4& view) {
  std::vector<float> pos = readTexture(pass.gPosition, GL_RGB, 3);
  std::vector<float> nor = readTexture(pass.gNormal, GL_RGB, 3);
  glm::mat4 toWorld = glm::inverse(view);
  std::vector<Texel> out(pos.size() / 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    glm::vec3 n(nor[3 * i], nor[3 * i + 1], nor[3 * i + 2]);
    out[i].geometry = glm::length(n) > 0.5f;
    out[i].world = glm::vec3(toWorld * glm::vec4(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2], 1));
  }
  return out;
}

float mean(const std::vector<float>& image, const std::vector<Texel>& texels,
           const std::function<bool(int)>& select, int* count = nullptr) {
  double sum = 0;
  int n = 0;
  for (int i = 0; i < static_cast<int>(texels.size()); ++i) {
    if (select(i)) {
      sum += image[i];
      ++n;
    }
  }
  if (count != nullptr) *count = n;
  return n > 0 ? static_cast<float>(sum / n) : -1.0f;
}

void savePng(const char* name, const std::vector<float>& image, int w, int h) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4, 255);
  for (std::size_t i = 0; i < image.size(); ++i) {
    unsigned char g = static_cast<unsigned char>(std::clamp(image[i], 0.0f, 1.0f) * 255.0f);
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = g;
  }
  gltest::writePng(testing::TempDir() + name, w, h, rgba);
}

TEST(SsaoTargets, SizesAndFormatsAtHalfResolution) {
  struct Case {
    int width, height, halfWidth, halfHeight;
  } cases[] = {{1280, 720, 640, 360}, {1281, 720, 640, 360}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    SsaoScene s(c.width, c.height);
    SsaoPass& p = *s.pass;
    EXPECT_TRUE(p.firstRun);
    EXPECT_EQ(p.blurVFramebuffer, 0u) << "the vertical-blur target waits for the first run";
    p.runSsao(glm::mat4(1.0f));
    EXPECT_FALSE(p.firstRun);
    ASSERT_NE(p.blurVFramebuffer, 0u);

    struct Texture {
      const char* name;
      unsigned int id;
      int width, height;
      GLint format, filter, wrap;
    } textures[] = {
        {"gPosition", p.gPosition, c.halfWidth, c.halfHeight, GL_RGB32F, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"gNormal", p.gNormal, c.halfWidth, c.halfHeight, GL_RGB32F, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"occlusion", p.occlusionTexture, c.halfWidth, c.halfHeight, GL_RED, GL_LINEAR, GL_REPEAT},
        {"blurH", p.blurHTexture, c.halfWidth, c.halfHeight, GL_RED, GL_LINEAR, GL_REPEAT},
        {"blurV", p.blurVTexture, c.halfWidth, c.halfHeight, GL_RED, GL_LINEAR, GL_REPEAT},
        {"noise", p.noiseTexture, 8, 8, GL_RGB32F, GL_NEAREST, GL_REPEAT},
    };
    for (const Texture& t : textures) {
      gltest::TextureState s = gltest::textureState(t.id);
      EXPECT_EQ(s.width, t.width) << t.name;
      EXPECT_EQ(s.height, t.height) << t.name;
      EXPECT_EQ(s.internalFormat, t.format) << t.name;
      EXPECT_EQ(s.minFilter, t.filter) << t.name;
      EXPECT_EQ(s.magFilter, t.filter) << t.name;
      EXPECT_EQ(s.wrapS, t.wrap) << t.name;
      EXPECT_EQ(s.wrapT, t.wrap) << t.name;
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // The G-buffer writes both attachments and has a depth buffer of the same size.
    glBindFramebuffer(GL_FRAMEBUFFER, p.gBuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint drawBuffer0 = 0, drawBuffer1 = 0, depthType = 0, depthName = 0;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer0);
    glGetIntegerv(GL_DRAW_BUFFER1, &drawBuffer1);
    EXPECT_EQ(drawBuffer0, GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(drawBuffer1, GL_COLOR_ATTACHMENT1);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthName);
    EXPECT_EQ(depthType, GL_RENDERBUFFER);
    GLint rbWidth = 0, rbHeight = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(depthName));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &rbWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &rbHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(rbWidth, c.halfWidth);
    EXPECT_EQ(rbHeight, c.halfHeight);
    for (unsigned int fb : {p.occlusionFramebuffer.name, p.blurHFramebuffer.name, p.blurVFramebuffer.name}) {
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
  }
}

TEST(SsaoUniforms, ConstructionUploadsAllSamplesAndSettings) {
  app = App{};
  app.settings.ssaoSampleSize = 8;
  app.settings.ssaoRadius = 1.5f;
  app.settings.ssaoBias = 0.025f;
  app.settings.ssaoStrength = 3.0f;
  Settings settings = app.settings;
  SsaoPass p;
  unsigned int ssao = p.ssaoProgram->programId;
  auto intOf = [](unsigned int program, const char* name) {
    GLint v = -99;
    glGetUniformiv(program, glGetUniformLocation(program, name), &v);
    return v;
  };
  auto floatsOf = [](unsigned int program, const std::string& name) {
    glm::vec3 v(-99.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name.c_str()), &v.x);
    return v;
  };
  struct IntCase {
    unsigned int program;
    const char* name;
    int value;
  } ints[] = {
      {ssao, "sampleKernelSize", 8},
      {ssao, "gPosition", 0},
      {ssao, "gNormal", 1},
      {ssao, "texNoise", 2},
      {p.blurHProgram->programId, "ssaoInput", 0},
      {p.blurHProgram->programId, "gPosition", 1},
      {p.blurHProgram->programId, "gNormal", 2},
      {p.blurVProgram->programId, "ssaoInput", 0},
      {p.blurVProgram->programId, "gPosition", 1},
      {p.blurVProgram->programId, "gNormal", 2},
  };
  for (const IntCase& c : ints) EXPECT_EQ(intOf(c.program, c.name), c.value) << c.name;
  EXPECT_FLOAT_EQ(floatsOf(ssao, "radius").x, settings.ssaoRadius);
  EXPECT_FLOAT_EQ(floatsOf(ssao, "bias").x, settings.ssaoBias);
  EXPECT_FLOAT_EQ(floatsOf(ssao, "strength").x, settings.ssaoStrength);
  // A sample count of 8 still uploads the whole kernel.
  ASSERT_EQ(p.kernel.size(), 64u);
  for (int i : {0, 7, 8, 31, 63}) {
    glm::vec3 uploaded = floatsOf(ssao, "samples[" + std::to_string(i) + "]");
    EXPECT_EQ(uploaded, p.kernel[i]) << "samples[" << i << "]";
  }
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  app = App{};
}

// The G-buffer holds view-space positions and normals of the camera it is given; where nothing
// was drawn it keeps the clear value, which the occlusion passes read as open sky.
TEST(SsaoGeometry, ViewSpaceOfTheActiveCamera) {
  SsaoScene s;
  s.scene.nodes.push_back(nodeWith(plane()));
  s.scene.freeCamera->position = glm::vec3(3, 5, 3);
  s.scene.freeCamera->pitch = glm::radians(-30.0f);  // the top row looks over the ground
  s.scene.freeCamera->updateView();
  for (bool debug : {false, true}) {
    app.flags.debugCamera = debug;
    SCOPED_TRACE(debug ? "debug camera" : "scene camera");
    s.render();
    CameraRef cam = activeCamera();
    std::vector<float> pos = readTexture(s.pass->gPosition, GL_RGB, 3);
    std::vector<float> nor = readTexture(s.pass->gNormal, GL_RGB, 3);
    // Centre texel: the ray through it meets the ground.
    int centre = (32 * 64 + 32) * 3;
    glm::vec3 p(pos[centre], pos[centre + 1], pos[centre + 2]);
    glm::vec3 world = glm::vec3(glm::inverse(cam.view()) * glm::vec4(p, 1.0f));
    EXPECT_NEAR(world.y, 0.0f, 1e-3f) << "stored position is not in this camera's view space";
    EXPECT_LT(p.z, 0.0f);
    glm::vec3 n(nor[centre], nor[centre + 1], nor[centre + 2]);
    glm::vec3 expected = glm::mat3(cam.view()) * glm::vec3(0, 1, 0);
    EXPECT_NEAR(glm::distance(n, expected), 0.0f, 1e-3f);
    // Top row looks over the horizon of the 20 x 20 ground: nothing there.
    int sky = (63 * 64 + 32) * 3;
    EXPECT_EQ(glm::vec3(nor[sky], nor[sky + 1], nor[sky + 2]), glm::vec3(0.0f));
    EXPECT_EQ(glm::vec3(pos[sky], pos[sky + 1], pos[sky + 2]), glm::vec3(0.0f));
  }
}

// What a viewer sees in the occlusion image: darkness where a box meets the ground, a clean open
// floor, no dark rim around an object that floats far in front of the ground, and a blur that
// smooths the noise.
TEST(SsaoOcclusion, ContactsDarkOpenFloorCleanNoHalo) {
  struct Case {
    const char* name;
    glm::vec3 lo, hi;  // the box
    float near;        // ground texels within this distance of the box footprint...
    float maxNear;     // ...have at most this mean (blurred) occlusion value
    float minNear;     // ...and at least this
  } cases[] = {
      {"box on the ground", {-1, 0, -1}, {1, 2, 1}, 0.3f, 0.85f, 0.0f},
      {"box floating near the camera", {-0.6f, 3.0f, 2.0f}, {0.6f, 3.6f, 3.0f}, 0.3f, 1.0f, 0.97f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SsaoScene s;
    s.scene.nodes.push_back(nodeWith(plane()));
    s.scene.nodes.push_back(nodeWith(box(c.lo, c.hi)));
    s.render();
    std::vector<Texel> texels = worldTexels(*s.pass, s.scene.camera->view);
    std::vector<float> raw = readTexture(s.pass->occlusionTexture, GL_RED, 1);
    std::vector<float> blurred = readTexture(s.pass->blurVTexture, GL_RED, 1);
    savePng((std::string("ssao_raw_") + c.name + ".png").c_str(), raw, 64, 64);
    savePng((std::string("ssao_blurred_") + c.name + ".png").c_str(), blurred, 64, 64);

    auto ground = [&](int i) { return texels[i].geometry && std::abs(texels[i].world.y) < 1e-3f; };
    // Distance on the ground to the box footprint.
    auto footprint = [&](int i) {
      glm::vec2 p(texels[i].world.x, texels[i].world.z);
      glm::vec2 d = glm::max(glm::max(glm::vec2(c.lo.x, c.lo.z) - p, p - glm::vec2(c.hi.x, c.hi.z)),
                             glm::vec2(0.0f));
      return glm::length(d);
    };
    // In the floating case the ground right next to the box's silhouette on screen is the place
    // a halo would show.
    auto besideSilhouette = [&](int i) {
      if (!ground(i)) return false;
      int x = i % 64, y = i / 64;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= 64 || yy >= 64) continue;
          const Texel& t = texels[yy * 64 + xx];
          if (t.geometry && t.world.y > 1e-3f) return true;
        }
      return false;
    };
    bool floating = c.lo.y > 0.0f;
    auto nearBox = [&](int i) {
      return floating ? besideSilhouette(i) : ground(i) && footprint(i) > 0.0f && footprint(i) < c.near;
    };
    auto open = [&](int i) { return ground(i) && footprint(i) > 5.0f && !besideSilhouette(i); };

    int nearCount = 0, openCount = 0;
    float nearValue = mean(blurred, texels, nearBox, &nearCount);
    float openValue = mean(blurred, texels, open, &openCount);
    ASSERT_GT(nearCount, 5);
    ASSERT_GT(openCount, 50);
    EXPECT_LE(nearValue, c.maxNear);
    EXPECT_GE(nearValue, c.minNear);
    EXPECT_GT(openValue, 0.97f) << "a flat open floor must not occlude itself";
    EXPECT_GT(mean(raw, texels, open), 0.97f);
    if (!floating) EXPECT_LT(nearValue, openValue - 0.15f);

    // Smoothness on the ground: the sum of differences between neighbouring ground texels.
    auto variation = [&](const std::vector<float>& image) {
      double sum = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x + 1 < 64; ++x) {
          int i = y * 64 + x;
          if (ground(i) && ground(i + 1)) sum += std::abs(image[i] - image[i + 1]);
          if (y + 1 < 64 && ground(i) && ground(i + 64)) sum += std::abs(image[i] - image[i + 64]);
        }
      return sum;
    };
    if (!floating) {
      EXPECT_LT(variation(blurred), 0.5 * variation(raw)) << "the blur does not smooth";
      EXPECT_GT(variation(raw), 0.0);
    }
  }
}

// The frame step: with the switch off no SSAO target is touched (every one keeps a marker
// value), with it on all of them are rewritten.
TEST(SsaoSwitch, OffLeavesEveryTargetAlone) {
  SsaoScene s;
  s.scene.nodes.push_back(nodeWith(plane()));
  s.scene.nodes.push_back(nodeWith(box({-1, 0, -1}, {1, 2, 1})));
  app.flags.ssao = true;
  stepAmbientOcclusion();  // the first run also makes the vertical-blur target
  SsaoPass& p = *s.pass;
  const float marker[] = {0.25f, 0.25f, 0.25f, 0.25f};
  auto mark = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, p.gBuffer);
    glClearBufferfv(GL_COLOR, 0, marker);
    glClearBufferfv(GL_COLOR, 1, marker);
    for (unsigned int fb : {p.occlusionFramebuffer.name, p.blurHFramebuffer.name, p.blurVFramebuffer.name}) {
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      glClearBufferfv(GL_COLOR, 0, marker);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();  // llvmpipe now and then lets a queued clear of the G-buffer land late
  };
  // Texels of each target that still hold the marker.
  auto marked = [&](unsigned int texture, GLenum format, int channels) {
    std::vector<float> data = readTexture(texture, format, channels);
    int n = 0;
    for (float v : data) n += std::abs(v - 0.25f) < 0.005f ? 1 : 0;  // 8-bit red targets
    return n / channels;
  };
  struct Target {
    const char* name;
    unsigned int texture;
    GLenum format;
    int channels;
  } targets[] = {{"gPosition", p.gPosition, GL_RGB, 3},
                 {"gNormal", p.gNormal, GL_RGB, 3},
                 {"occlusion", p.occlusionTexture, GL_RED, 1},
                 {"blurH", p.blurHTexture, GL_RED, 1},
                 {"blurV", p.blurVTexture, GL_RED, 1}};
  for (bool on : {false, true}) {
    mark();
    app.flags.ssao = on;
    stepAmbientOcclusion();
    for (const Target& t : targets) {
      int kept = marked(t.texture, t.format, t.channels);
      if (on) {
        EXPECT_LT(kept, 64 * 64 / 2) << t.name << " not rendered with the switch on";
      } else {
        EXPECT_EQ(kept, 64 * 64) << t.name << " touched with the switch off";
      }
    }
  }
}

// What F5 shows in the lit picture: with the switch on, the ground where the box stands gets
// visibly darker than with it off, while the open ground keeps its brightness.
TEST(SsaoLit, SwitchDarkensContactsInTheLitPicture) {
  SsaoScene s;
  const int size = 128;
  app.settings.shadowMapSize = 256;
  s.scene.nodes.push_back(nodeWith(plane()));
  s.scene.nodes.push_back(nodeWith(box({-1, 0, -1}, {1, 2, 1})));
  auto lamp = std::make_shared<MPointLight>();
  lamp->color = glm::vec3(1.0f);
  lamp->intensity = 60000.0f;
  lamp->position = glm::vec3(0, 6, 5);  // in front: the contact line is lit, not in shadow
  s.scene.lights.push_back(lamp);
  s.scene.pbrShader = std::make_unique<Shader>("assets/shader/texture.vert",
                                               "assets/shader/texture_pbr.frag");
  s.scene.pointShadow.program = std::make_unique<Shader>(
      "assets/shader/pointShadow.vert", "assets/shader/pointShadow.frag", "assets/shader/pointShadow.geom");
  s.scene.pointShadow.createShadowMaps(s.scene.lights);
  gltest::Target target = gltest::makeTarget(size, size);

  auto brightnessAt = [&](glm::vec3 world) {
    glm::vec4 c = s.scene.camera->projection * s.scene.camera->view * glm::vec4(world, 1.0f);
    glm::ivec2 px((glm::vec2(c) / c.w * 0.5f + 0.5f) * float(size));
    glm::ivec4 rgb = gltest::readPixel(px.x, px.y);
    return rgb.r + rgb.g + rgb.b;
  };
  struct Shot {
    int contact, open;
  } shots[2];
  for (bool on : {false, true}) {
    app.flags.ssao = on;
    app.demoTime = 0.0f;
    renderShadowMaps(s.scene);
    stepAmbientOcclusion();
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, size, size);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLitScene();
    shots[on] = {brightnessAt({0.0f, 0.0f, 1.12f}), brightnessAt({-3.5f, 0.0f, 2.5f})};
    gltest::writePng(testing::TempDir() + (on ? "ssao_lit_on.png" : "ssao_lit_off.png"), size, size,
                     gltest::readPixels(size, size));
  }
  ASSERT_GT(shots[0].contact, 60) << "the contact line should be lit";
  EXPECT_LT(shots[1].contact, shots[0].contact - 15) << "occlusion does not show in the picture";
  EXPECT_NEAR(shots[1].open, shots[0].open, 3) << "open ground changed with the switch";
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The settings reach the shader unchecked: a long kernel still darkens the contact (four samples
// per pixel), and a count or radius of zero switches the occlusion off without garbage.
TEST(SsaoOcclusion, SettingsAtTheirEdges) {
  struct Case {
    const char* name;
    int sampleSize;
    float radius;
    bool darkens;
  } cases[] = {{"64 samples", 64, 2.0f, true},
               {"5 samples", 5, 2.0f, true},
               {"no samples", 0, 2.0f, false},
               {"negative samples", -3, 2.0f, false},
               {"zero radius", 16, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.ssaoSampleSize = c.sampleSize;
    settings.ssaoRadius = c.radius;
    SsaoScene s(128, 128, settings);
    s.scene.nodes.push_back(nodeWith(plane()));
    s.scene.nodes.push_back(nodeWith(box({-1, 0, -1}, {1, 2, 1})));
    s.render();
    std::vector<float> blurred = readTexture(s.pass->blurVTexture, GL_RED, 1);
    float lowest = 1.0f;
    bool finite = true;
    for (float v : blurred) {
      lowest = std::min(lowest, v);
      finite = finite && std::isfinite(v);
    }
    EXPECT_TRUE(finite);
    if (c.darkens) {
      EXPECT_LT(lowest, 0.7f);
    } else {
      EXPECT_EQ(lowest, 1.0f);
    }
  }
}

}  // namespace
