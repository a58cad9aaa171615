#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "gl/box_meshes.h"
#include "gl_context.h"
#include "render/lit_pass.h"
#include "render/point_shadow_pass.h"
#include "render/post_pass.h"
#include "render/shadow_faces.h"
#include "scene/scene.h"

namespace {

std::string shaderPath(const char* name) { return std::string(VORBEL_SOURCE_DIR) + "/assets/shader/" + name; }

using boxmesh::box;
using boxmesh::ground;

SceneNode nodeWith(Mesh mesh, bool refractive = false) {
  SceneNode n;
  n.mesh = std::make_shared<Mesh>(std::move(mesh));
  n.refractive = refractive;
  return n;
}

std::shared_ptr<MPointLight> light(glm::vec3 position, float intensity) {
  auto l = std::make_shared<MPointLight>();
  l->color = glm::vec3(1.0f);
  l->intensity = intensity;
  l->position = position;
  return l;
}

// A hand-built scene with the real programs, a 64 x 64 target and small shadow maps. The lit
// pass writes linear light; `render` finishes it as the frame does (tone curve and sRGB, no
// bloom) into the 8-bit target, so the cases look at what a viewer sees.
struct LitFixture : testing::Test {
  Scene scene;
  gltest::Target target;
  gltest::Target linear;
  std::unique_ptr<PostPass> post;
  static constexpr int size = 64;

  void SetUp() override {
    app = App{};
    app.settings.shadowMapSize = 256;
    scene.pbrShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                               shaderPath("texture_pbr.frag").c_str());
    scene.pointShadow.program = std::make_unique<Shader>(shaderPath("pointShadow.vert").c_str(),
                                                         shaderPath("pointShadow.frag").c_str(),
                                                         shaderPath("pointShadow.geom").c_str());
    scene.camera = std::make_shared<MCamera>();
    app.scene = &scene;
    app.flags.ssao = false;
    linear = gltest::makeTarget(size, size, GL_RGBA16F);
    post = std::make_unique<PostPass>(size, size);
    target = gltest::makeTarget(size, size);
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 0);
    app.scene = nullptr;
  }

  void look(glm::vec3 eye, glm::vec3 center, glm::vec3 up, float fovDegrees = 90.0f) {
    scene.camera->view = glm::lookAt(eye, center, up);
    scene.camera->projection = glm::perspective(glm::radians(fovDegrees), 1.0f, 0.1f, 100.0f);
    scene.camera->position = eye;
  }

  // Shadow maps of every light (first frame), then the lit pass into the target.
  void render() {
    app.demoTime = 0.0f;
    renderShadowMaps(scene);
    glBindFramebuffer(GL_FRAMEBUFFER, linear.framebuffer);
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLitScene();
    post->resolve(linear.framebuffer);
    post->toneMap(target.framebuffer, 1.0f, false, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  }

  glm::ivec2 pixelOf(glm::vec3 p) const {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(p, 1.0f);
    glm::vec2 ndc = glm::vec2(c) / c.w;
    return glm::ivec2((ndc * 0.5f + 0.5f) * float(size));
  }
  int brightness(glm::vec3 p) const {
    glm::ivec2 px = pixelOf(p);
    glm::ivec4 c = gltest::readPixel(px.x, px.y);
    return c.r + c.g + c.b;
  }
  void save(const std::string& name) {
    gltest::writePng(testing::TempDir() + name, size, size, gltest::readPixels(size, size));
  }
};

// Ground 20 x 20 at y = 0, a unit box on it at the origin, one light low on one side; seen from
// straight above.
struct GroundAndBox : LitFixture {
  void SetUp() override {
    LitFixture::SetUp();
    scene.nodes.push_back(nodeWith(ground(10.0f)));
    scene.nodes.push_back(nodeWith(box(glm::vec3(0, 0.5f, 0), glm::vec3(0.5f))));
    scene.lights.push_back(light(glm::vec3(-4, 2, 0), 40000.0f));
    scene.pointShadow.createShadowMaps(scene.lights);
    look(glm::vec3(0, 14, 0), glm::vec3(0), glm::vec3(0, 0, -1), 80.0f);
  }
};

TEST_F(GroundAndBox, BrighterNearTheLight) {
  render();
  int near = brightness({-4, 0, 3}), far = brightness({-4, 0, -9}), farther = brightness({8, 0, -8});
  EXPECT_GT(near, far + 30);
  EXPECT_GT(far, farther);
  EXPECT_GT(farther, 0);  // ambient and far light still show the ground
}

TEST_F(GroundAndBox, ShadowFallsBehindTheBoxAndMovesWithTheLight) {
  struct Case {
    glm::vec3 lightPos;
    glm::vec3 shadowed, lit;  // same distance to the light, one behind the box
  } cases[] = {{{-4, 2, 0}, {2.5f, 0, 0}, {-4, 0, 6.5f}},
               {{4, 2, 0}, {-2.5f, 0, 0}, {4, 0, 6.5f}},
               {{0, 2, 4}, {0, 0, -2.5f}, {6.5f, 0, 4}}};
  for (const Case& c : cases) {
    scene.lights[0]->position = c.lightPos;
    render();
    int shadowed = brightness(c.shadowed), lit = brightness(c.lit);
    EXPECT_LT(shadowed * 3, lit) << "light at x " << c.lightPos.x << " z " << c.lightPos.z;
    // The spot that is shadowed for one light is lit for the light on the other side.
    glm::vec3 other = -c.shadowed;
    EXPECT_GT(brightness(other), shadowed + 60);
    if (HasFailure()) save("lit_shadow_moves.png");
  }
}

TEST_F(GroundAndBox, ShadowModeNoneRemovesTheShadow) {
  app.flags.shadowMode = 2;
  render();
  int withBox = brightness({2.5f, 0, 0});
  // The same spot with the box gone and shadows on.
  scene.nodes.pop_back();
  app.flags.shadowMode = 0;
  render();
  EXPECT_NEAR(withBox, brightness({2.5f, 0, 0}), 6);
}

TEST_F(GroundAndBox, HardAndSoftDifferOnlyNearTheEdge) {
  app.flags.shadowMode = 1;
  render();
  std::vector<unsigned char> hard = gltest::readPixels(size, size);
  app.flags.shadowMode = 0;
  render();
  std::vector<unsigned char> soft = gltest::readPixels(size, size);
  // A pixel is near the edge when a hard-shadow pixel within 3 pixels is much darker or brighter.
  auto at = [&](const std::vector<unsigned char>& img, int x, int y) {
    const unsigned char* p = &img[static_cast<std::size_t>((y * size + x) * 4)];
    return p[0] + p[1] + p[2];
  };
  // Near the edge the soft shadow blends the hard one's dark and lit values: it never
  // overshoots either (pooling the taps of neighbouring pixels must stay an average).
  int edgeDifferences = 0, maxAwayFromEdge = 0, overshoots = 0;
  for (int y = 3; y < size - 3; ++y) {
    for (int x = 3; x < size - 3; ++x) {
      bool nearEdge = false;
      int darkest = 765, brightest = 0;
      for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
          nearEdge = nearEdge || std::abs(at(hard, x + dx, y + dy) - at(hard, x, y)) > 60;
          darkest = std::min(darkest, at(hard, x + dx, y + dy));
          brightest = std::max(brightest, at(hard, x + dx, y + dy));
        }
      }
      int d = std::abs(at(hard, x, y) - at(soft, x, y));
      if (nearEdge && d > 20) ++edgeDifferences;
      if (nearEdge && (at(soft, x, y) < darkest - 9 || at(soft, x, y) > brightest + 9)) ++overshoots;
      if (!nearEdge) maxAwayFromEdge = std::max(maxAwayFromEdge, d);
    }
  }
  EXPECT_GT(edgeDifferences, 4);
  EXPECT_LE(maxAwayFromEdge, 9);
  EXPECT_EQ(overshoots, 0);
  if (HasFailure()) {
    gltest::writePng(testing::TempDir() + "lit_hard.png", size, size, hard);
    gltest::writePng(testing::TempDir() + "lit_soft.png", size, size, soft);
  }
}

// Shadow depth is stored in 16 bits of distance / far. Far from the light, where one step of the
// stored depth is longest, a box standing on the ground still casts its shadow right from its foot
// (no peter-panning), and the open ground shows no speckles of self-shadowing (acne).
TEST_F(LitFixture, ShadowDepthHoldsFarFromTheLight) {
  app.flags.shadowMode = 1;
  app.settings.shadowMapSize = 2048;
  scene.nodes.push_back(nodeWith(ground(10.0f)));
  scene.nodes.push_back(nodeWith(box(glm::vec3(0, 1, 0), glm::vec3(1))));
  scene.lights.push_back(light(glm::vec3(60, 100, 0), 6.0e6f));  // 117 units from the box
  scene.pointShadow.createShadowMaps(scene.lights);
  // From the shadow's side, low enough to see the box's foot.
  look(glm::vec3(-7, 6, 0), glm::vec3(-1.5f, 0, 0), glm::vec3(0, 1, 0), 70.0f);
  render();
  struct Probe {
    glm::vec3 at;
    bool shadowed;
  } probes[] = {{{-1.1f, 0, 0}, true},  // 0.1 from the foot
                {{-1.9f, 0, 0}, true},  // the shadow ends at x = -2.24, softened over a texel
                {{-2.6f, 0, 0}, false},
                {{-1.5f, 0, 2.5f}, false}};
  int open = brightness(glm::vec3(-1.5f, 0, 2.5f));
  for (const Probe& p : probes) {
    int b = brightness(p.at);
    if (p.shadowed) EXPECT_LT(b * 3, open) << p.at.x << ", " << p.at.z;
    else EXPECT_GT(b * 10, open * 8) << p.at.x << ", " << p.at.z;
  }
  std::vector<unsigned char> image = gltest::readPixels(size, size);
  auto at = [&](int x, int y) {
    const unsigned char* p = &image[static_cast<std::size_t>(4 * (y * size + x))];
    return p[0] + p[1] + p[2];
  };
  // Open ground beside the shadow, x from -5 to -2.5 and z from 1.5 to 4.
  glm::ivec2 a = pixelOf(glm::vec3(-5, 0, 1.5f)), b = pixelOf(glm::vec3(-2.5f, 0, 4));
  int speckles = 0, looked = 0;
  for (int y = std::max(1, std::min(a.y, b.y)); y <= std::min(size - 2, std::max(a.y, b.y)); ++y)
    for (int x = std::max(1, std::min(a.x, b.x)); x <= std::min(size - 2, std::max(a.x, b.x)); ++x) {
      ++looked;
      if (at(x, y) * 10 < 8 * std::max({at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)}))
        ++speckles;
    }
  EXPECT_GT(looked, 20);
  EXPECT_EQ(speckles, 0);
  if (HasFailure()) save("shadow_far.png");
}

// A large model: ground 300 units across with a block 40 high in its middle, and a point light
// 290 units from the block and up to 420 from the ground's far corners. Shadows on: the open
// ground, near and far, is as bright as with shadows off, and the block's shadow falls 10 to 40
// units behind it. Without a box of the scene the shadows would end 200 units from the light.
TEST_F(LitFixture, FarLightOverALargeModelLightsAndShadowsIt) {
  app.settings.shadowMapSize = 512;
  scene.nodes.push_back(nodeWith(ground(150.0f)));
  scene.nodes.push_back(nodeWith(box(glm::vec3(0, 20, 0), glm::vec3(10, 20, 10))));
  scene.boundsMin = glm::vec3(-150, 0, -150);
  scene.boundsMax = glm::vec3(150, 40, 150);
  scene.lights.push_back(light(glm::vec3(-150, 250, 0), 1.5e8f));
  scene.pointShadow.createShadowMaps(scene.lights);
  scene.camera->view = glm::lookAt(glm::vec3(0, 420, 0), glm::vec3(0), glm::vec3(0, 0, -1));
  scene.camera->projection = glm::perspective(glm::radians(60.0f), 1.0f, 1.0f, 1000.0f);
  scene.camera->position = glm::vec3(0, 420, 0);
  struct Probe {
    glm::vec3 at;
    bool shadowed;
  } probes[] = {{{25, 0, 0}, true},      {{-60, 0, 60}, false},  {{100, 0, -100}, false},
                {{120, 0, 120}, false},  {{130, 0, 0}, false},   {{-120, 0, -130}, false}};
  std::vector<int> off, on;
  for (int mode : {2, 1}) {
    app.flags.shadowMode = mode;
    render();
    for (const Probe& p : probes) (mode == 2 ? off : on).push_back(brightness(p.at));
    if (HasFailure()) save("far_light_" + std::to_string(mode) + ".png");
  }
  for (std::size_t k = 0; k < std::size(probes); ++k) {
    const Probe& p = probes[k];
    std::string where = std::to_string(p.at.x) + ", " + std::to_string(p.at.z);
    EXPECT_GT(off[k], 60) << where;
    if (p.shadowed) EXPECT_LT(on[k] * 3, off[k]) << where;
    else EXPECT_NEAR(on[k], off[k], 6) << where;
  }
}

// A lamp: a shade of one thin double-sided layer (an open cylinder of radius 1 from y = 0 to 1,
// normals outwards) with a point light inside it, drawn as authored and through a node that
// mirrors it (scale -1 on x, as exporters write mirrored copies). Either way the outside of the
// shade faces away from the light and stays dark, while the inside of its far wall, seen through
// the open top, is brightly lit.
TEST_F(LitFixture, LampShadeIsDarkOutsideAndLitInsideMirroredOrNot) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  const int segments = 48;
  for (int i = 0; i <= segments; ++i) {
    float a = 2.0f * 3.14159265f * float(i) / segments;
    glm::vec3 n(std::sin(a), 0.0f, std::cos(a));
    v.push_back({n, n, {0, 0}});
    v.push_back({n + glm::vec3(0, 1, 0), n, {0, 1}});
  }
  for (unsigned int i = 0; i < segments; ++i) {
    unsigned int a = 2 * i;  // counter-clockwise seen from outside
    for (unsigned int k : {a, a + 2, a + 1, a + 1, a + 2, a + 3}) idx.push_back(k);
  }
  app.flags.shadowMode = 1;
  scene.lights.push_back(light(glm::vec3(0, 0.5f, 0), 3000.0f));
  scene.pointShadow.createShadowMaps(scene.lights);
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "as authored");
    scene.nodes.clear();
    Mesh shade = boxmesh::greyMesh(v, idx);
    shade.primitives[0].material.doubleSided = true;
    if (mirrored) shade.modelMatrix = glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1));
    scene.nodes.push_back(nodeWith(std::move(shade)));
    look(glm::vec3(0, 0.5f, 4), glm::vec3(0, 0.5f, 0), glm::vec3(0, 1, 0), 50.0f);
    render();
    int outside = brightness(glm::vec3(0.3f, 0.5f, 0.95f));
    look(glm::vec3(0, 3, 1.5f), glm::vec3(0, 0.6f, -0.9f), glm::vec3(0, 1, 0), 50.0f);
    render();
    int inside = brightness(glm::vec3(0.0f, 0.6f, -1.0f));
    EXPECT_LT(outside, 150);  // the flat ambient light alone: about 90
    EXPECT_GT(inside, 300);
    if (HasFailure()) save(std::string("lamp_") + (mirrored ? "mirrored" : "plain") + ".png");
  }
}

// A light in the middle of a closed room; six small boxes, one in front of each cube face and each
// off-centre in its own way, cast shadows on the walls. The boxes are refractive, so they cast
// shadows but the lit pass does not draw them. Seen from the light, each wall shows its box's
// shadow where the box's centre projects, and no shadow at the opposite offset. A swapped face or
// a wrong up vector moves the shadows.
TEST_F(LitFixture, LightInsideARoomShadowsEveryFaceCorrectly) {
  app.flags.shadowMode = 1;
  scene.nodes.push_back(nodeWith(box(glm::vec3(0), glm::vec3(9.0f), true)));
  glm::vec3 boxes[6] = {{3, 1.0f, 0.5f},  {-3, -0.5f, 1.0f}, {0.7f, 3, -1.0f},
                        {-1.0f, -3, 0.6f}, {0.4f, -0.9f, 3},  {-0.8f, 0.5f, -3}};
  for (glm::vec3 b : boxes) scene.nodes.push_back(nodeWith(box(b, glm::vec3(0.35f)), true));
  scene.lights.push_back(light(glm::vec3(0), 60000.0f));
  scene.pointShadow.createShadowMaps(scene.lights);
  struct View {
    glm::vec3 dir, up;
  } views[6] = {{{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}},
                {{0, -1, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
  for (int i = 0; i < 6; ++i) {
    look(glm::vec3(0), views[i].dir, views[i].up);
    render();
    glm::vec3 b = boxes[i];
    glm::vec3 axis = views[i].dir;
    glm::vec3 offset = b - axis * glm::dot(b, axis);
    glm::vec3 opposite = axis * glm::dot(b, axis) - offset;
    int shadowed = brightness(b), lit = brightness(opposite);
    EXPECT_LT(shadowed * 3, lit) << "wall " << i;
    if (HasFailure()) save("lit_room_wall_" + std::to_string(i) + ".png");
  }
}

// Which lights the per-frame pass re-renders. Each cube map is first cleared to a marker depth of
// 0.5; a rendered map is cleared again to 1 and holds no geometry in the probed direction.
TEST_F(LitFixture, ShadowScheduleRendersTheDueLights) {
  for (int i = 0; i < 4; ++i) scene.lights.push_back(light(glm::vec3(float(i) * 50.0f, 0, 0), 1.0f));
  scene.nodes.push_back(nodeWith(ground(1.0f)));
  scene.pointShadow.createShadowMaps(scene.lights);
  auto renderedLights = [&]() {
    for (auto& l : scene.lights) {
      glBindFramebuffer(GL_FRAMEBUFFER, l->shadowFramebuffer);
      glClearDepth(0.5);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    glClearDepth(1.0);
    renderShadowMaps(scene);
    std::string rendered;
    // All lights' cubes lie in one array: light i's +y face is layer 6 i + 2.
    const std::size_t faceTexels = 256 * 256;
    std::vector<float> layers(faceTexels * 6 * scene.lights.size());
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, scene.pointShadow.cubeArray);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_DEPTH_COMPONENT, GL_FLOAT, layers.data());
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
      EXPECT_EQ(scene.lights[i]->shadowLayer, static_cast<int>(i));
      float depth = layers[(6 * i + 2) * faceTexels];
      rendered += depth > 0.75f ? char('0' + i) : '.';
    }
    return rendered;
  };
  struct Frame {
    const char* what;
    float demoTime;
    int shadowMode;
    const char* rendered;
  } frames[] = {{"frame 1", 0.0f, 0, "0123"},
                {"frame 2", 0.016f, 0, "..23"},
                {"after a restart (time already stepped)", 0.02f, 0, "..23"},
                {"shadows off", 0.5f, 2, "...."},
                {"shadows back on", 0.6f, 0, "..23"},
                {"hard shadows, first frame", 0.0f, 1, "0123"}};
  for (const Frame& f : frames) {
    app.demoTime = f.demoTime;
    app.flags.shadowMode = f.shadowMode;
    EXPECT_EQ(renderedLights(), f.rendered) << f.what;
  }
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 256);
}

// Uniform values the passes leave in their programs, read back with glGetUniform*.
struct LitUniforms : LitFixture {
  void SetUp() override {
    LitFixture::SetUp();
    scene.nodes.push_back(nodeWith(ground(2.0f)));
    scene.camera->updateFromView(glm::lookAt(glm::vec3(0, 20, 5), glm::vec3(0), glm::vec3(0, 1, 0)));
    scene.camera->projection = glm::perspective(1.0f, 1.0f, 0.1f, 100.0f);
    // Nothing bound on units 1..25 to start with.
    for (GLenum unit = 1; unit <= 25; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  void addPool() {
    scene.pool = std::make_unique<PoolMesh>();
    static_cast<Mesh&>(*scene.pool) = ground(1.0f);
    scene.pool->program = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                                   shaderPath("pool.frag").c_str());
  }
  static int intOf(unsigned int program, const std::string& name) {
    GLint v = -99;
    glGetUniformiv(program, glGetUniformLocation(program, name.c_str()), &v);
    return v;
  }
  static glm::vec3 vec3Of(unsigned int program, const std::string& name) {
    glm::vec3 v(-99.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name.c_str()), &v.x);
    return v;
  }
  static unsigned int boundOn(int unit, GLenum binding) {
    GLint name = 0;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glGetIntegerv(binding, &name);
    glActiveTexture(GL_TEXTURE0);
    return static_cast<unsigned int>(name);
  }
};

TEST_F(LitUniforms, LightBlockAndShadowArrayUnit) {
  struct Case {
    int lights;
    int shadowMode;
    int sent;
    bool warned;
  } cases[] = {{3, 1, 3, false}, {3, 2, 3, false}, {30, 0, 24, true}, {0, 0, 0, false}};
  for (const Case& c : cases) {
    SetUp();
    app.flags.shadowMode = c.shadowMode;
    app.settings.shadowBias = 0.125f;
    app.settings.shadowSamples = 9;
    for (int i = 0; i < c.lights; ++i) {
      scene.lights.push_back(light(glm::vec3(float(i), 2.0f * float(i), 1.0f), 0.5f * float(i)));
      scene.lights.back()->color = glm::vec3(1.0f, 0.5f, 0.25f);
    }
    std::string output;
    {
      gltest::CoutCapture capture;
      scene.pointShadow.createShadowMaps(scene.lights);
      output = capture.text();
    }
    EXPECT_EQ(output.rfind("WARNING: ", 0) == 0, c.warned) << output;
    EXPECT_LE(std::count(output.begin(), output.end(), '\n'), 1);
    render();
    std::string what = std::to_string(c.lights) + " lights, mode " + std::to_string(c.shadowMode);
    unsigned int p = scene.pbrShader->programId;
    EXPECT_EQ(intOf(p, "numberOfLights"), c.sent) << what;
    EXPECT_EQ(intOf(p, "sh_samples"), 9) << what;
    EXPECT_EQ(intOf(p, "shadowMode"), c.shadowMode) << what;
    GLfloat bias = 0;
    glGetUniformfv(p, glGetUniformLocation(p, "sh_bias"), &bias);
    EXPECT_EQ(bias, 0.125f) << what;
    for (int i = 0; i < c.sent; ++i) {
      std::string index = std::to_string(i);
      EXPECT_EQ(vec3Of(p, "pointLights[" + index + "].color"),
                glm::vec3(1.0f, 0.5f, 0.25f) * (0.5f * float(i))) << what << " light " << i;
      EXPECT_EQ(vec3Of(p, "pointLights[" + index + "].position"),
                glm::vec3(float(i), 2.0f * float(i), 1.0f)) << what << " light " << i;
      EXPECT_EQ(scene.lights[static_cast<std::size_t>(i)]->shadowLayer, i) << what;
    }
    // One cube-map array for all lights, on unit 1 while shadows are on (with shadows off the
    // unit keeps whatever it held).
    if (c.sent > 0 && c.shadowMode != 2) {
      EXPECT_EQ(intOf(p, "depthMaps"), 1) << what;
      EXPECT_EQ(boundOn(1, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY), scene.pointShadow.cubeArray) << what;
    }
    // The 25th light and later get no cube.
    if (c.lights > 24) EXPECT_EQ(scene.lights[24]->shadowLayer, -1);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0) << what;
    scene.lights.clear();
  }
}

TEST_F(LitUniforms, MirroredCameraWorldHeights) {
  addPool();
  struct Case {
    float cameraY;
    bool mirrored;
    float expectedY;
  } cases[] = {{20, true, 6}, {-20, true, -6}, {13, true, 13}, {20, false, 20}, {-20, false, -20}};
  for (const Case& c : cases) {
    scene.camera->updateFromView(
        glm::lookAt(glm::vec3(1, c.cameraY, 5), glm::vec3(0, 13, 0), glm::vec3(0, 1, 0)));
    drawSceneForWater(c.mirrored);
    drawPool(c.mirrored, false);
    glm::mat4 expectedVp = c.mirrored ? scene.camera->mirroredViewProjection(-13.0f)
                                      : scene.camera->projection * scene.camera->view;
    for (unsigned int p : {scene.pbrShader->programId, scene.pool->program->programId}) {
      glm::vec3 world = vec3Of(p, "camera_world");
      EXPECT_NEAR(world.x, 1.0f, 1e-4f);
      EXPECT_NEAR(world.y, c.expectedY, 1e-4f) << c.cameraY << " mirrored " << c.mirrored;
      EXPECT_NEAR(world.z, 5.0f, 1e-4f);
      glm::mat4 vp(0.0f);
      glGetUniformfv(p, glGetUniformLocation(p, "viewProjMatrix"), &vp[0][0]);
      EXPECT_EQ(vp, expectedVp) << c.cameraY << " mirrored " << c.mirrored;
    }
  }
}

// "aoOn" and the occlusion map on unit 25 after each operation. A marker texture sits on unit 25
// beforehand to show whether the operation touched the unit.
TEST_F(LitUniforms, AmbientOcclusionRules) {
  addPool();
  app.settings.windowWidth = 64;
  app.settings.windowHeight = 64;
  auto ssao = std::make_unique<SsaoPass>();
  unsigned int occlusion = 0, marker = 0;
  glGenTextures(1, &occlusion);
  glGenTextures(1, &marker);
  ssao->blurVTexture.reset(occlusion);
  enum Op { Lit, Water, Pool };
  struct Case {
    const char* what;
    Op op;
    bool ssaoOn, passPresent;
    int aoOn;
    bool occlusionBound;
    int samples = 16;
    float radius = 2.0f;
  } cases[] = {{"lit pass, occlusion on", Lit, true, true, 1, true},
               {"lit pass, occlusion off", Lit, false, true, 0, false},
               {"lit pass, no occlusion pass", Lit, true, false, 0, false},
               {"lit pass, no occlusion samples", Lit, true, true, 0, false, 0},
               {"lit pass, no occlusion radius", Lit, true, true, 0, false, 16, 0.0f},
               {"water view", Water, true, true, 0, false},
               {"pool", Pool, true, true, 0, false}};
  for (const Case& c : cases) {
    app.flags.ssao = c.ssaoOn;
    app.settings.ssaoSampleSize = c.samples;
    app.settings.ssaoRadius = c.radius;
    scene.ssaoPass = c.passPresent ? std::move(ssao) : nullptr;
    glActiveTexture(GL_TEXTURE25);
    glBindTexture(GL_TEXTURE_2D, marker);
    glActiveTexture(GL_TEXTURE0);
    unsigned int p = c.op == Pool ? scene.pool->program->programId : scene.pbrShader->programId;
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "aoOn"), 7);
    glUseProgram(0);
    if (c.op == Lit) render();
    if (c.op == Water) drawSceneForWater(false);
    app.demoTime = 12.5f;
    if (c.op == Pool) drawPool(false, true);
    app.demoTime = 0.0f;
    if (c.op == Pool)  // the basin takes no screen-space occlusion at all
      EXPECT_EQ(glGetUniformLocation(p, "aoOn"), -1) << c.what;
    else
      EXPECT_EQ(intOf(p, "aoOn"), c.aoOn) << c.what;
    EXPECT_EQ(boundOn(25, GL_TEXTURE_BINDING_2D), c.occlusionBound ? occlusion : marker) << c.what;
    if (c.occlusionBound) EXPECT_EQ(intOf(p, "ssaoMap"), 25) << c.what;
    if (c.op == Pool) {
      EXPECT_EQ(intOf(p, "fogOn"), 1);
      GLfloat time = -1;
      glGetUniformfv(p, glGetUniformLocation(p, "u_time"), &time);
      EXPECT_EQ(time, 12.5f);  // the caustics follow the demo time
    }
    if (scene.ssaoPass) ssao = std::move(scene.ssaoPass);
  }
}

TEST_F(LitUniforms, SceneWithoutPoolDrawsOnlyTheScene) {
  render();
  EXPECT_GT(gltest::readPixel(size / 2, size / 2).r, 0);
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  drawPool(true, false);  // no pool: nothing to draw, no error
}

}  // namespace
