/*
 * Drives the playback keys through handleKey and checks where the demo time, the node poses and
 * the morph weights end up. The tests share the global app, which points at a scene owned by the
 * test, so each one that sets the pointer clears it before the scene goes away. The loaded pose
 * has to be captured after the scene is attached and before any animation runs, because seeking
 * back restores from it. The last test checks the on-screen time text and needs no scene.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/input.h"
#include "app/playback.h"
#include "scene/animation.h"
#include "scene/deform.h"
#include "scene/scene.h"
#include "stdout_capture.h"

namespace {

// Node 0 sits at (0, 1, 0) as loaded and is moved along x from 2 s to 10 s; node 1 moves along z
// from 0 s to 30 s, so the demo (without music) lasts 30 s.
ClipChannel moveChannel(int node, float start, float end, glm::vec3 to) {
  // Two keys, at the start and the end, lead from the origin to the target. The translation
  // replaces the node's own, so node 0 drops from y = 1 to y = 0 once the channel drives it.
  ClipChannel c;
  c.targetNode = node;
  c.startTime = start;
  c.endTime = end;
  c.times = {start, end};
  c.translations = std::vector<glm::vec3>{glm::vec3(0.0f), to};
  return c;
}

SceneNode node(int index, glm::vec3 at) {
  SceneNode n;
  n.gltfIndex = index;
  n.translationMatrix = glm::translate(glm::mat4(1.0f), at);
  n.worldMatrix = n.translationMatrix;
  return n;
}

struct KeyEvent {
  int key;
  int action;
  int mods = 0;
};

struct SeekCase {
  // Becomes part of the gtest name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  float playedTo;  // the demo time (and poses) before the keys
  bool paused;
  std::vector<KeyEvent> keys;
  std::string lines;
  float demoTime;
  glm::vec3 node0;  // node 0's translation after the keys
  // Expected in the rows that land on 0 s and in no other.
  bool redrawAllShadows;
};

class Seek : public testing::TestWithParam<SeekCase> {
 protected:
  // The app is global and may carry values from an earlier test, so settings and flags start from
  // their defaults. captureLoadedPose comes last, when the nodes hold the pose that seeking back
  // must restore.
  void SetUp() override {
    app.settings = Settings{};
    app.flags = RenderFlags{};
    app.redrawAllShadows = false;
    scene.nodes = {node(0, {0.0f, 1.0f, 0.0f}), node(1, {0.0f, 0.0f, 0.0f})};
    scene.animationClips[0].channels = {moveChannel(0, 2.0f, 10.0f, {8.0f, 0.0f, 0.0f})};
    scene.animationClips[1].channels = {moveChannel(1, 0.0f, 30.0f, {0.0f, 0.0f, 30.0f})};
    app.scene = &scene;
    captureLoadedPose();
  }
  // The scene is a member of the fixture and is destroyed after this, so the global pointer must
  // not outlive it.
  void TearDown() override {
    app.scene = nullptr;
    app.flags = RenderFlags{};
    app.demoTime = 0.0f;
    app.redrawAllShadows = false;
  }
  Scene scene;
};

TEST_P(Seek, MovesTheDemoTimeAndThePoses) {
  const SeekCase& c = GetParam();
  // Poses the nodes as if the demo had run to this time, so a backward seek has something to undo.
  updateAnimations(scene, c.playedTo);
  app.demoTime = c.playedTo;
  app.flags.paused = c.paused;
  StdoutCapture capture;
  for (const KeyEvent& e : c.keys) handleKey(e.key, e.action, e.mods);
  EXPECT_EQ(capture.text(), c.lines);
  EXPECT_FLOAT_EQ(app.demoTime, c.demoTime);
  EXPECT_EQ(app.flags.paused, c.paused);
  // Column 3 of a glm matrix holds the translation.
  glm::vec3 at(scene.nodes[0].translationMatrix[3]);
  EXPECT_NEAR(at.x, c.node0.x, 1e-5f);
  EXPECT_NEAR(at.y, c.node0.y, 1e-5f);
  EXPECT_EQ(app.redrawAllShadows, c.redrawAllShadows);
  EXPECT_FLOAT_EQ(demoLength(), 30.0f);
}

constexpr int press = GLFW_PRESS;
constexpr int repeat = GLFW_REPEAT;
constexpr int release = GLFW_RELEASE;
constexpr int shift = GLFW_MOD_SHIFT;
// The y of 1 tells the loaded pose from an animated one, since the channel keeps y at 0.
const glm::vec3 loaded(0.0f, 1.0f, 0.0f);

// An arrow moves by 5 s, with Shift by 30 s, and the result is kept between 0 and the 30 s length:
// 12.5 + 30 stops at 30, and 3 - 5 stops at 0. A repeat counts like a press.
INSTANTIATE_TEST_SUITE_P(
    Keys, Seek,
    testing::Values(
        SeekCase{"RightFiveSecondsOn", 12.5f, false, {{GLFW_KEY_RIGHT, press}}, "Seek to 17.50 s\n",
                 17.5f, {8.0f, 0.0f, 0.0f}, false},
        SeekCase{"ShiftRightThirtyStopsAtTheEnd", 12.5f, true, {{GLFW_KEY_RIGHT, press, shift}},
                 "Seek to 30.00 s\n", 30.0f, {8.0f, 0.0f, 0.0f}, false},
        SeekCase{"BackBeforeAChannelStartsRestoresTheLoadedPose", 6.0f, false,
                 {{GLFW_KEY_LEFT, press}}, "Seek to 1.00 s\n", 1.0f, loaded, false},
        SeekCase{"LeftStopsAtTheStartAndRedrawsEveryShadow", 3.0f, false, {{GLFW_KEY_LEFT, press}},
                 "Seek to 0.00 s\n", 0.0f, loaded, true},
        SeekCase{"ShiftLeftThirty", 40.0f, false, {{GLFW_KEY_LEFT, press, shift}}, "Seek to 10.00 s\n",
                 10.0f, {0.0f, 1.0f, 0.0f}, false},
        SeekCase{"HomeGoesToTheStartAndStaysPaused", 7.5f, true, {{GLFW_KEY_HOME, press}},
                 "Seek to 0.00 s\n", 0.0f, loaded, true},
        SeekCase{"HeldArrowScrubsReleaseDoesNothing", 0.0f, false,
                 {{GLFW_KEY_RIGHT, press}, {GLFW_KEY_RIGHT, repeat}, {GLFW_KEY_RIGHT, release}},
                 "Seek to 5.00 s\nSeek to 10.00 s\n", 10.0f, loaded, false}),
    [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

// A morph weights channel from 2 s to 4 s played to 3 s, then a seek back to 0.5 s: the weights
// are the loaded ones again, not those of 3 s (the node's copy shares its deform with the scene).
TEST(SeekBack, PutsMorphWeightsBackAsLoaded) {
  Scene scene;
  SceneNode n = node(0, {0.0f, 0.0f, 0.0f});
  n.mesh = std::make_shared<Mesh>();
  n.mesh->deform = std::make_shared<MeshDeform>();
  n.mesh->deform->morphUsable = true;
  n.mesh->deform->weights = {0.25f, 0.0f};
  scene.nodes = {n};
  ClipChannel c;
  c.targetNode = 0;
  c.startTime = 2.0f;
  c.endTime = 4.0f;
  c.times = {2.0f, 4.0f};
  // Two weights per key, key after key: (1, 0.5) at 2 s and (0, 1) at 4 s. Halfway, at 3 s, the
  // first weight is 0.5.
  c.weights = std::vector<float>{1.0f, 0.5f, 0.0f, 1.0f};
  c.weightCount = 2;
  scene.animationClips[0].channels = {c};
  app.scene = &scene;
  captureLoadedPose();
  updateAnimations(scene, 3.0f);
  // A reference into the shared deform, read again after the seek, so the weights must be restored
  // in place.
  const std::vector<float>& weights = scene.nodes[0].mesh->deform->weights;
  // Makes sure that playing did change the weight from 0.25; otherwise the check after the seek
  // would prove nothing.
  ASSERT_NEAR(weights[0], 0.5f, 1e-5f);
  StdoutCapture capture;
  seekDemo(0.5f);
  EXPECT_NEAR(weights[0], 0.25f, 1e-6f);
  EXPECT_NEAR(weights[1], 0.0f, 1e-6f);
  app.scene = nullptr;
  app.demoTime = 0.0f;
}

TEST(DemoTimeText, ShownWhilePausedAndForAMomentAfterASeek) {
  app.demoTime = 12.5f;
  // The text shows until this time while running. Paused, it shows even at 20; unpaused, 9 is
  // still inside and 10.5 is past it.
  app.seekShownUntil = 10.0;
  app.flags.paused = true;
  EXPECT_EQ(demoTimeText(20.0), "12.50 s (paused)");
  app.flags.paused = false;
  EXPECT_EQ(demoTimeText(9.0), "12.50 s");
  EXPECT_EQ(demoTimeText(10.5), "");
  app.demoTime = 0.0f;
  app.seekShownUntil = -1.0;
}

}  // namespace
