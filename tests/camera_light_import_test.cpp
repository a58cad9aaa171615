#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <tiny_gltf.h>

#include "app/app.h"
#include "scene/animation.h"
#include "scene/camera_light_import.h"
#include "scene/scene.h"
#include "scene/scene_loader.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

const float kPi = 3.14159265f;
// -90 degrees about x, the turn exporters give the child that carries a light or camera.
const float kH = 0.70710677f;
const json kDown = {-kH, 0, 0, kH};

void expectNear(const glm::vec3& a, const glm::vec3& b, float eps, const std::string& what) {
  EXPECT_LT(glm::distance(a, b), eps) << what << ": (" << a.x << ", " << a.y << ", " << a.z
                                      << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

json lightRef(int i) { return {{"KHR_lights_punctual", {{"light", i}}}}; }

// Builds a scene from the fixture without GL (no meshes or textures in these files).
void build(Scene& scene, const fixture::Gltf& g, const std::string& name, std::string* log = nullptr) {
  tinygltf::Model model;
  {
    fixture::Capture quiet;
    ASSERT_TRUE(readGltfFile(g.write(name), model)) << quiet.text();
  }
  fixture::Capture capture;
  scene.buildScene(model);
  if (log != nullptr) *log = capture.text();
}

TEST(LightImport, EveryTypeAsTheExtensionDefinesIt) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    json definition;
    json node;  // name, placement and (for the exporters' layout) no reference of its own
    bool childLayout;
    LightType type;
    float range;
    float inner, outer;
    glm::vec3 position, direction;
  } cases[] = {
      {{{"type", "point"}, {"intensity", 5}}, {{"name", "Light"}, {"translation", {1, 2, 3}}},
       true, LightType::Point, inf, 0, kPi / 4, {1, 2, 3}, {0, -1, 0}},
      {{{"type", "point"}, {"range", 6.5}}, {{"name", "Bulb"}}, false, LightType::Point, 6.5f, 0,
       kPi / 4, {0, 0, 0}, {0, 0, -1}},
      // A spot without cone values takes the defaults 0 and pi / 4; here turned to face +x.
      {{{"type", "spot"}, {"spot", json::object()}},
       {{"name", "Spot"}, {"rotation", {0, -kH, 0, kH}}}, false, LightType::Spot, inf, 0, kPi / 4,
       {0, 0, 0}, {1, 0, 0}},
      {{{"type", "spot"}, {"range", 12}, {"spot", {{"innerConeAngle", 0.2}, {"outerConeAngle", 0.6}}}},
       {{"name", "Light.001"}, {"translation", {0, 4, 0}}}, true, LightType::Spot, 12, 0.2f, 0.6f,
       {0, 4, 0}, {0, -1, 0}},
      // A sun ignores a range; it shines down the node's -Z wherever the node is.
      {{{"type", "directional"}, {"range", 3}}, {{"name", "Sun"}, {"translation", {50, 80, 0}}},
       false, LightType::Directional, inf, 0, kPi / 4, {50, 80, 0}, {0, 0, -1}},
      {{{"type", "directional"}}, {{"name", "Light.002"}}, true, LightType::Directional, inf, 0,
       kPi / 4, {0, 0, 0}, {0, -1, 0}},
  };
  fixture::Gltf g;
  g.add("cameras", {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}});
  int i = 0;
  for (const Case& c : cases) {
    g.doc["extensions"]["KHR_lights_punctual"]["lights"].push_back(c.definition);
    json node = c.node;
    if (c.childLayout) {
      int child = g.node({{"name", "Orientation"}, {"rotation", kDown}, {"extensions", lightRef(i)}}, false);
      node["children"] = {child};
    } else {
      node["extensions"] = lightRef(i);
    }
    g.node(node);
    ++i;
  }
  g.node({{"name", "Camera"}, {"camera", 0}});
  Scene scene;
  std::string log;
  build(scene, g, "light_types.gltf", &log);
  EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
  ASSERT_EQ(scene.nodes.size(), std::size(cases) + 1);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const SceneNode& n = scene.nodes[k];
    ASSERT_TRUE(n.light) << n.name;
    // The child that carries the reference holds no second light.
    for (const SceneNode& child : n.children) EXPECT_FALSE(child.light) << n.name;
    EXPECT_EQ(n.light->type, c.type) << n.name;
    EXPECT_EQ(n.light->range, c.range) << n.name;
    EXPECT_NEAR(n.light->innerConeAngle, c.inner, 1e-6f) << n.name;
    EXPECT_NEAR(n.light->outerConeAngle, c.outer, 1e-6f) << n.name;
    expectNear(n.light->position, c.position, 1e-5f, n.name + " position");
    expectNear(n.light->direction, c.direction, 1e-5f, n.name + " direction");
  }
  EXPECT_EQ(scene.lights.size(), std::size(cases));
}

// One bad value per file next to a good light: one WARNING line naming the light (or camera) and
// the value used, which the record holds, and the good light still loads.
TEST(LightImport, BadInputWarnsOnceAndUsesTheNearestValidValue) {
  struct Case {
    const char* what;
    json light;                // a light definition, or null for a camera case
    json camera;               // a camera, or null
    const char* warning;
    std::function<bool(const SceneNode&)> holds;
  } cases[] = {
      {"inner cone not below outer",
       {{"name", "Cone"}, {"type", "spot"}, {"spot", {{"innerConeAngle", 0.7}, {"outerConeAngle", 0.5}}}},
       nullptr, "light \"Cone\" has an inner cone angle not below its outer one; 0.5 used",
       [](const SceneNode& n) { return n.light->innerConeAngle == 0.5f && n.light->outerConeAngle == 0.5f; }},
      {"outer cone above pi / 2",
       {{"name", "Wide"}, {"type", "spot"}, {"spot", {{"outerConeAngle", 2.5}}}}, nullptr,
       "light \"Wide\" has an outer cone angle above pi / 2; 1.5708 used",
       [](const SceneNode& n) { return std::fabs(n.light->outerConeAngle - kPi / 2) < 1e-6f; }},
      {"outer cone below 0", {{"type", "spot"}, {"spot", {{"outerConeAngle", -0.3}}}}, nullptr,
       "light 0 has a negative outer cone angle; 0 used",
       [](const SceneNode& n) { return n.light->outerConeAngle == 0.0f && n.light->innerConeAngle == 0.0f; }},
      {"negative intensity", {{"name", "Neg"}, {"type", "point"}, {"intensity", -40}}, nullptr,
       "light \"Neg\" has a negative intensity; 0 used",
       [](const SceneNode& n) { return n.light->intensity == 0.0f; }},
      {"negative range", {{"name", "Short"}, {"type", "spot"}, {"spot", json::object()}, {"range", -2}}, nullptr,
       "light \"Short\" has a negative range; 0 used",
       [](const SceneNode& n) { return n.light->range == 0.0f && n.light->type == LightType::Spot; }},
      {"unknown type", {{"name", "Area"}, {"type", "area"}, {"intensity", 7}}, nullptr,
       "light \"Area\" has the unknown type \"area\"; a point light used",
       [](const SceneNode& n) { return n.light->type == LightType::Point && n.light->intensity == 7.0f; }},
      {"zero xmag", nullptr,
       {{"name", "Plan"}, {"type", "orthographic"},
        {"orthographic", {{"xmag", 0}, {"ymag", 4}, {"znear", 0.5}, {"zfar", 80}}}},
       "camera \"Plan\" has xmag 0 and ymag 4; 4 used for the zero one",
       [](const SceneNode& n) { return n.camera->orthographic && n.camera->xmag == 4.0f && n.camera->ymag == 4.0f; }},
      {"zero ymag", nullptr,
       {{"type", "orthographic"}, {"orthographic", {{"xmag", 3}, {"ymag", 0}, {"znear", 0}, {"zfar", 9}}}},
       "camera 0 has xmag 3 and ymag 0; 3 used for the zero one",
       [](const SceneNode& n) { return n.camera->xmag == 3.0f && n.camera->ymag == 3.0f; }},
  };
  int k = 0;
  for (const Case& c : cases) {
    fixture::Gltf g;
    json& lights = g.doc["extensions"]["KHR_lights_punctual"]["lights"];
    if (!c.light.is_null()) lights.push_back(c.light);
    lights.push_back({{"name", "Good"}, {"type", "point"}, {"intensity", 3}});
    int good = static_cast<int>(lights.size()) - 1;
    // Every file has a camera, so that no stand-in camera adds its own warning.
    g.add("cameras", c.camera.is_null()
                         ? json{{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}}
                         : c.camera);
    g.node({{"name", "Camera"}, {"camera", 0}});
    if (c.camera.is_null()) g.node({{"name", "Light"}, {"extensions", lightRef(0)}});
    g.node({{"name", "Light.001"}, {"extensions", lightRef(good)}});
    Scene scene;
    std::string log;
    build(scene, g, "bad_input" + std::to_string(k++) + ".gltf", &log);
    EXPECT_EQ(fixture::countOf(log, "WARNING: "), 1) << c.what << "\n" << log;
    EXPECT_NE(log.find(std::string("WARNING: ") + c.warning + "\n"), std::string::npos)
        << c.what << "\n" << log;
    ASSERT_EQ(scene.nodes.size(), c.camera.is_null() ? 3u : 2u) << c.what;
    const SceneNode& bad = scene.nodes[c.camera.is_null() ? 1 : 0];
    ASSERT_TRUE(bad.light || bad.camera) << c.what;
    EXPECT_TRUE(c.holds(bad)) << c.what;
    ASSERT_TRUE(scene.nodes.back().light) << c.what;
    EXPECT_EQ(scene.nodes.back().light->intensity, 3.0f) << c.what;
  }
}

// Lights the naming rule finds on root nodes keep their order at the front; every other light of
// the tree follows in node order, and a light under an animated parent moves and turns with it.
TEST(LightOrder, NamedRootsFirstThenTheTreeInNodeOrder) {
  fixture::Gltf g;
  json& lights = g.doc["extensions"]["KHR_lights_punctual"]["lights"];
  for (const char* name : {"a", "b", "c", "d", "e"})
    lights.push_back({{"name", name}, {"type", "spot"}, {"spot", json::object()}});
  // Node 0, under the animated "Arm" at local (2, 0, 0): a spot shining down its -Z.
  int onArm = g.node({{"name", "Lamp on arm"}, {"translation", {2, 0, 0}}, {"extensions", lightRef(0)}}, false);
  int orientation = g.node({{"name", "Light.003_Orientation"}, {"rotation", kDown}, {"extensions", lightRef(1)}}, false);
  int nestedNamed = g.node({{"name", "Light.003"}, {"children", {orientation}}}, false);
  g.node({{"name", "Arm"}, {"translation", {0, 5, 0}}, {"children", {onArm}}});   // root 0
  g.node({{"name", "Light.002"}, {"extensions", lightRef(2)}});                  // root 1: named
  g.node({{"name", "Group"}, {"children", {nestedNamed}}});                       // root 2
  g.node({{"name", "Sconce"}, {"extensions", lightRef(3)}});                      // root 3
  g.node({{"name", "Light"}, {"extensions", lightRef(4)}});                       // root 4: named
  // The arm turns 90 degrees about y during the first second.
  int times = g.floats({0, 1}, "SCALAR", 1);
  g.doc["accessors"][times]["min"] = {0};
  g.doc["accessors"][times]["max"] = {1};
  float s = std::sin(kPi / 4), co = std::cos(kPi / 4);
  int turns = g.floats({0, 0, 0, 1, 0, s, 0, co}, "VEC4", 4);
  g.add("animations", {{"name", "swing"},
                       {"samplers", {{{"input", times}, {"output", turns}, {"interpolation", "LINEAR"}}}},
                       {"channels", {{{"sampler", 0}, {"target", {{"node", 3}, {"path", "rotation"}}}}}}});
  Scene scene;
  std::string log;
  build(scene, g, "light_order.gltf", &log);
  std::vector<std::string> names;
  for (const auto& light : scene.lights) names.push_back(light->name);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "e", "a", "b", "d"})) << log;
  ASSERT_EQ(scene.lights.size(), 5u);
  const MPointLight& arm = *scene.lights[2];
  expectNear(arm.position, {2, 5, 0}, 1e-5f, "arm light at rest");
  expectNear(arm.direction, {0, 0, -1}, 1e-5f, "arm light direction at rest");
  expectNear(scene.lights[3]->direction, {0, -1, 0}, 1e-5f, "nested named light, exporters' layout");

  updateAnimations(scene, 1.0f);
  // Turned 90 degrees about y: local +x goes to -z, local -z to -x.
  expectNear(arm.position, {0, 5, -2}, 1e-4f, "arm light after the turn");
  expectNear(arm.direction, {-1, 0, 0}, 1e-4f, "arm light direction after the turn");
  expectNear(scene.lights[0]->position, {0, 0, 0}, 1e-6f, "a static light stays");
}

// The projection an orthographic camera gets in windows of several shapes: the box xmag x ymag
// is in view and touches two opposite edges, and a square stays square on the screen.
TEST(CameraImport, OrthographicFitsTheWindowWithoutStretching) {
  struct Case {
    float xmag, ymag;
    int width, height;
  } cases[] = {
      {8, 4.5f, 1280, 720},  // the window's own shape
      {5, 5, 1280, 720},     // square box in a wide window: widened
      {2, 6, 1280, 720},     // tall box: widened more
      {9, 3, 600, 800},      // wide box in a tall window: made taller
      {4, 4, 500, 500},
  };
  for (const Case& c : cases) {
    fixture::Gltf g;
    g.add("cameras", {{"type", "orthographic"},
                      {"orthographic", {{"xmag", c.xmag}, {"ymag", c.ymag}, {"znear", 1}, {"zfar", 30}}}});
    g.node({{"name", "Camera"}, {"camera", 0}, {"translation", {0, 0, 10}}});
    Scene scene;
    std::string what = std::to_string(c.xmag) + " x " + std::to_string(c.ymag) + " in " +
                       std::to_string(c.width) + " x " + std::to_string(c.height);
    build(scene, g, "ortho.gltf");
    ASSERT_TRUE(scene.camera) << what;
    app.settings = Settings{};
    app.settings.windowWidth = c.width;
    app.settings.windowHeight = c.height;
    scene.camera->fitToWindow();
    glm::mat4 vp = scene.camera->projection * scene.camera->view;
    auto pixels = [&](glm::vec3 p) {
      glm::vec4 clip = vp * glm::vec4(p, 1.0f);
      return glm::vec2(clip.x / clip.w * 0.5f * static_cast<float>(c.width),
                       clip.y / clip.w * 0.5f * static_cast<float>(c.height));
    };
    // Pixels from the centre to the box's corner, against the half-window.
    glm::vec2 corner = pixels({c.xmag, c.ymag, 0});
    EXPECT_LE(corner.x, 0.5f * static_cast<float>(c.width) + 0.01f) << what;
    EXPECT_LE(corner.y, 0.5f * static_cast<float>(c.height) + 0.01f) << what;
    bool touches = std::fabs(corner.x - 0.5f * static_cast<float>(c.width)) < 0.01f ||
                   std::fabs(corner.y - 0.5f * static_cast<float>(c.height)) < 0.01f;
    EXPECT_TRUE(touches) << what << ": corner at " << corner.x << ", " << corner.y;
    // A unit square covers as many pixels across as down.
    glm::vec2 square = pixels({1, 1, 0}) - pixels({0, 0, 0});
    EXPECT_NEAR(square.x, square.y, 1e-3f * square.y) << what;
  }
}

// Depth at the near and far planes as the file gives them; without zfar nothing is ever beyond
// the far plane.
TEST(CameraImport, NearAndFarPlanesAsGiven) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    json camera;
    float near, far;
  } cases[] = {
      {"perspective with zfar", {{"type", "perspective"}, {"perspective", {{"yfov", 0.8}, {"znear", 0.5}, {"zfar", 300}}}}, 0.5f, 300},
      {"perspective without zfar", {{"type", "perspective"}, {"perspective", {{"yfov", 0.8}, {"znear", 0.05}}}}, 0.05f, inf},
      {"orthographic", {{"type", "orthographic"}, {"orthographic", {{"xmag", 3}, {"ymag", 2}, {"znear", 2}, {"zfar", 60}}}}, 2, 60},
  };
  for (const Case& c : cases) {
    fixture::Gltf g;
    g.add("cameras", c.camera);
    g.node({{"name", "Camera"}, {"camera", 0}});
    Scene scene;
    std::string log;
    build(scene, g, "planes.gltf", &log);
    ASSERT_TRUE(scene.camera) << c.what;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << c.what << "\n" << log;
    app.settings = Settings{};
    scene.camera->fitToWindow();
    EXPECT_FLOAT_EQ(scene.camera->near, c.near) << c.what;
    EXPECT_EQ(scene.camera->far, c.far) << c.what;
    auto depth = [&](float distance) {
      glm::vec4 clip = scene.camera->projection * glm::vec4(0, 0, -distance, 1);
      return clip.z / clip.w;
    };
    EXPECT_NEAR(depth(c.near), -1.0f, 1e-5f) << c.what;
    if (std::isinf(c.far)) {
      EXPECT_LT(depth(1e5f), 1.0f) << c.what;
      EXPECT_GT(depth(1e5f), depth(1e3f)) << c.what;
    } else {
      EXPECT_NEAR(depth(c.far), 1.0f, 1e-4f) << c.what;
      EXPECT_GT(depth(c.far * 1.01f), 1.0f) << c.what;
    }
  }
}

// The scene camera wherever the file puts it: a root named "Camera" wins, otherwise the first
// camera of the tree in node order, in either layout.
TEST(CameraImport, CamerasAnywhereInTheTree) {
  struct Case {
    const char* what;
    std::function<void(fixture::Gltf&)> nodes;
    glm::vec3 position;
  } cases[] = {
      {"nested, own layout",
       [](fixture::Gltf& g) {
         int cam = g.node({{"name", "Cam"}, {"camera", 0}, {"translation", {0, 1, 0}}}, false);
         g.node({{"name", "Rig"}, {"translation", {3, 0, 0}}, {"children", {cam}}});
       },
       {3, 1, 0}},
      {"nested named, exporters' layout",
       [](fixture::Gltf& g) {
         int orient = g.node({{"name", "Camera_Orientation"}, {"camera", 0}, {"rotation", kDown}}, false);
         int cam = g.node({{"name", "Camera"}, {"translation", {0, 0, 4}}, {"children", {orient}}}, false);
         g.node({{"name", "Dolly"}, {"translation", {1, 0, 0}}, {"children", {cam}}});
       },
       {1, 0, 4}},
      {"first in node order",
       [](fixture::Gltf& g) {
         int deep = g.node({{"name", "Deep"}, {"camera", 0}, {"translation", {0, 7, 0}}}, false);
         g.node({{"name", "A"}, {"children", {deep}}});
         g.node({{"name", "Top"}, {"camera", 0}, {"translation", {0, 9, 0}}});
       },
       {0, 7, 0}},
      {"a root named Camera wins",
       [](fixture::Gltf& g) {
         int deep = g.node({{"name", "Deep"}, {"camera", 0}, {"translation", {0, 7, 0}}}, false);
         g.node({{"name", "A"}, {"children", {deep}}});
         g.node({{"name", "Camera"}, {"camera", 0}, {"translation", {5, 5, 5}}});
       },
       {5, 5, 5}},
  };
  for (const Case& c : cases) {
    fixture::Gltf g;
    g.add("cameras", {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}});
    c.nodes(g);
    Scene scene;
    std::string log;
    build(scene, g, "cameras.gltf", &log);
    ASSERT_TRUE(scene.camera) << c.what;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << c.what << "\n" << log;
    expectNear(scene.camera->position, c.position, 1e-5f, c.what);
  }
}

}  // namespace
