#include <gtest/gtest.h>

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "scene/animation.h"
#include "scene/deform.h"
#include "scene/scene.h"

namespace {

// Assembles a glTF model in memory: every accessor gets its own view of the one buffer.
struct ModelBuilder {
  tinygltf::Model model;

  ModelBuilder() { model.buffers.resize(1); }

  int accessor(const std::vector<float>& values, int type) {
    std::vector<unsigned char>& data = model.buffers[0].data;
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = values.size() * 4;
    data.resize(data.size() + view.byteLength);
    std::memcpy(data.data() + view.byteOffset, values.data(), view.byteLength);
    model.bufferViews.push_back(view);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
    a.byteOffset = 0;
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.type = type;
    a.count = values.size() / static_cast<std::size_t>(tinygltf::GetNumComponentsInType(type));
    if (type == TINYGLTF_TYPE_SCALAR && !values.empty()) {
      a.minValues = {*std::min_element(values.begin(), values.end())};
      a.maxValues = {*std::max_element(values.begin(), values.end())};
    }
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size()) - 1;
  }

  // Adds a channel with its own sampler to `animation`.
  void channel(tinygltf::Animation& animation, int node, const std::string& path,
               const std::vector<float>& times, const std::vector<float>& values,
               const std::string& interpolation = "LINEAR") {
    tinygltf::AnimationSampler s;
    s.input = accessor(times, TINYGLTF_TYPE_SCALAR);
    s.output = accessor(values, path == "rotation" ? TINYGLTF_TYPE_VEC4
                                : path == "weights"  ? TINYGLTF_TYPE_SCALAR
                                                     : TINYGLTF_TYPE_VEC3);
    s.interpolation = interpolation;
    animation.samplers.push_back(s);
    tinygltf::AnimationChannel c;
    c.sampler = static_cast<int>(animation.samplers.size()) - 1;
    c.target_node = node;
    c.target_path = path;
    animation.channels.push_back(c);
  }
};

struct CoutToString {
  std::ostringstream text;
  std::streambuf* previous = std::cout.rdbuf(text.rdbuf());
  ~CoutToString() { std::cout.rdbuf(previous); }
};

SceneNode makeNode(int gltfIndex, glm::vec3 translation = glm::vec3(0.0f)) {
  SceneNode n;
  n.gltfIndex = gltfIndex;
  n.translationMatrix = glm::translate(glm::mat4(1.0f), translation);
  n.worldMatrix = n.translationMatrix;
  return n;
}

glm::vec3 translationOf(const glm::mat4& m) { return glm::vec3(m[3]); }

void expectNear(const glm::vec3& a, const glm::vec3& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

void expectNear(const glm::mat4& a, const glm::mat4& b, const std::string& what) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-5f) << what << " [" << c << "][" << r << "]";
}

const std::vector<float> kTimes = {0, 1, 2};
const std::vector<float> kSteps = {0, 0, 0, 2, 0, 0, 2, 4, 0};

// One translation channel on node 0, sampled at successive demo times (one frame each): the time
// sequence includes the last key, a time past the range and a restart.
TEST(Animation, TranslationKeysOverSuccessiveFrames) {
  struct Case {
    const char* interpolation;
    float time;
    glm::vec3 expected;
  } cases[] = {
      {"LINEAR", 0.5f, {1, 0, 0}},   {"LINEAR", 1.0f, {2, 0, 0}},
      {"LINEAR", 1.5f, {2, 2, 0}},   {"LINEAR", 2.5f, {2, 2, 0}},  // out of range: keeps last pose
      {"LINEAR", 2.0f, {2, 4, 0}},                                  // at the last key: its value
      {"LINEAR", 0.0f, {0, 0, 0}},                                  // restart: first key again
      {"STEP", 0.5f, {0, 0, 0}},     {"STEP", 1.0f, {2, 0, 0}},
      {"STEP", 1.5f, {2, 0, 0}},     {"STEP", 2.0f, {2, 4, 0}},
      {"BOUNCY", 0.5f, {1, 0, 0}},   // unknown interpolation: read as LINEAR
  };
  std::string current;
  Scene scene;
  for (const Case& c : cases) {
    if (current != c.interpolation) {
      current = c.interpolation;
      ModelBuilder b;
      tinygltf::Animation a;
      b.channel(a, 0, "translation", kTimes, kSteps, c.interpolation);
      b.model.animations.push_back(a);
      scene.animationClips.clear();
      scene.nodes = {makeNode(0)};
      CoutToString out;
      loadAnimations(scene, b.model);
      bool unknown = current == "BOUNCY";
      EXPECT_EQ(out.text.str().rfind("WARNING: ", 0) == 0, unknown) << out.text.str();
      EXPECT_EQ(scene.animationClips.at(0).channels[0].interpolation,
                unknown ? Interpolation::LINEAR : Interpolation(current == "STEP" ? 0 : 1));
    }
    updateAnimations(scene, c.time);
    std::string what = current + " at " + std::to_string(c.time);
    expectNear(translationOf(scene.nodes[0].worldMatrix), c.expected, what);
  }
}

TEST(Animation, CubicSplineAgainstHandComputedValues) {
  // Keys at 0 and 2 (interval 2). Translation: v0 = 0, out-tangent b0 = (1, 0, 0), in-tangent
  // a1 = (0, 2, 0), v1 = (1, 0, 0). At t = 1 (s = 0.5) the Hermite basis is 0.5, 0.125, 0.5,
  // -0.125, so p = 2 * 0.125 * b0 + 0.5 * v1 + 2 * (-0.125) * a1 = (0.75, -0.5, 0).
  // Rotation: identity to 90 degrees about z with zero tangents; halfway, normalised, is 45 degrees.
  ModelBuilder b;
  tinygltf::Animation a;
  b.channel(a, 0, "translation", {0, 2}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0},
            "CUBICSPLINE");
  float s = std::sqrt(0.5f);
  b.channel(a, 0, "rotation", {0, 2}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  //
                                       0, 0, 0, 0, 0, 0, s, s, 0, 0, 0, 0},
            "CUBICSPLINE");
  b.model.animations.push_back(a);
  Scene scene;
  scene.nodes = {makeNode(0)};
  loadAnimations(scene, b.model);
  ASSERT_EQ(scene.animationClips.at(0).channels[0].translations->size(), 6u);

  struct Case {
    float time;
    glm::vec3 translation;
    float angle;
  } cases[] = {{0.0f, {0, 0, 0}, 0.0f},
               {1.0f, {0.75f, -0.5f, 0}, glm::radians(45.0f)},
               {2.0f, {1, 0, 0}, glm::radians(90.0f)}};
  for (const Case& c : cases) {
    updateAnimations(scene, c.time);
    const SceneNode& n = scene.nodes[0];
    std::string what = "t = " + std::to_string(c.time);
    expectNear(translationOf(n.translationMatrix), c.translation, what);
    expectNear(n.rotationMatrix, glm::rotate(glm::mat4(1.0f), c.angle, glm::vec3(0, 0, 1)), what);
  }
}

TEST(Animation, ShortestPathSlerpAndTheLinearFallback) {
  glm::quat q = glm::angleAxis(1.0f, glm::normalize(glm::vec3(1, 2, 3)));
  glm::quat tiny(std::sqrt(1.0f - 9e-8f), 3e-4f, 0.0f, 0.0f);  // dot with identity above the limit
  glm::quat id(1, 0, 0, 0);
  struct Case {
    const char* what;
    glm::quat a, b;
    float factor;
    glm::vec4 expected;  // x, y, z, w
  } cases[] = {
      {"q to -q, 0.25", q, -q, 0.25f, {q.x, q.y, q.z, q.w}},
      {"q to -q, 0.5", q, -q, 0.5f, {q.x, q.y, q.z, q.w}},
      {"q to -q, 0.75", q, -q, 0.75f, {q.x, q.y, q.z, q.w}},
      {"90 degrees halfway", id, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)), 0.5f,
       {0, 0, std::sin(glm::radians(22.5f)), std::cos(glm::radians(22.5f))}},
      {"above the dot limit: linear", id, tiny, 0.5f,
       {1.5e-4f, 0, 0, 0.5f * (1.0f + tiny.w)}},
      // Non-unit keys along one direction show the missing normalisation: 1.25 x identity.
      {"linear without normalising", id, glm::quat(1.5f, 0, 0, 0), 0.5f, {0, 0, 0, 1.25f}},
  };
  for (const Case& c : cases) {
    glm::quat r = slerpShortest(c.a, c.b, c.factor);
    EXPECT_NEAR(r.x, c.expected.x, 1e-6f) << c.what;
    EXPECT_NEAR(r.y, c.expected.y, 1e-6f) << c.what;
    EXPECT_NEAR(r.z, c.expected.z, 1e-6f) << c.what;
    EXPECT_NEAR(r.w, c.expected.w, 1e-6f) << c.what;
  }

  // Through a channel: q and -q as keys give q's rotation matrix at every time in between.
  ModelBuilder b;
  tinygltf::Animation a;
  b.channel(a, 0, "rotation", {0, 1}, {q.x, q.y, q.z, q.w, -q.x, -q.y, -q.z, -q.w});
  b.model.animations.push_back(a);
  Scene scene;
  scene.nodes = {makeNode(0)};
  loadAnimations(scene, b.model);
  for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
    updateAnimations(scene, t);
    expectNear(scene.nodes[0].rotationMatrix, glm::mat4_cast(q), "q/-q at " + std::to_string(t));
  }
}

// How clips reach nodes: keys starting late, first animation per node, a channel on another node
// moving that node (as every exported rig needs), and what follows a moved node (mesh, child
// light, camera).
TEST(Animation, ClipsMoveTheirNodeAndWhatHangsBelowIt) {
  ModelBuilder b;
  tinygltf::Animation first;
  first.name = "first";
  b.channel(first, 3, "translation", {0, 2}, {0, 0, 0, 2, 0, 0});
  b.channel(first, 3, "scale", {1, 2}, {1, 1, 1, 3, 3, 3});  // keys start at 1.0
  b.channel(first, 5, "rotation", {0, 1}, {0, 0, 0, 1, 0, 0, 1, 0});  // other target: 180 about z
  tinygltf::Animation second;  // first channel also on node 3: dropped
  second.name = "second";
  b.channel(second, 3, "translation", {0, 2}, {9, 9, 9, 9, 9, 9});
  tinygltf::Animation camera;
  camera.name = "camera path";
  b.channel(camera, 7, "translation", {0, 2}, {0, 0, 10, 0, 0, 20});
  b.model.animations = {first, second, camera};

  Scene scene;
  SceneNode three = makeNode(3, {0, 5, 0});
  three.mesh = std::make_shared<Mesh>();
  SceneNode lamp = makeNode(4, {0, 1, 0});
  lamp.light = std::make_shared<MPointLight>();
  three.children.push_back(lamp);
  SceneNode five = makeNode(5, {7, 0, 0});  // turned by the clip keyed to node 3
  SceneNode cam = makeNode(7);
  cam.camera = std::make_shared<MCamera>();
  cam.camera->offset = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0));
  scene.nodes = {three, five, cam};
  scene.lights = {lamp.light};
  scene.camera = cam.camera;
  loadAnimations(scene, b.model);
  ASSERT_EQ(scene.animationClips.size(), 2u);
  EXPECT_EQ(scene.animationClips.at(0).name, "first");
  EXPECT_EQ(scene.animationClips.at(2).name, "camera path");

  updateAnimations(scene, 0.5f);
  const SceneNode& n3 = scene.nodes[0];
  // Translation by the first animation (0.5, 0, 0), not the second; before t = 1 the scale holds
  // its first key (1, 1, 1); node 5's rotation (halfway: 90 degrees about z) turns node 5 only.
  expectNear(translationOf(n3.translationMatrix), {0.5f, 0, 0}, "translation");
  expectNear(n3.scaleMatrix, glm::mat4(1.0f), "scale before its first key");
  expectNear(n3.rotationMatrix, glm::mat4(1.0f), "node 3 keeps its rotation");
  glm::mat4 quarterTurn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
  expectNear(scene.nodes[1].rotationMatrix, quarterTurn, "rotation channel of node 5");
  expectNear(scene.nodes[1].worldMatrix,
             glm::translate(glm::mat4(1.0f), glm::vec3(7, 0, 0)) * quarterTurn, "node 5 world");
  expectNear(n3.modelMatrix, n3.worldMatrix, "mesh follows");
  // The child light at local (0, 1, 0) under node 3, now at (0.5, 0, 0).
  expectNear(scene.lights[0]->position, {0.5f, 1, 0}, "child light follows");
  // The camera node at (0, 0, 12.5) with its offset (0, 1, 0) above: view = inverse(world x offset).
  glm::mat4 camWorld = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 12.5f));
  expectNear(scene.camera->view, glm::inverse(camWorld), "camera view");
  expectNear(scene.camera->position, {0, 1, 12.5f}, "camera position");
  expectNear(scene.camera->forward, {0, 0, -1}, "camera forward");

  updateAnimations(scene, 1.5f);
  expectNear(n3.scaleMatrix, glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), "scale inside its range");
}

// A channel whose keys start at 1 s holds its first key before then, whatever the node's own
// transform or weights, for every path and interpolation; past its end it keeps its last key, and
// a restart takes it back to the first. Node 0 starts at translation (5, 5, 5), a turn of 90
// degrees about x, scale 4 and weights (0.3, 0.3).
TEST(Animation, BeforeItsFirstKeyAChannelHoldsThatKey) {
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* path;
    const char* interpolation;
    std::vector<float> values;  // keys at 1 and 2; in-tangent, value, out-tangent for a spline
    std::vector<float> first, last;
  } cases[] = {
      {"translation", "LINEAR", {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
      {"translation", "STEP", {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
      {"translation", "CUBICSPLINE", {9, 9, 9, 1, 2, 3, 7, 7, 7, 8, 8, 8, 4, 5, 6, 9, 9, 9},
       {1, 2, 3}, {4, 5, 6}},
      {"rotation", "LINEAR", {0, 0, s, s, 0, 0, 0, 1}, {0, 0, s, s}, {0, 0, 0, 1}},
      {"rotation", "STEP", {0, 0, s, s, 0, 0, 0, 1}, {0, 0, s, s}, {0, 0, 0, 1}},
      {"rotation", "CUBICSPLINE",
       {0, 0, 0, 0, 0, 0, s, s, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, s, s},
       {0, 0, 0, 1}},
      {"scale", "LINEAR", {2, 2, 2, 3, 1, 1}, {2, 2, 2}, {3, 1, 1}},
      {"scale", "STEP", {2, 2, 2, 3, 1, 1}, {2, 2, 2}, {3, 1, 1}},
      {"scale", "CUBICSPLINE", {0, 0, 0, 2, 2, 2, 5, 5, 5, 5, 5, 5, 3, 1, 1, 0, 0, 0}, {2, 2, 2},
       {3, 1, 1}},
      {"weights", "LINEAR", {1, 0, 0, 1}, {1, 0}, {0, 1}},
      {"weights", "STEP", {1, 0, 0, 1}, {1, 0}, {0, 1}},
      {"weights", "CUBICSPLINE", {5, 5, 1, 0, 5, 5, 5, 5, 0, 1, 5, 5}, {1, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    ModelBuilder b;
    tinygltf::Animation a;
    b.channel(a, 0, c.path, {1, 2}, c.values, c.interpolation);
    b.model.animations.push_back(a);
    // A mesh with two morph targets on node 0, for the weights channels.
    tinygltf::Primitive primitive;
    primitive.targets.resize(2);
    b.model.meshes.resize(1);
    b.model.meshes[0].primitives.push_back(primitive);
    b.model.nodes.resize(1);
    b.model.nodes[0].mesh = 0;

    Scene scene;
    SceneNode node = makeNode(0, {5, 5, 5});
    node.rotationMatrix = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0));
    node.scaleMatrix = glm::scale(glm::mat4(1.0f), glm::vec3(4.0f));
    node.mesh = std::make_shared<Mesh>();
    node.mesh->deform = std::make_shared<MeshDeform>();
    node.mesh->deform->morphUsable = true;
    node.mesh->deform->weights = {0.3f, 0.3f};
    scene.nodes = {node};
    loadAnimations(scene, b.model);
    ASSERT_EQ(scene.animationClips.size(), 1u) << c.path << " " << c.interpolation;

    auto expectValue = [&](float time, const std::vector<float>& v, const char* which) {
      updateAnimations(scene, time);
      std::string what = std::string(c.path) + " " + c.interpolation + " at " +
                         std::to_string(time) + ": " + which;
      const SceneNode& n = scene.nodes[0];
      std::string path = c.path;
      if (path == "translation") expectNear(translationOf(n.translationMatrix), {v[0], v[1], v[2]}, what);
      if (path == "rotation")
        expectNear(n.rotationMatrix, glm::mat4_cast(glm::quat(v[3], v[0], v[1], v[2])), what);
      if (path == "scale")
        expectNear(n.scaleMatrix, glm::scale(glm::mat4(1.0f), glm::vec3(v[0], v[1], v[2])), what);
      if (path == "weights") {
        ASSERT_EQ(n.mesh->deform->weights.size(), 2u) << what;
        EXPECT_NEAR(n.mesh->deform->weights[0], v[0], 1e-5f) << what;
        EXPECT_NEAR(n.mesh->deform->weights[1], v[1], 1e-5f) << what;
      }
      // The untouched parts keep the node's own transform.
      if (path != "translation") expectNear(translationOf(n.translationMatrix), {5, 5, 5}, what);
    };
    expectValue(0.0f, c.first, "first key");
    expectValue(0.5f, c.first, "first key");
    expectValue(2.0f, c.last, "last key");
    expectValue(2.5f, c.last, "past the end");
    expectValue(0.0f, c.first, "restart");
  }
}

// Which nodes an animation moves (the kept shadow maps leave them out): a channel's target and
// everything below it, a mesh whose weights are animated (not its children), a skinned mesh one
// of whose joints moves; nodes beside them, and a skinned mesh on still joints, stay still.
TEST(Animation, MovingNodesAreMarked) {
  Scene scene;
  SceneNode carried = makeNode(1);
  SceneNode moved = makeNode(0);
  moved.children.push_back(carried);
  SceneNode morphChild = makeNode(3);
  SceneNode morphed = makeNode(2);
  morphed.mesh = std::make_shared<Mesh>();
  morphed.children.push_back(morphChild);
  SceneNode still = makeNode(4);
  auto skinned = [](int index, int skin) {
    SceneNode n = makeNode(index);
    n.mesh = std::make_shared<Mesh>();
    n.mesh->deform = std::make_shared<MeshDeform>();
    n.mesh->deform->skin = skin;
    return n;
  };
  scene.nodes = {moved, morphed, still, skinned(5, 0), skinned(6, 1)};
  scene.skins.resize(2);
  scene.skins[0].joints = {4, 1};  // joint 1 hangs below the moved node 0
  scene.skins[1].joints = {4};
  AnimationClip clip;
  ClipChannel move;
  move.targetNode = 0;
  move.translations = std::vector<glm::vec3>{glm::vec3(0.0f)};
  ClipChannel weights;
  weights.targetNode = 2;
  weights.weights = std::vector<float>{0.0f};
  clip.channels = {move, weights};
  scene.animationClips.emplace(0, clip);
  markMovingNodes(scene);
  EXPECT_TRUE(scene.nodes[0].moves) << "a channel's target";
  EXPECT_TRUE(scene.nodes[0].children[0].moves) << "below a target";
  EXPECT_TRUE(scene.nodes[1].moves) << "animated weights";
  EXPECT_FALSE(scene.nodes[1].children[0].moves) << "below animated weights";
  EXPECT_FALSE(scene.nodes[2].moves) << "beside them";
  EXPECT_TRUE(scene.nodes[3].moves) << "a skin with a moving joint";
  EXPECT_FALSE(scene.nodes[4].moves) << "a skin on still joints";
}

TEST(Animation, MalformedFilesAreSkippedWithAWarning) {
  struct Case {
    const char* what;
    void (*spoil)(tinygltf::Model&);
    bool channelKept;
  } cases[] = {
      {"sampler index out of range", [](tinygltf::Model& m) { m.animations[0].channels[0].sampler = 4; }, false},
      {"input accessor missing", [](tinygltf::Model& m) { m.animations[0].samplers[0].input = 99; }, false},
      {"output accessor missing", [](tinygltf::Model& m) { m.animations[0].samplers[0].output = -1; }, false},
      {"view past the buffer", [](tinygltf::Model& m) { m.bufferViews[1].byteLength = 4000; }, false},
      {"count past the view", [](tinygltf::Model& m) { m.accessors[1].count = 1u << 30; }, false},
      {"huge count", [](tinygltf::Model& m) { m.accessors[0].count = ~std::size_t(0) / 2; }, false},
      {"buffer index out of range", [](tinygltf::Model& m) { m.bufferViews[0].buffer = 3; }, false},
      {"wrong element type", [](tinygltf::Model& m) { m.accessors[1].type = TINYGLTF_TYPE_VEC2; }, false},
      {"no min and max", [](tinygltf::Model& m) { m.accessors[0].minValues.clear(); m.accessors[0].maxValues.clear(); }, true},
  };
  for (const Case& c : cases) {
    ModelBuilder b;
    tinygltf::Animation a;
    b.channel(a, 0, "translation", kTimes, kSteps);
    b.model.animations.push_back(a);
    c.spoil(b.model);
    Scene scene;
    scene.nodes = {makeNode(0)};
    CoutToString out;
    loadAnimations(scene, b.model);
    EXPECT_EQ(scene.animationClips.at(0).channels.size(), c.channelKept ? 1u : 0u) << c.what;
    EXPECT_EQ(out.text.str().find("WARNING: ") == 0, !c.channelKept) << c.what << ": " << out.text.str();
    updateAnimations(scene, 1.5f);
    glm::vec3 expected = c.channelKept ? glm::vec3(2, 2, 0) : glm::vec3(0);
    expectNear(translationOf(scene.nodes[0].worldMatrix), expected, c.what);
  }
}

TEST(Animation, EqualKeyTimesAndMissingValuesStayFinite) {
  // Keys 0, 1, 1, 2: at t = 1 the later of the two equal keys holds; values shorter than the keys
  // use only the keys that have a value.
  ClipChannel ch;
  ch.times = {0, 1, 1, 2};
  ch.translations = std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {7, 0, 0}};
  ch.targetNode = 0;
  ch.endTime = 2;
  AnimationClip clip;
  struct Case {
    float time;
    float x;
  } cases[] = {{1.0f, 5.0f}, {0.5f, 0.5f}, {1.5f, 6.0f}};
  for (const Case& c : cases) {
    sampleChannel(clip, ch, c.time);
    EXPECT_NEAR(translationOf(*clip.poses[0].translation).x, c.x, 1e-6f) << c.time;
  }
  ch.translations->resize(2);
  sampleChannel(clip, ch, 1.5f);
  EXPECT_NEAR(translationOf(*clip.poses[0].translation).x, 1.0f, 1e-6f);
}

}  // namespace

// A character file's clips: by default one per animated node (the file's first), with
// --animation the chosen one or all; the pose at a time is the chosen clip's.
TEST(Animation, TheChosenClipsPlay) {
  ModelBuilder b;
  tinygltf::Animation idle, walk, wave;
  idle.name = "Idle";
  b.channel(idle, 0, "translation", {0, 1}, {0, 0, 0, 1, 0, 0});
  walk.name = "Walk";  // the same node as Idle: waits to be chosen
  b.channel(walk, 0, "translation", {0, 1}, {0, 0, 0, 5, 0, 0});
  wave.name = "Wave";
  b.channel(wave, 1, "translation", {0, 1}, {0, 0, 0, 0, 2, 0});
  b.model.animations = {idle, walk, wave};
  struct Case {
    ClipChoice clips;
    int clip;
    std::vector<int> played;  // keys: the file's animation indices
    float node0x, node1y;
    const char* label;
  } cases[] = {
      {ClipChoice::Default, -1, {0, 2}, 1.0f, 2.0f, ""},
      {ClipChoice::One, 1, {1}, 5.0f, 0.0f, "clip: Walk"},
      {ClipChoice::One, 2, {2}, 0.0f, 2.0f, "clip: Wave"},
      {ClipChoice::All, -1, {0, 1, 2}, -1.0f, 2.0f, "clips: Idle, Walk, Wave"},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.choice.clips = c.clips;
    scene.choice.clip = c.clip;
    scene.nodes = {makeNode(0), makeNode(1)};
    loadAnimations(scene, b.model);
    std::vector<int> played;
    for (const auto& [key, clip] : scene.animationClips) played.push_back(key);
    EXPECT_EQ(played, c.played) << c.label;
    EXPECT_EQ(scene.playedClips, c.label);
    updateAnimations(scene, 1.0f);
    if (c.node0x >= 0.0f) EXPECT_NEAR(translationOf(scene.nodes[0].worldMatrix).x, c.node0x, 1e-5f) << c.label;
    EXPECT_NEAR(translationOf(scene.nodes[1].worldMatrix).y, c.node1y, 1e-5f) << c.label;
  }
}
