// EXT_mesh_gpu_instancing through the real passes: a file with a cube copied 3 x 3 on a node that
// is itself moved, turned and scaled shows every copy in the lit pass, and every copy casts its
// shadow into a point light's cube map and a sun's map (the occlusion pass: instancing_occlusion_gl_test).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl_context.h"
#include "instancing_fixtures.h"
#include "render/lit_pass.h"
#include "render/point_shadow_pass.h"
#include "render/projected_shadow_pass.h"
#include "scene/scene.h"

namespace {

using fixture::json;

std::string shaderPath(const char* name) { return std::string(VORBEL_SOURCE_DIR) + "/assets/shader/" + name; }

// The node "Grid": lifted 6 m, turned 90 degrees about y and scaled by 0.75, so that a copy at
// (x, 0, z) in the node lands at (1 + 0.75 z, 6, -0.75 x).
const glm::vec3 kGridTranslation(1, 6, 0);
const glm::quat kGridRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
const float kGridScale = 0.75f;

glm::mat4 gridWorld() {
  return glm::translate(glm::mat4(1.0f), kGridTranslation) * glm::mat4_cast(kGridRotation) *
         glm::scale(glm::mat4(1.0f), glm::vec3(kGridScale));
}

// Copies 2 m apart along the node's x and 3 m along its z (so a copy order mixed up with the
// node's turn would put them elsewhere).
std::vector<glm::vec3> gridCopies() {
  std::vector<glm::vec3> t;
  for (float x : {-2.0f, 0.0f, 2.0f})
    for (float z : {-3.0f, 0.0f, 3.0f}) t.push_back({x, 0, z});
  return t;
}

// White ground 30 x 30 at y = 0 and the grid of glowing red unit cubes. No lights or camera: the
// cases set their own.
std::string writeGridFile() {
  fixture::Gltf g;
  int white = g.add("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}},
                                                            {"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}}});
  int red = g.add("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0, 0, 0, 1}}, {"metallicFactor", 0.0}}},
                                {"emissiveFactor", {1, 0, 0}}});
  int ground = fixture::quadMesh(g, {{glm::vec3(0), glm::vec3(0, 0, 15), glm::vec3(15, 0, 0)}}, "Ground", white);
  int cube = fixture::cubeMesh(g, 0.5f, "Cube", red);
  g.node({{"name", "Ground"}, {"mesh", ground}});
  json grid = {{"name", "Grid"}, {"mesh", cube},
               {"translation", {kGridTranslation.x, kGridTranslation.y, kGridTranslation.z}},
               {"rotation", {kGridRotation.x, kGridRotation.y, kGridRotation.z, kGridRotation.w}},
               {"scale", {kGridScale, kGridScale, kGridScale}}};
  grid["extensions"] = fixture::instancingExtension(g, {gridCopies(), {}, {}});
  g.node(grid);
  return g.write("instanced_grid.gltf");
}

std::shared_ptr<MPointLight> makeLight(LightType type, glm::vec3 position, glm::vec3 direction,
                                       float intensity) {
  auto l = std::make_shared<MPointLight>();
  l->type = type;
  l->color = glm::vec3(1.0f);
  l->position = position;
  l->direction = glm::normalize(direction);
  l->intensity = intensity;
  return l;
}

// The file loaded through the scene build, the real programs, seen from straight above through an
// orthographic camera over x -2 .. 11, z -6.5 .. 6.5.
struct InstancingGl : testing::Test {
  Scene scene;
  gltest::Target target;
  static constexpr int size = 128;

  void SetUp() override {
    app = App{};
    app.settings.shadowMapSize = 512;
    app.settings.windowWidth = app.settings.windowHeight = size;
    app.flags.ssao = false;
    app.flags.shadowMode = 1;
    {
      gltest::CoutCapture quiet;
      scene.loadScene(writeGridFile());
      ASSERT_EQ(fixture::countOf(quiet.text(), "WARNING"), 1) << "only the missing camera\n" << quiet.text();
    }
    scene.pbrShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                               shaderPath("texture_pbr.frag").c_str());
    scene.pointShadow.program = std::make_unique<Shader>(shaderPath("pointShadow.vert").c_str(),
                                                         shaderPath("pointShadow.frag").c_str(),
                                                         shaderPath("pointShadow.geom").c_str());
    scene.projectedShadow.program = std::make_unique<Shader>(
        shaderPath("projectedShadow.vert").c_str(), shaderPath("projectedShadow.frag").c_str());
    scene.camera = std::make_shared<MCamera>();
    scene.camera->orthographic = true;
    scene.camera->xmag = scene.camera->ymag = 6.5f;
    scene.camera->near = 150.0f;
    scene.camera->far = 250.0f;
    scene.camera->updateFromView(
        glm::lookAt(glm::vec3(4.5f, 200, 0), glm::vec3(4.5f, 0, 0), glm::vec3(0, 0, -1)));
    scene.camera->projection = cameraProjection(*scene.camera, 1.0f);
    scene.freeCamera = std::make_unique<DebugCamera>();
    app.scene = &scene;
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 0);
    app.scene = nullptr;
  }

  // The copies' world centres: the node's world matrix after each copy's own.
  std::vector<glm::vec3> copyCentres() const {
    std::vector<glm::vec3> out;
    for (glm::vec3 t : gridCopies()) out.push_back(glm::vec3(gridWorld() * glm::vec4(t, 1.0f)));
    return out;
  }

  // Shadow maps as the first frame draws them, then the lit pass.
  void render() {
    scene.pointShadow.createShadowMaps(scene.lights);
    scene.projectedShadow.createShadowMaps(scene.lights, static_cast<int>(scene.lights.size()),
                                           app.settings.shadowMapSize);
    app.demoTime = 0.0f;
    renderShadowMaps(scene);
    renderProjectedShadows(scene);
    target = gltest::makeTarget(size, size);
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLitScene();
  }

  glm::ivec2 pixelOf(glm::vec3 p) const {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(p, 1.0f);
    glm::vec2 ndc = glm::vec2(c) / c.w;
    return glm::ivec2((ndc * 0.5f + 0.5f) * float(size));
  }
  // Mean colour over the 3 x 3 pixels round the point's pixel.
  glm::vec3 colour(glm::vec3 p) const {
    glm::ivec2 px = pixelOf(p);
    glm::vec3 sum(0.0f);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) sum += glm::vec3(gltest::readPixel(px.x + dx, px.y + dy));
    return sum / 9.0f;
  }
  float brightness(glm::vec3 p) const {
    glm::vec3 c = colour(p);
    return c.r + c.g + c.b;
  }
  void save(const std::string& name) {
    gltest::writePng(testing::TempDir() + name, size, size, gltest::readPixels(size, size));
  }
};

// Seen from above the nine glowing copies sit where the node's matrix after each copy's puts them,
// and nothing red is anywhere else: the red pixels add up to nine copies' tops. Each copy casts
// its own shadow, into a point light's cube map and into a sun's map: the ground where the ray
// from the light through the copy's centre meets it is dark, open ground and the ground where a
// copy of a fourth row would throw its shadow are lit.
TEST_F(InstancingGl, EveryCopyIsLitAndCastsItsShadow) {
  const NodeInstances* copies = nullptr;
  for (const SceneNode& n : scene.nodes)
    if (n.name == "Grid") copies = n.instances.get();
  ASSERT_NE(copies, nullptr);
  ASSERT_EQ(copies->count(), 9u);
  ASSERT_NE(copies->buffer, 0u);

  struct Case {
    const char* name;
    std::shared_ptr<MPointLight> light;
  } cases[] = {
      {"point light", makeLight(LightType::Point, {-20, 26, 0}, {0, -1, 0}, 1.2e6f)},
      {"sun", makeLight(LightType::Directional, {0, 50, 0}, {1, -1, 0}, 1000.0f)},
  };
  for (const Case& c : cases) {
    scene.lights = {c.light};
    scene.pointShadow = PointShadowPass{std::move(scene.pointShadow.program)};
    scene.projectedShadow = ProjectedShadowPass{std::move(scene.projectedShadow.program)};
    render();
    // Where the ray from the light through `p` meets the ground.
    auto shadowOf = [&](glm::vec3 p) {
      if (c.light->type == LightType::Directional) return p + c.light->direction * (p.y / -c.light->direction.y);
      glm::vec3 l = c.light->position;
      return l + (p - l) * (l.y / (l.y - p.y));
    };
    float open = brightness({4.5f, 0, 5.0f});
    EXPECT_GT(open, 120.0f) << c.name << ": open ground is lit";
    int copy = 0;
    for (glm::vec3 centre : copyCentres()) {
      std::string what = std::string(c.name) + ", copy " + std::to_string(copy++);
      glm::vec3 top = colour(centre);
      EXPECT_GT(top.r, 200.0f) << what << " is drawn";
      EXPECT_LT(top.g, 40.0f) << what << " is drawn";
      EXPECT_LT(brightness(shadowOf(centre)), 0.3f * open) << what << " casts its shadow";
    }
    // A fourth row of copies (node x = 4) would shadow here; there is none.
    glm::vec3 missing = glm::vec3(gridWorld() * glm::vec4(4, 0, 0, 1));
    EXPECT_GT(brightness(shadowOf(missing)), 0.8f * open) << c.name << ": no shadow without a copy";

    // Every red pixel belongs to a copy: nine tops of 0.75 m x 0.75 m.
    std::vector<unsigned char> pixels = gltest::readPixels(size, size);
    int red = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
      if (pixels[i] > 150 && pixels[i + 1] < 80) ++red;
    float pixelsPerMetre = float(size) / 13.0f;
    float expected = 9.0f * std::pow(0.75f * pixelsPerMetre, 2.0f);
    EXPECT_NEAR(float(red), expected, 0.2f * expected) << c.name;
    if (HasFailure()) save(std::string("instancing_") + c.name + ".png");
  }
}

}  // namespace
