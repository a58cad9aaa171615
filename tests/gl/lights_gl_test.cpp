#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl/box_meshes.h"
#include "gl_context.h"
#include "render/lit_pass.h"
#include "render/point_shadow_pass.h"
#include "render/projected_shadow_pass.h"
#include "render/shadow_faces.h"
#include "scene/scene.h"
#include "scene_fixtures.h"

// Every kind of punctual light through the real lit pass and shadow passes, seen from straight
// above through an orthographic camera (the same view direction everywhere, so a surface lit the
// same way shows the same pixel wherever it is).
namespace {

const float kPi = 3.14159265f;

std::string shaderPath(const char* name) { return std::string(VORBEL_SOURCE_DIR) + "/assets/shader/" + name; }

SceneNode nodeWith(Mesh mesh) {
  SceneNode n;
  n.mesh = std::make_shared<Mesh>(std::move(mesh));
  return n;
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

struct LightsGl : testing::Test {
  Scene scene;
  gltest::Target target;
  int width = 64, height = 64;

  void SetUp() override {
    app = App{};
    app.settings.shadowMapSize = 256;
    app.flags.ssao = false;
    app.flags.shadowMode = 1;
    scene.pbrShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                               shaderPath("texture_pbr.frag").c_str());
    scene.pointShadow.program = std::make_unique<Shader>(shaderPath("pointShadow.vert").c_str(),
                                                         shaderPath("pointShadow.frag").c_str(),
                                                         shaderPath("pointShadow.geom").c_str());
    scene.projectedShadow.program = std::make_unique<Shader>(
        shaderPath("projectedShadow.vert").c_str(), shaderPath("projectedShadow.frag").c_str());
    // 20 x 20 m seen from 200 m up (the eye the shaders see is far enough for every pixel to look
    // straight down), -z at the top of the picture.
    scene.camera = std::make_shared<MCamera>();
    scene.camera->orthographic = true;
    scene.camera->xmag = scene.camera->ymag = 10.0f;
    scene.camera->near = 150.0f;
    scene.camera->far = 250.0f;
    scene.camera->updateFromView(glm::lookAt(glm::vec3(0, 200, 0), glm::vec3(0), glm::vec3(0, 0, -1)));
    app.scene = &scene;
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 0);
    app.scene = nullptr;
  }

  void addGround() {
    scene.nodes.push_back(nodeWith(boxmesh::ground(10.0f)));
    scene.boundsMin = glm::vec3(-10, 0, -10);
    scene.boundsMax = glm::vec3(10, 2, 10);
  }

  // Shadow maps as the first frame draws them, then the lit pass into a fresh target.
  void render() {
    scene.pointShadow = PointShadowPass{std::move(scene.pointShadow.program)};
    scene.projectedShadow = ProjectedShadowPass{std::move(scene.projectedShadow.program)};
    for (auto& l : scene.lights) l->shadowFramebuffer = l->depthCubeMap = 0;
    scene.pointShadow.createShadowMaps(scene.lights);
    scene.projectedShadow.createShadowMaps(scene.lights, static_cast<int>(scene.lights.size()),
                                           app.settings.shadowMapSize);
    app.demoTime = 0.0f;
    renderShadowMaps(scene);
    renderProjectedShadows(scene);
    target = gltest::makeTarget(width, height);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.camera->projection = cameraProjection(*scene.camera, float(width) / float(height));
    drawLitScene();
  }

  glm::ivec2 pixelOf(glm::vec3 p) const {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(p, 1.0f);
    glm::vec2 ndc = glm::vec2(c) / c.w;
    return glm::ivec2((ndc * 0.5f + 0.5f) * glm::vec2(width, height));
  }
  // Mean of r + g + b over the 3 x 3 pixels round the point's pixel.
  float brightness(glm::vec3 p) const {
    glm::ivec2 px = pixelOf(p);
    float sum = 0.0f;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        glm::ivec4 c = gltest::readPixel(px.x + dx, px.y + dy);
        sum += float(c.r + c.g + c.b);
      }
    return sum / 9.0f;
  }
  void save(const std::string& name) {
    gltest::writePng(testing::TempDir() + name, width, height, gltest::readPixels(width, height));
  }
};

// A spot 5 m above the ground shining straight down (inner 0.3, outer 0.5 rad), against a point
// light of the same intensity at the same place: the same inside the inner cone, dimmer and
// falling across the smooth edge, and nothing outside the outer cone.
TEST_F(LightsGl, SpotInsideAtTheEdgeAndOutsideTheCone) {
  addGround();
  auto probe = [](float angle) { return glm::vec3(5.0f * std::tan(angle), 0, 0); };
  const float angles[] = {0.0f, 0.2f, 0.35f, 0.4f, 0.45f, 0.6f, 0.8f};
  std::vector<float> spot, point;
  for (LightType type : {LightType::Spot, LightType::Point}) {
    scene.lights = {makeLight(type, {0, 5, 0}, {0, -1, 0}, 30000.0f)};
    scene.lights[0]->innerConeAngle = 0.3f;
    scene.lights[0]->outerConeAngle = 0.5f;
    render();
    for (float a : angles) (type == LightType::Spot ? spot : point).push_back(brightness(probe(a)));
    if (HasFailure()) save("lights_spot.png");
  }
  scene.lights.clear();
  render();
  float dark = brightness(probe(0.6f));
  for (std::size_t k = 0; k < std::size(angles); ++k) {
    float a = angles[k];
    std::string what = "angle " + std::to_string(a);
    EXPECT_GT(point[k], dark + 30.0f) << what;
    if (a < 0.3f) EXPECT_NEAR(spot[k], point[k], 4.0f) << what;
    if (a > 0.3f && a < 0.5f) {
      EXPECT_LT(spot[k], point[k] - 10.0f) << what;
      EXPECT_GT(spot[k], dark + 4.0f) << what;
      EXPECT_LT(spot[k], spot[k - 1]) << what;
    }
    if (a > 0.5f) EXPECT_NEAR(spot[k], dark, 2.0f) << what;
  }
}

// A sun at 45 degrees over the ground with a box 3 m high on it: the open ground is lit the same
// everywhere, and the box's shadow lies 1.5 to 4.5 m downwind of its centre while shadows are on.
TEST_F(LightsGl, DirectionalLightsEvenlyAndCastsAShadow) {
  addGround();
  scene.nodes.push_back(nodeWith(boxmesh::box(glm::vec3(0, 1.5f, 0), glm::vec3(1.5f))));
  scene.lights = {makeLight(LightType::Directional, {0, 50, 0}, {1, -1, 0}, 600.0f)};
  const glm::vec3 open[] = {{-7, 0, -7}, {7, 0, -7}, {-7, 0, 7}, {7, 0, 7}, {-4, 0, 3}};
  struct Mode {
    int shadowMode;
    bool shadowed;
  } modes[] = {{0, true}, {1, true}, {2, false}};
  for (const Mode& m : modes) {
    app.flags.shadowMode = m.shadowMode;
    render();
    std::string what = "shadow mode " + std::to_string(m.shadowMode);
    float reference = brightness(open[0]);
    EXPECT_GT(reference, 90.0f) << what;
    for (glm::vec3 p : open) EXPECT_NEAR(brightness(p), reference, 3.0f) << what << " at x " << p.x;
    float behind = brightness({3.0f, 0, 0});
    if (m.shadowed) EXPECT_LT(behind * 3.0f, reference) << what;
    else EXPECT_NEAR(behind, reference, 3.0f) << what;
    // Upwind of the box the ground is open.
    EXPECT_NEAR(brightness({-2.5f, 0, 0}), reference, 3.0f) << what;
    if (HasFailure()) save("lights_sun_" + std::to_string(m.shadowMode) + ".png");
  }
}

// A light 2 m up with a range of 4 m lights the ground below it and stops short of where the
// same light without a range still shines.
TEST_F(LightsGl, RangeCutsTheLightOff) {
  addGround();
  for (LightType type : {LightType::Point, LightType::Spot}) {
    std::string what = type == LightType::Point ? "point" : "spot";
    std::vector<float> below, beyond;
    for (float range : {4.0f, std::numeric_limits<float>::infinity()}) {
      scene.lights = {makeLight(type, {0, 2, 0}, {0, -1, 0}, 100000.0f)};
      scene.lights[0]->range = range;
      scene.lights[0]->outerConeAngle = 1.4f;
      render();
      below.push_back(brightness({0.5f, 0, 0}));
      beyond.push_back(brightness({5.0f, 0, 0}));  // 5.4 m from the light
    }
    scene.lights.clear();
    render();
    float dark = brightness({5.0f, 0, 0});
    EXPECT_GT(below[0], dark + 40.0f) << what;
    EXPECT_NEAR(beyond[0], dark, 2.0f) << what;
    EXPECT_GT(beyond[1], dark + 15.0f) << what;
  }
}

// A 3-D package exports a lamp of P watts as P x 683 / (4 pi) cd (point and spot alike) and a
// sun of S W/m2 as S x 683 lux. A lamp h metres above the ground gives it P / (4 pi h^2) W/m2,
// so the sun of that strength must light it exactly as brightly (the spot's axis, inside its
// inner cone, as bright as the point lamp). Seen through a 4 m wide view, so that the probed
// pixel lies within a few centimetres of the point under the lamp.
TEST_F(LightsGl, ExportedWattsAndSunStrengthAgree) {
  addGround();
  scene.camera->xmag = scene.camera->ymag = 2.0f;
  struct Case {
    float watts, height;
  } cases[] = {{200.0f, 4.0f}, {1000.0f, 6.0f}, {60.0f, 1.5f}};
  for (const Case& c : cases) {
    std::string what = std::to_string(c.watts) + " W at " + std::to_string(c.height) + " m";
    float candela = c.watts * 683.0f / (4.0f * kPi);
    float sun = c.watts / (4.0f * kPi * c.height * c.height) * 683.0f;
    std::vector<float> seen;
    for (LightType type : {LightType::Point, LightType::Spot, LightType::Directional}) {
      float intensity = type == LightType::Directional ? sun : candela;
      scene.lights = {makeLight(type, {0, c.height, 0}, {0, -1, 0}, intensity)};
      scene.lights[0]->innerConeAngle = 0.3f;
      render();
      glm::ivec2 px = pixelOf({0, 0, 0});
      glm::ivec4 rgb = gltest::readPixel(px.x, px.y);
      seen.push_back(float(rgb.r + rgb.g + rgb.b));
    }
    EXPECT_GT(seen[2], 30.0f) << what;
    EXPECT_NEAR(seen[0], seen[2], 3.0f) << what << ": point lamp against sun";
    EXPECT_NEAR(seen[1], seen[2], 3.0f) << what << ": spot lamp against sun";
  }
}

// An orthographic camera with xmag = ymag = 1 over a 2 x 2 m square in a 160 x 90 target: the
// square fills the height and stays square, centred.
TEST_F(LightsGl, OrthographicCameraFramesASquare) {
  width = 160;
  height = 90;
  scene.nodes.push_back(nodeWith(boxmesh::ground(1.0f)));
  scene.lights = {makeLight(LightType::Directional, {0, 9, 0}, {0, -1, 0}, 400.0f)};
  scene.camera->xmag = scene.camera->ymag = 1.0f;
  render();
  auto lit = [](glm::ivec4 c) { return c.r + c.g + c.b > 30; };
  int across = 0, down = 0, first = width;
  for (int x = 0; x < width; ++x)
    if (lit(gltest::readPixel(x, height / 2))) {
      ++across;
      first = std::min(first, x);
    }
  for (int y = 0; y < height; ++y) down += lit(gltest::readPixel(width / 2, y)) ? 1 : 0;
  EXPECT_EQ(down, height);
  EXPECT_NEAR(across, down, 1);
  EXPECT_NEAR(first, (width - height) / 2, 1);
  if (HasFailure()) save("lights_ortho.png");
}

// A jump back to the start or a reload asks for every shadow map again: a sun that is the scene's
// first light (whose map the schedule otherwise draws only in the first frame) gets its map drawn
// even at demo time 5, and the next frame keeps to the schedule.
TEST_F(LightsGl, RedrawingEveryMapIncludesTheSunsMap) {
  addGround();
  scene.lights = {makeLight(LightType::Directional, {0, 50, 0}, {1, -1, 0}, 600.0f)};
  scene.pointShadow.createShadowMaps(scene.lights);
  scene.projectedShadow.createShadowMaps(scene.lights, 1, app.settings.shadowMapSize);
  ASSERT_EQ(scene.projectedShadow.framebuffers.size(), 1u);
  const int n = scene.projectedShadow.size;
  auto mapCentre = [&]() {
    std::vector<float> depth(static_cast<std::size_t>(n) * n);
    glBindTexture(GL_TEXTURE_2D_ARRAY, scene.projectedShadow.depthArray);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return depth[static_cast<std::size_t>(n / 2) * n + n / 2];
  };
  struct Case {
    bool redrawAll;
    bool drawn;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    // A marker depth the pass would overwrite: the ground lies well inside the map.
    glBindFramebuffer(GL_FRAMEBUFFER, scene.projectedShadow.framebuffers[0]);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    app.demoTime = 5.0f;
    app.redrawAllShadows = c.redrawAll;
    stepShadows();
    stepProjectedShadows();
    std::string what = c.redrawAll ? "every map asked for" : "on schedule";
    EXPECT_EQ(mapCentre() != 0.0f, c.drawn) << what;
    EXPECT_FALSE(app.redrawAllShadows) << what;
    EXPECT_EQ(app.demoTime, 5.0f) << what;
  }
}

// Nine nodes show one 1.6 m tile 1 m above the ground (as a 3-D package exports linked
// duplicates), lit by a sun from
// the side through the lit and shadow passes: the mesh is read and uploaded once (one vertex and
// one index buffer come into being), every node holds the same mesh, and each node's tile shows
// lit at its place and casts its own shadow on the ground.
TEST_F(LightsGl, OneMeshOnManyNodesUploadsOnceAndDrawsAtEach) {
  fixture::Gltf g;
  std::vector<float> corners = {-0.8f, 0, -0.8f, 0.8f, 0, -0.8f, 0.8f, 0, 0.8f, -0.8f, 0, 0.8f};
  std::vector<float> normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  int tile = g.add("meshes", {{"name", "Tile"},
                              {"primitives", {{{"attributes", {{"POSITION", g.floats(corners, "VEC3", 3)},
                                                               {"NORMAL", g.floats(normals, "VEC3", 3)}}},
                                               {"indices", g.indices16({0, 3, 2, 0, 2, 1})},
                                               {"material", g.add("materials", {{"pbrMetallicRoughness", {{"metallicFactor", 0.0}}}})}}}}});
  std::vector<glm::vec3> places;
  for (float z : {-6.0f, 0.0f, 6.0f})
    for (float x : {-6.0f, 0.0f, 6.0f}) {
      places.emplace_back(x, 1.0f, z);
      g.node({{"name", "Tile"}, {"mesh", tile}, {"translation", {x, 1.0, z}}});
    }
  std::string path = g.write("linked_tiles.gltf");

  // Buffer names are handed out upwards from the lowest free one: every buffer the load makes
  // lies above this probe's name.
  GLuint probe = 0;
  glGenBuffers(1, &probe);
  glDeleteBuffers(1, &probe);
  std::shared_ptr<MCamera> view = scene.camera;
  std::string log;
  {
    gltest::CoutCapture capture;
    scene.loadScene(path);
    log = capture.text();
  }
  int buffers = 0;
  for (GLuint name = probe; name < probe + 4096; ++name) buffers += glIsBuffer(name) ? 1 : 0;
  EXPECT_EQ(buffers, 2) << "vertex and index buffer of the one tile";
  EXPECT_EQ(fixture::countOf(log, "Vertices in Primitive Tile: 4\n"), 1) << log;
  ASSERT_EQ(scene.nodes.size(), places.size());
  for (const SceneNode& n : scene.nodes) EXPECT_EQ(n.mesh.get(), scene.nodes[0].mesh.get());

  scene.camera = view;
  addGround();
  scene.lights = {makeLight(LightType::Directional, {0, 50, 0}, {1, -1, 0}, 600.0f)};
  render();
  for (const glm::vec3& p : places) {
    std::string at = std::to_string(p.x) + ", " + std::to_string(p.z);
    EXPECT_GT(brightness(p), 90.0f) << at;
    // Each tile's shadow falls on the ground 1 m downwind of it; upwind the ground is open.
    float open = brightness(p + glm::vec3(-2.2f, -1.0f, 0.0f));
    EXPECT_GT(open, 90.0f) << at;
    EXPECT_LT(brightness(p + glm::vec3(1.3f, -1.0f, 0.0f)) * 2.0f, open) << at;
  }
  if (HasFailure()) save("lights_linked_tiles.png");
}

// Twelve spots 2 m above the ground, each shining straight down in a narrow cone: twelve lit
// patches, all alike, with dark ground between them. Only the first eight spot and directional
// lights get a shadow map; the other four light the scene all the same, without a shadow.
TEST_F(LightsGl, TwelveSpotsLightTwelvePatches) {
  // A pixel is 12.5 cm: each patch spans some eleven pixels.
  width = height = 160;
  addGround();
  std::vector<glm::vec3> feet;
  scene.lights.clear();
  for (float z : {-4.0f, 0.0f, 4.0f})
    for (float x : {-6.0f, -2.0f, 2.0f, 6.0f}) {
      feet.emplace_back(x, 0.0f, z);
      scene.lights.push_back(makeLight(LightType::Spot, {x, 2, z}, {0, -1, 0}, 3000.0f));
      scene.lights.back()->innerConeAngle = 0.2f;
      scene.lights.back()->outerConeAngle = 0.35f;
    }
  std::string log;
  {
    gltest::CoutCapture capture;
    render();
    log = capture.text();
  }
  EXPECT_NE(log.find("WARNING: the scene has 12 spot and directional lights; only the first 8 cast "
                     "shadows, the others light the scene without one"),
            std::string::npos)
      << log;
  float first = brightness(feet[0]);
  EXPECT_GT(first, 90.0f);
  for (std::size_t i = 0; i < feet.size(); ++i) {
    EXPECT_NEAR(brightness(feet[i]), first, 0.05f * first) << "spot " << i;
    EXPECT_LT(brightness(feet[i] + glm::vec3(2.0f, 0.0f, 2.0f)) * 5.0f, first) << "beside spot " << i;
  }
  if (HasFailure()) save("lights_twelve_spots.png");
}

}  // namespace
