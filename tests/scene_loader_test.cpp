/*
 * Checks how glTF files turn into scene nodes, cameras, lights and meshes. A test describes a tiny
 * scene with fixture::Gltf, writes it to the temp directory and reads it back with readGltfFile.
 * It then looks either at the node tree from importRootNodes or at what Scene collects from that
 * tree. The warnings and progress lines are part of what is tested, so std::cout is captured and
 * searched. The global app.settings is shared by the whole process, so tests that depend on the
 * window size reset it first.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <tiny_gltf.h>

#include "app/app.h"
#include "scene/camera_light_import.h"
#include "scene/gltf_read.h"
#include "scene/mesh_import.h"
#include "scene/scene.h"
#include "scene/scene_loader.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

// Absolute tolerance, fit for values of a few units: floats near 10 are already about 1e-6 apart.
// Checks that go through a matrix decomposition pass a looser 1e-4 instead.
constexpr float kEps = 1e-5f;

// Bounds the length of the difference, not each component on its own. A NaN in either vector fails
// the check, since no comparison with NaN is true.
void expectNear(const glm::vec3& a, const glm::vec3& b, float eps, const std::string& what) {
  EXPECT_LT(glm::distance(a, b), eps) << what << ": (" << a.x << ", " << a.y << ", " << a.z
                                      << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// glm indexes the column first, so the [c][r] in a failure message reads as column, then row.
void expectNear(const glm::mat4& a, const glm::mat4& b, float eps, const std::string& what) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << what << " [" << c << "][" << r << "]";
}

// Reads a fixture file into a model; the load must succeed.
tinygltf::Model readModel(const fixture::Gltf& g, const std::string& name) {
  tinygltf::Model model;
  fixture::Capture quiet;
  // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
  // returning void. After a failed read the test therefore goes on with whatever the model holds.
  EXPECT_TRUE(readGltfFile(g.write(name), model)) << quiet.text();
  return model;
}

std::vector<SceneNode> importRoots(const fixture::Gltf& g, const std::string& name,
                                   std::string* log = nullptr) {
  tinygltf::Model model = readModel(g, name);
  // Starts after the read, so the log holds only what the import prints. The model is destroyed on
  // return, so whatever a test looks at in the nodes has to outlive it.
  fixture::Capture capture;
  std::vector<SceneNode> roots = importRootNodes(model);
  if (log != nullptr) *log = capture.text();
  return roots;
}

// A scene built from a file without textures or meshes needs no GL context.
void buildWithoutGl(Scene& scene, const fixture::Gltf& g, const std::string& name,
                    std::string* log = nullptr) {
  tinygltf::Model model = readModel(g, name);
  fixture::Capture capture;
  scene.buildScene(model);
  if (log != nullptr) *log = capture.text();
}

// A bad material shared by two primitives of a mesh that two nodes use is read, and warned about,
// once; every primitive still gets the default in place of the bad value.
TEST(SceneLoader, ASharedBadMaterialIsWarnedOnce) {
  fixture::Gltf g;
  int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  // glTF allows a roughness from 0 to 1, so -2 is refused and the default 1.0 takes its place.
  g.add("materials", {{"name", "Bad"}, {"pbrMetallicRoughness", {{"roughnessFactor", -2.0}}}});
  json primitive = {{"attributes", {{"POSITION", pos}}}, {"material", 0}};
  // The inner braces become a JSON array of two objects: nlohmann makes an object of a braced list
  // only when each element is a pair that starts with a string.
  int mesh = g.add("meshes", {{"name", "Two"}, {"primitives", {primitive, primitive}}});
  g.node({{"name", "A"}, {"mesh", mesh}});
  g.node({{"name", "B"}, {"mesh", mesh}});
  std::string log;
  std::vector<SceneNode> roots = importRoots(g, "shared_bad_material.gltf", &log);
  // Two nodes with two primitives each make four uses of material 0, so a reader that warned at
  // each use would give a count above 1.
  EXPECT_EQ(fixture::countOf(log, "WARNING: material \"Bad\" (0): "), 1) << log;
  ASSERT_EQ(roots.size(), 2u);
  for (const SceneNode& n : roots) {
    ASSERT_TRUE(n.mesh);
    ASSERT_EQ(n.mesh->primitives.size(), 2u);
    for (const MeshPrimitive& p : n.mesh->primitives) EXPECT_EQ(p.material.roughnessFactor, 1.0f);
  }
}

// Accepted are "Light" alone, or "Light" followed by one separator (dot, dash or space) and
// exactly three digits. Case counts, and so does the end of the string: "Light.001 " fails on its
// trailing space.
TEST(SceneLoader, LightNamePatternMatchesWholeNames) {
  struct Case {
    const char* name;
    bool light;
  } cases[] = {{"Light", true},          {"Light.001", true},      {"Light-999", true},
               {"Light 123", true},      {"light", false},         {"Light_001", false},
               {"Light.01", false},      {"Light.0001", false},    {"Light.001.002", false},
               {"PointLight", false},    {"Lights", false},        {"", false},
               {"Light.abc", false},     {"Light.001 ", false}};
  for (const Case& c : cases) EXPECT_EQ(isLightName(c.name), c.light) << '"' << c.name << '"';
}

// The expected values fit a number cut to an integer and compared with zero: 2.5 becomes 2 and -1
// stays -1, both refractive, while 0.9 becomes 0 and is not. A boolean or a string does not count
// as a number, and extras that are not an object are ignored.
TEST(SceneLoader, RefractiveExtrasRule) {
  struct Case {
    const char* extras;  // JSON text, or empty for no extras
    bool refractive;
  } cases[] = {{R"({"refractive": 1})", true},      {R"({"refractive": 2.5})", true},
               {R"({"refractive": -1})", true},     {R"({"refractive": 0})", false},
               {R"({"refractive": 0.5})", false},   {R"({"refractive": 0.9})", false},
               {R"({"refractive": true})", false},  {R"({"refractive": "1"})", false},
               {R"({"other": 1})", false},          {R"([1, 2])", false},
               {R"({})", false},                    {"", false}};
  fixture::Gltf g;
  for (const Case& c : cases) {
    json n = {{"name", c.extras}};
    // json::parse throws on empty text, so the last case leaves the key out altogether.
    if (*c.extras != '\0') n["extras"] = json::parse(c.extras);
    g.node(n);
  }
  // The flag is not handed down: a refractive parent with a plain child.
  int child = g.node({{"name", "child"}}, false);
  g.node({{"name", "parent"}, {"extras", {{"refractive", 1}}}, {"children", {child}}});

  std::vector<SceneNode> roots = importRoots(g, "extras.gltf");
  // One root per case in table order, then the parent. The child was added as a free node, so it
  // is reachable only through the parent and roots.back() is the refractive one.
  ASSERT_EQ(roots.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(roots[i].refractive, cases[i].refractive) << cases[i].extras;
  EXPECT_TRUE(roots.back().refractive);
  ASSERT_EQ(roots.back().children.size(), 1u);
  EXPECT_FALSE(roots.back().children[0].refractive);
}

TEST(SceneLoader, NodeTransformsCompose) {
  // parent translation (0, 0, 5); child T (1, 0, 0), R 90 degrees about y, S (2, 1, 1).
  const float h = std::sqrt(0.5f);
  fixture::Gltf g;
  // glTF writes a quaternion as x, y, z, w. A turn of 90 degrees about y has sin 45 in y and cos
  // 45 in w, both the square root of 0.5. Children are added before their parent because the
  // parent needs their index.
  int child = g.node({{"name", "child"},
                      {"translation", {1, 0, 0}},
                      {"rotation", {0, h, 0, h}},
                      {"scale", {2, 1, 1}}},
                     false);
  g.node({{"name", "parent"}, {"translation", {0, 0, 5}}, {"children", {child}}});
  std::vector<SceneNode> roots = importRoots(g, "compose.gltf");
  ASSERT_EQ(roots.size(), 1u);
  ASSERT_EQ(roots[0].children.size(), 1u);
  const SceneNode& c = roots[0].children[0];
  // gltfIndex is the position in the file's node list, not in the tree: the child was added first
  // and has index 0, although it sits below node 1.
  EXPECT_EQ(c.gltfIndex, child);
  // Scale first: (1, 0, 0) -> (2, 0, 0) -> rotated to (0, 0, -2) -> (1, 0, -2) -> (1, 0, 3).
  expectNear(glm::vec3(c.worldMatrix * glm::vec4(1, 0, 0, 1)), glm::vec3(1, 0, 3), kEps, "world");
  // The separate matrices must multiply back to the world matrix in just this order. With scale
  // and rotation swapped, the stretch would act along another axis.
  expectNear(c.worldMatrix,
             roots[0].worldMatrix * c.translationMatrix * c.rotationMatrix * c.scaleMatrix, kEps,
             "parent x T x R x S");
  // A pure scale matrix applied to (1, 1, 1) gives its three factors directly.
  expectNear(glm::vec3(c.scaleMatrix * glm::vec4(1, 1, 1, 1)), glm::vec3(2, 1, 1), kEps, "scale");
}

// A node may carry one 4x4 matrix in place of separate translation, rotation and scale. The import
// has to split it into the three parts without changing where the node ends up.
TEST(SceneLoader, MatrixNodesAreDecomposed) {
  struct Case {
    const char* what;
    glm::vec3 t;
    glm::quat q;
    glm::vec3 s;
  } cases[] = {
      {"translation only", {1, 2, 3}, glm::quat(1, 0, 0, 0), {1, 1, 1}},
      {"rotated and scaled", {1, -2, 3}, glm::angleAxis(1.2f, glm::normalize(glm::vec3(1, 2, 3))), {2, 3, 4}},
      {"mirrored", {0, 1, 0}, glm::angleAxis(0.5f, glm::vec3(0, 1, 0)), {-1, 2, 1}},
  };
  fixture::Gltf g;
  int child = g.node({{"name", "child"}, {"translation", {0, 1, 0}}}, false);
  std::vector<glm::mat4> matrices;
  for (const Case& c : cases) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), c.t) * glm::mat4_cast(c.q) *
                  glm::scale(glm::mat4(1.0f), c.s);
    matrices.push_back(m);
    // glTF matrices are column-major, as glm stores them, so the 16 floats are copied in memory
    // order without a transpose.
    std::vector<float> values(&m[0][0], &m[0][0] + 16);
    json n = {{"name", c.what}, {"matrix", values}};
    // True only for the first case, so the child hangs below the node that is just translated.
    if (matrices.size() == 1) n["children"] = {child};
    g.node(n);
  }
  std::vector<SceneNode> roots = importRoots(g, "matrix.gltf");
  ASSERT_EQ(roots.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const SceneNode& n = roots[i];
    expectNear(n.worldMatrix, matrices[i], 1e-4f, cases[i].what);
    // For the mirrored node only this product is compared. A matrix with a negative determinant
    // can be split in several ways, with the minus sign on another axis and a rotation to match,
    // so its single parts are not fixed.
    expectNear(n.translationMatrix * n.rotationMatrix * n.scaleMatrix, matrices[i], 1e-4f,
               cases[i].what);
    expectNear(glm::vec3(n.translationMatrix[3]), cases[i].t, 1e-5f, cases[i].what);
  }
  // The rotated-and-scaled node keeps its parts apart, so an animation of one part still works.
  expectNear(roots[1].rotationMatrix, glm::mat4_cast(cases[1].q), 1e-4f, "rotation part");
  expectNear(glm::vec3(roots[1].scaleMatrix * glm::vec4(1, 1, 1, 1)), cases[1].s, 1e-4f, "scale part");
  // Children of a matrix node sit below it.
  ASSERT_EQ(roots[0].children.size(), 1u);
  // The parent's translation (1, 2, 3) plus the child's own (0, 1, 0) gives (1, 3, 3).
  expectNear(glm::vec3(roots[0].children[0].worldMatrix[3]), glm::vec3(1, 3, 3), kEps, "child");
}

TEST(SceneLoader, SpecialRootsCamerasAndLights) {
  fixture::Gltf g;
  g.add("cameras", {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}});
  // The light definitions sit in an extension at the top of the file; a node only refers to one by
  // its index in this list.
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] =
      json::array({json{{"type", "point"}, {"name", "Lamp"}, {"color", {1, 1, 1}}}});
  json lightRef = {{"KHR_lights_punctual", {{"light", 0}}}};
  int innerCam = g.node({{"name", "Camera"}, {"camera", 0}}, false);
  int innerLight = g.node({{"name", "Light.001"}, {"extensions", lightRef}}, false);
  int nestedWater = g.node({{"name", "Water"}}, false);
  g.node({{"name", "Water"}});                                             // 0: no mesh
  g.node({{"name", "water"}});                                             // 1
  g.node({{"name", "Pool"}});                                              // 2: no mesh
  g.node({{"name", "Group"}, {"children", {innerCam, innerLight, nestedWater}}});  // 3
  g.node({{"name", "Camera"}, {"camera", 0}, {"translation", {1, 0, 0}}});  // 4
  g.node({{"name", "Light"}, {"extensions", lightRef}, {"translation", {0, 7, 0}}});  // 5
  g.node({{"name", "Camera"}, {"camera", 0}, {"translation", {2, 0, 0}}});  // 6: the later camera

  Scene scene;
  buildWithoutGl(scene, g, "roots.gltf");
  ASSERT_EQ(scene.nodes.size(), 7u);
  // None of the nodes named "Water" or "Pool" has a mesh, so both pointers stay null, yet the root
  // nodes themselves are kept in the list.
  EXPECT_EQ(scene.water, nullptr);
  EXPECT_EQ(scene.pool, nullptr);
  EXPECT_EQ(scene.nodes[0].name, "Water");
  EXPECT_EQ(scene.nodes[2].name, "Pool");
  // Camera and light below the root are imported too. The last root named "Camera" is the scene
  // camera; the named root light comes first in the list, the nested one after it.
  const SceneNode& group = scene.nodes[3];
  ASSERT_EQ(group.children.size(), 3u);
  EXPECT_TRUE(group.children[0].camera);
  EXPECT_TRUE(group.children[1].light);
  // There are three candidates: the nested camera below node 3 and the roots 4 and 6. The x
  // position of 2 checked below tells root 6 from root 4, which uses the same camera definition.
  EXPECT_EQ(scene.camera, scene.nodes[6].camera);
  expectNear(scene.camera->position, glm::vec3(2, 0, 0), kEps, "later camera");
  ASSERT_EQ(scene.lights.size(), 2u);
  // This is not file order: the nested light sits below root 3, ahead of root 5, but the root
  // light still takes the first place.
  EXPECT_EQ(scene.lights[0], scene.nodes[5].light);
  EXPECT_EQ(scene.lights[1], group.children[1].light);
  expectNear(scene.lights[0]->position, glm::vec3(0, 7, 0), kEps, "root light");
}

// The same camera is written in two ways. In layout 0 the node named "Camera" only has the
// position, and a child holds the camera and its rotation; in layout 1 a single node holds
// everything. Both must give the same view and projection.
TEST(SceneLoader, CameraImportInBothLayouts) {
  // Placed at (0, 5, 10) and turned -90 degrees about x: the camera looks straight down. The
  // file's aspect ratio is not used; its znear and zfar are.
  const float h = 0.7071068f;
  fixture::Gltf g;
  g.add("cameras", {{"type", "perspective"},
                    {"perspective", {{"yfov", 0.69}, {"znear", 0.1}, {"zfar", 50}, {"aspectRatio", 1.5}}}});
  int rotatedChild = g.node({{"name", "Camera_Orientation"}, {"camera", 0}, {"rotation", {-h, 0, 0, h}}}, false);
  g.node({{"name", "Camera"}, {"translation", {0, 5, 10}}, {"children", {rotatedChild}}});
  g.node({{"name", "Camera"}, {"camera", 0}, {"translation", {0, 5, 10}}, {"rotation", {-h, 0, 0, h}}});
  std::vector<SceneNode> roots = importRoots(g, "camera.gltf");
  ASSERT_EQ(roots.size(), 2u);
  // The vertical scale of a perspective matrix is 1 / tan(yfov / 2); half of 0.69 is 0.345, which
  // gives about 2.78.
  const float f = 1.0f / std::tan(0.345f);
  for (int layout = 0; layout < 2; ++layout) {
    std::string what = layout == 0 ? "child layout" : "own layout";
    ASSERT_TRUE(roots[static_cast<std::size_t>(layout)].camera) << what;
    const MCamera& cam = *roots[static_cast<std::size_t>(layout)].camera;
    expectNear(cam.position, glm::vec3(0, 5, 10), 1e-4f, what);
    // View space looks along -z, so the world's down direction has to land on (0, 0, -1).
    expectNear(glm::vec3(cam.view * glm::vec4(0, -1, 0, 0)), glm::vec3(0, 0, -1), 1e-5f, what);
    expectNear(cam.forward, glm::vec3(0, -1, 0), 1e-5f, what + " forward");
    expectNear(cam.right, glm::vec3(1, 0, 0), 1e-5f, what + " right");
    expectNear(cam.up, glm::vec3(0, 0, -1), 1e-5f, what + " up");
    // The offset holds the child's rotation relative to the named node, and is the identity when
    // the camera is on the node itself. The glm constructor takes w first, so (h, -h, 0, 0) is the
    // file's {-h, 0, 0, h}.
    glm::mat4 expectedOffset = layout == 0 ? glm::mat4_cast(glm::quat(h, -h, 0, 0)) : glm::mat4(1.0f);
    expectNear(cam.offset, expectedOffset, 1e-6f, what + " offset");
    EXPECT_NEAR(cam.projection[1][1], f, 1e-4f) << what;
    // Equal to the vertical scale because the aspect is 1 at import. The file's 1.5 would have
    // given about 1.86.
    EXPECT_NEAR(cam.projection[0][0], f, 1e-4f) << what;
    // The usual OpenGL depth terms with near 0.1 and far 50: -50.1 / 49.9 is about -1.004 here,
    // and -10 / 49.9 is about -0.2004 in the next check.
    EXPECT_NEAR(cam.projection[2][2], -(50.0f + 0.1f) / (50.0f - 0.1f), 1e-6f) << what;
    EXPECT_NEAR(cam.projection[3][2], -(100.0f * 0.1f) / (50.0f - 0.1f), 1e-6f) << what;
    EXPECT_EQ(cam.projection[2][3], -1.0f) << what;
    EXPECT_EQ(cam.projection[3][3], 0.0f) << what;
    EXPECT_EQ(cam.aspect, 1.0f) << what;
    EXPECT_EQ(cam.far, 50.0f) << what;
    EXPECT_NEAR(cam.yfov, 0.69f, 1e-6f) << what;
    EXPECT_NEAR(cam.near, 0.1f, 1e-7f) << what;
  }
  // After the window fit the aspect is the window's and the far plane stays at zfar.
  app.settings = Settings{};
  MCamera fitted = *roots[0].camera;
  fitted.fitToWindow();
  // Default settings give a 1280 x 720 window, so the horizontal scale shrinks by 720 / 1280 =
  // 0.5625, from about 2.78 to 1.57.
  EXPECT_NEAR(fitted.projection[0][0], f * 720.0f / 1280.0f, 1e-4f);
  EXPECT_NEAR(fitted.projection[3][2], -(100.0f * 0.1f) / (50.0f - 0.1f), 1e-6f);
}

// A matching name is not enough to make a camera or a light. Roots 0 and 1 have a mesh, which
// takes precedence; roots 2 to 5 have no mesh, but their camera or light reference is absent or
// leads nowhere.
TEST(SceneLoader, NodesThatAreNotCamerasOrLights) {
  fixture::Gltf g;
  g.add("cameras", {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}});
  int pos = fixture::positionsAlongX(g, 3);
  int mesh = g.add("meshes", {{"name", "Tri"}, {"primitives", {{{"attributes", {{"POSITION", pos}}}}}}});
  int plain = g.node({{"name", "plain"}}, false);
  g.node({{"name", "Camera"}, {"mesh", mesh}, {"camera", 0}});  // a mesh wins over the name
  g.node({{"name", "Light"}, {"mesh", mesh}});
  g.node({{"name", "Camera"}, {"children", {plain}}});          // no camera anywhere
  g.node({{"name", "Camera"}, {"camera", 5}});                  // camera outside the list
  g.node({{"name", "Light.002"}});                              // no light reference
  g.node({{"name", "Light.003"}, {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}});  // no list
  std::string log;
  std::vector<SceneNode> roots = importRoots(g, "notspecial.gltf", &log);
  ASSERT_EQ(roots.size(), 6u);
  EXPECT_TRUE(roots[0].mesh);
  EXPECT_FALSE(roots[0].camera);
  EXPECT_TRUE(roots[1].mesh);
  EXPECT_FALSE(roots[1].light);
  for (std::size_t i = 2; i < 6; ++i) {
    EXPECT_FALSE(roots[i].camera) << i;
    EXPECT_FALSE(roots[i].light) << i;
  }
  // Four warnings for the four roots without a mesh. The two roots with a mesh are valid, so they
  // must add none.
  EXPECT_EQ(fixture::countOf(log, "WARNING: "), 4) << log;
  // The line is printed before the lookup can fail, so roots 2 and 3 both show it. Root 0 does
  // not, as its mesh keeps it from being tried as a camera.
  EXPECT_EQ(fixture::countOf(log, "Loading camera..."), 2) << log;
  EXPECT_EQ(fixture::countOf(log, "Loading light Light.00"), 2) << log;
}

TEST(SceneLoader, LightImport) {
  fixture::Gltf g;
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] = json::array({
      json{{"type", "point"}, {"name", "Sun"}, {"color", {1, 0.5, 0}}, {"intensity", 10}},
      json{{"type", "spot"}, {"name", "Spot"}, {"color", {0, 1, 0}}, {"intensity", 3.5},
           {"spot", {{"innerConeAngle", 0.1}, {"outerConeAngle", 0.5}}}, {"range", 4}},
      json{{"type", "point"}, {"name", "Plain"}, {"color", {0.2, 0.3, 0.4}}},
      json{{"type", "point"}, {"intensity", 2}},
  });
  auto ref = [](int i) { return json{{"KHR_lights_punctual", {{"light", i}}}}; };
  // Used by the first case, where the node named "Light" has only the position and the reference
  // sits on its child.
  int child0 = g.node({{"name", "Light_Orientation"}, {"extensions", ref(0)}}, false);
  struct Case {
    json node;
    bool imported;
    const char* name;
    glm::vec3 color;
    float intensity;
    glm::vec3 position;
  } cases[] = {
      {{{"name", "Light"}, {"translation", {1, 2, 3}}, {"children", {child0}}}, true, "Sun", {1, 0.5f, 0}, 10, {1, 2, 3}},
      {{{"name", "Light.001"}, {"extensions", ref(1)}, {"translation", {0, 4, 0}}}, true, "Spot", {0, 1, 0}, 3.5f, {0, 4, 0}},
      {{{"name", "Light.002"}, {"extensions", ref(2)}}, true, "Plain", {0.2f, 0.3f, 0.4f}, 1, {0, 0, 0}},
      {{{"name", "Light.003"}, {"extensions", ref(3)}}, true, "", {1, 1, 1}, 2, {0, 0, 0}},
      {{{"name", "Light.004"}, {"extensions", ref(0)}, {"translation", {9, 0, 0}}}, true, "Sun", {1, 0.5f, 0}, 10, {9, 0, 0}},
      {{{"name", "Light.005"}, {"extensions", ref(9)}}, false, "", {}, 0, {}},
  };
  // Case i becomes root i, which the loop below relies on; the child was added as a free node.
  // Case 2 leaves out the intensity and expects 1. Case 3 leaves out name and colour and expects
  // an empty name and white. Case 5 refers to light 9 of a list of four.
  for (const Case& c : cases) g.node(c.node);
  Scene scene;
  std::string log;
  buildWithoutGl(scene, g, "lights.gltf", &log);
  ASSERT_EQ(scene.nodes.size(), std::size(cases));
  // Advances only for nodes that got a light, so scene.lights must follow the root order with no
  // gap for the node that failed. The check after the loop rules out extra entries.
  std::size_t listed = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const SceneNode& n = scene.nodes[i];
    ASSERT_EQ(static_cast<bool>(n.light), c.imported) << n.name;
    if (!c.imported) continue;
    EXPECT_EQ(n.light->name, c.name) << n.name;
    expectNear(n.light->color, c.color, 1e-6f, n.name + " colour");
    EXPECT_FLOAT_EQ(n.light->intensity, c.intensity) << n.name;
    expectNear(n.light->position, c.position, kEps, n.name + " position");
    ASSERT_LT(listed, scene.lights.size());
    EXPECT_EQ(scene.lights[listed++], n.light) << n.name;
  }
  EXPECT_EQ(listed, scene.lights.size());
  // What the lit pass sends for the first light.
  expectNear(scene.lights[0]->color * scene.lights[0]->intensity, glm::vec3(10, 5, 0), 1e-5f, "colour x intensity");
  EXPECT_NE(log.find("WARNING: node \"Light.005\""), std::string::npos) << log;
}

TEST(SceneLoader, FallbackCameraFramesTheScene) {
  struct Case {
    glm::vec3 lo, hi;
    float aspect;
  } cases[] = {{{-1, 0, -2}, {3, 2, 0}, 16.0f / 9.0f},
               {{-1, 0, -2}, {3, 2, 0}, 0.5f},
               {{100, 100, 100}, {900, 140, 700}, 16.0f / 9.0f},
               {{0, 0, 0}, {0.01f, 0.01f, 0.01f}, 1.0f},
               {{1, 1, 1}, {-1, -1, -1}, 1.0f}};  // empty: a unit box at the origin
  // The first two cases share one box: at 16:9 its height can limit the view, at an aspect of 0.5
  // its width does. The others change the size from 0.01 to 800 units, so a fixed distance or
  // fixed clip planes would fail.
  for (const Case& c : cases) {
    MCamera cam = framingCamera(c.lo, c.hi, c.aspect);
    // A minimum above the maximum marks a box that nothing was added to. Only the last case has
    // one, and its expected bounds become -0.5 to 0.5.
    bool empty = c.lo.x > c.hi.x;
    glm::vec3 lo = empty ? glm::vec3(-0.5f) : c.lo, hi = empty ? glm::vec3(0.5f) : c.hi;
    glm::vec3 center = (lo + hi) * 0.5f;
    glm::mat4 vp = cam.projection * cam.view;
    for (int k = 0; k < 8; ++k) {
      // The three bits of k choose the high or low side per axis: k = 5 is 101 in binary, which
      // gives hi.x, lo.y, hi.z.
      glm::vec3 corner((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
      glm::vec4 clip = vp * glm::vec4(corner, 1.0f);
      EXPECT_GT(clip.w, 0.0f);
      // A point is inside the view volume when x, y and z in clip space all lie between -w and w.
      // Comparing before the divide by w only holds for a positive w, which is checked first.
      EXPECT_LT(std::abs(clip.x), clip.w) << k;
      EXPECT_LT(std::abs(clip.y), clip.w) << k;
      EXPECT_LT(std::abs(clip.z), clip.w) << k;
    }
    glm::vec4 mid = vp * glm::vec4(center, 1.0f);
    EXPECT_NEAR(mid.x / mid.w, 0.0f, 1e-4f);
    EXPECT_NEAR(mid.y / mid.w, 0.0f, 1e-4f);
    // In front (+z) and slightly above, with the axes derived from the view.
    EXPECT_GT(cam.position.z, center.z);
    EXPECT_GT(cam.position.y, center.y);
    // The camera rises less than it stands back, so it looks down at under 45 degrees.
    EXPECT_LT(cam.position.y - center.y, cam.position.z - center.z);
    expectNear(cam.forward, glm::normalize(center - cam.position), 1e-4f, "forward");
    // A right axis of exactly +x means the camera is neither turned sideways nor rolled.
    expectNear(cam.right, glm::vec3(1, 0, 0), 1e-5f, "right");
    EXPECT_FLOAT_EQ(cam.aspect, c.aspect);
  }
}

TEST(SceneLoader, SceneWithoutCameraGetsFallback) {
  // The fallback camera takes its aspect from the window settings, so an earlier test's changes
  // would otherwise show in the 1280 / 720 check.
  app.settings = Settings{};
  fixture::Gltf g;
  g.node({{"name", "Empty"}});
  Scene scene;
  std::string log;
  buildWithoutGl(scene, g, "nocamera.gltf", &log);
  ASSERT_TRUE(scene.camera);
  EXPECT_NE(log.find("WARNING: the scene has no camera"), std::string::npos) << log;
  EXPECT_NEAR(scene.camera->aspect, 1280.0f / 720.0f, 1e-5f);
  EXPECT_NE(scene.camera->forward, glm::vec3(0.0f));
}

// The file's `scene` or the one the command line chose is built (scene.choice.scene).
TEST(SceneLoader, SceneChoice) {
  json twoScenes = {{"scenes", {{{"name", "Main"}, {"nodes", {0}}}, {{"name", "Alt"}, {"nodes", {1}}}}}};
  json twoWithDefault = twoScenes;
  twoWithDefault["scene"] = 1;
  struct Case {
    const char* what;
    json doc;
    // -1 means that the command line chose no scene.
    int chosen;
    std::vector<std::string> roots;
    const char* warning;  // the one WARNING expected, or nullptr
  } cases[] = {
      {"default scene", twoWithDefault, -1, {"b"}, nullptr},
      {"no default: scene 0", twoScenes, -1, {"a"}, nullptr},
      {"chosen scene 1", twoScenes, 1, {"b"}, nullptr},
      {"chosen scene 0 over default 1", twoWithDefault, 0, {"a"}, nullptr},
      {"chosen scene missing: the default", twoWithDefault, 5, {"b"}, "scene 5 is not in the file"},
      {"default out of range", {{"scene", 7}, {"scenes", {{{"nodes", {1, 0}}}}}}, -1, {"b", "a"},
       "the default scene 7 does not exist; scene 0 is shown"},
      {"no scenes", json::object(), -1, {}, "the file has no scene"},
      {"roots missing or repeated", {{"scenes", {{{"nodes", {1, 9, -1, 1, 0}}}}}}, -1, {"b", "a"},
       "missing root node 9"},
  };
  int i = 0;
  for (const Case& c : cases) {
    fixture::Gltf g;
    g.doc.update(c.doc);
    // Added as free nodes, so the scene lists come from the case alone. "a" is node 0 and "b" is
    // node 1: the list {1, 9, -1, 1, 0} drops the two missing indices and the second 1, leaving b,
    // a.
    g.node({{"name", "a"}}, false);
    g.node({{"name", "b"}}, false);
    app.settings = Settings{};
    Scene scene;
    // Has to be set before the build, which is when the scene to show is picked.
    scene.choice.scene = c.chosen;
    std::string log;
    buildWithoutGl(scene, g, "choice" + std::to_string(i++) + ".gltf", &log);
    std::vector<std::string> names;
    for (const SceneNode& n : scene.nodes) names.push_back(n.name);
    EXPECT_EQ(names, c.roots) << c.what;
    // Every case warns that the scene has no camera; past that only the expected warning.
    int expected = 1 + (c.warning != nullptr ? 1 : 0);
    // A lower bound only, since one case can warn more than once: the last one names both 9 and -1
    // as roots. Without an expected warning the count must be exactly 1.
    EXPECT_GE(fixture::countOf(log, "WARNING: "), expected) << c.what << "\n" << log;
    if (c.warning != nullptr) EXPECT_NE(log.find(c.warning), std::string::npos) << c.what << "\n" << log;
    else EXPECT_EQ(fixture::countOf(log, "WARNING: "), 1) << c.what << "\n" << log;
  }
}

TEST(SceneLoader, ProgressLinesInOrder) {
  fixture::Gltf g;
  g.add("cameras", {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}});
  g.doc["extensions"]["KHR_lights_punctual"]["lights"] = json::array({json{{"type", "point"}}});
  int cam = g.node({{"name", "Cam"}, {"camera", 0}}, false);
  int leaf = g.node({{"name", "Leaf"}}, false);
  g.node({{"name", "Root"}, {"children", {leaf}}});
  g.node({{"name", "Camera"}, {"children", {cam}}});
  g.node({{"name", "Light.007"}, {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}});
  // Written before the capture starts, and kept because the "Loaded glTF" line repeats the path.
  std::string path = g.write("progress.gltf");
  fixture::Capture capture;
  Scene scene;
  scene.loadScene(path);
  std::string expected = "LOAD SCENE USING SCENE CLASS\nLoaded glTF: " + path +
                         "\nLoading node: Root\nLoading node: Leaf\nLoading node: Camera\n"
                         "Loading camera...\nLoading node: Cam\nLoading node: Light.007\n"
                         "Loading light Light.007\nSCENE CLASS END\n";
  // Compares the whole output, so one extra warning fails the test. That is why the fixture has a
  // valid camera and light: a scene without a camera would add the fallback warning. A node's line
  // comes before those of its children.
  EXPECT_EQ(capture.text(), expected);
}

}  // namespace

namespace {

// Everything of the load that needs no GL context: the read, the node graph with its meshes and
// cameras and lights, and the texture images.
TEST(SceneLoader, MalformedFilesLoadWithWarnings) {
  for (const fixture::Malformed& c : fixture::malformedFiles()) {
    fixture::Capture capture;
    tinygltf::Model model;
    // The result is ignored on purpose: several of these files cannot be read at all, and the
    // steps below must cope with whatever the model then holds.
    readGltfFile(c.path, model);
    std::vector<SceneNode> roots = importRootNodes(model);
    // Goes through all meshes, not just those a node uses, so that a broken mesh is read even when
    // the node graph never reaches it.
    for (const tinygltf::Mesh& mesh : model.meshes) importMesh(model, mesh);
    // Textures are also asked for one by one, because some fixtures, such as undecodable_images,
    // have no material that refers to them.
    for (std::size_t t = 0; t < model.textures.size(); ++t)
      textureImageOf(model, static_cast<int>(t), "albedoMap");
    EXPECT_NE(capture.text().find(c.marker), std::string::npos) << c.name << "\n" << capture.text();
  }
}

// A mesh whose reading runs out of memory (address space capped just above what the process
// holds; the mesh asks for some 400 MB) is one ERROR line naming the file and the mesh, and the
// next mesh still loads.
TEST(SceneLoaderDeathTest, AnAllocationThatFailsLeavesItsMeshOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space cap";
#endif
  fixture::Gltf g;
  int plain = fixture::positionsAlongX(g, 3);
  std::vector<std::uint16_t> targets = {1};
  std::vector<float> values = {4, 4, 4};
  int indexView = g.view(targets.data(), targets.size() * sizeof(std::uint16_t));
  int valueView = g.view(values.data(), values.size() * sizeof(float));
  // The accessor has no buffer view, only a sparse part that replaces element 1 with (4, 4, 4).
  // The file stays tiny while the mesh still asks for every element, 12 bytes each.
  int big = g.add("accessors", {{"componentType", fixture::kFloat}, {"count", kMaxUnbackedElements},
                                {"type", "VEC3"},
                                {"sparse", {{"count", 1},
                                            {"indices", {{"bufferView", indexView}, {"componentType", fixture::kUShort}}},
                                            {"values", {{"bufferView", valueView}}}}}});
  g.node({{"name", "Big"}, {"mesh", g.add("meshes", {{"name", "Big"}, {"primitives", {{{"attributes", {{"POSITION", big}}}}}}})}});
  g.node({{"name", "Plain"},
          {"mesh", g.add("meshes", {{"name", "Plain"}, {"primitives", {{{"attributes", {{"POSITION", plain}}}}}}})}});
  std::string path = g.write("big_unbacked.gltf");
  // Read here, ahead of the cap, so that only the import runs short of memory.
  tinygltf::Model model;
  {
    fixture::Capture quiet;
    ASSERT_TRUE(readGltfFile(path, model));
  }
  // The statement runs in a child process, so the limit ends with it; a lowered hard limit could
  // not be raised again by an ordinary process. The first number in statm is the address space in
  // pages, and 96 MB is added to it: enough for the small mesh, too little for the big one. The
  // captured log is sent on to std::cerr because the pattern is matched against the child's
  // stderr. The exit code is 0 only for exactly one ERROR line.
  EXPECT_EXIT(
      {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (96u << 20);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = cap;
        setrlimit(RLIMIT_AS, &limit);
        std::string log;
        bool plainLoaded = false;
        {
          fixture::Capture capture;
          std::vector<SceneNode> roots = importRootNodes(model, nullptr, "big_unbacked.gltf");
          plainLoaded = roots.size() == 2 && !roots[0].mesh && roots[1].mesh &&
                        roots[1].mesh->vertexList.size() == 3;
          log = capture.text();
        }
        std::cerr << log << (plainLoaded ? "plain loaded" : "plain missing") << std::endl;
        std::_Exit(fixture::countOf(log, "ERROR: ") == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "ERROR: big_unbacked.gltf: not enough memory to load mesh \"Big\" of node \"Big\"; it is "
      "left out\n(.|\n)*plain loaded");
}

}  // namespace
