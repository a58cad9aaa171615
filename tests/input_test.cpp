/*
 * Feeds key, mouse button and cursor events to the input handlers and checks the switches, the
 * debug camera and the printed lines that result. The handlers take no state from the caller: they
 * read and write the global app, which the fixture resets and points at its own scene before a
 * test body runs. Tables of cases drive three parameterised suites (switch keys, movement, mouse
 * look), each replaying its events in order and then comparing the end state. Order within a case
 * matters, because flags, camera position and tracked cursor carry over from one event to the
 * next.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/input.h"
#include "scene/scene.h"
#include "stdout_capture.h"

namespace {

constexpr int release = GLFW_RELEASE;
constexpr int press = GLFW_PRESS;
constexpr int repeat = GLFW_REPEAT;

// Every test starts from the initial switches and a fresh debug camera in an empty scene.
class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    app.settings = Settings{};
    app.flags = RenderFlags{};
    // The Space cases print the demo time, so it has to be zero for "Paused at 0.00 s" to match.
    app.demoTime = 0.0f;
    scene.freeCamera = std::make_unique<DebugCamera>();
    app.scene = &scene;
  }
  void TearDown() override {
    // app outlives the test while scene is a member of the fixture, so the pointer is cleared
    // before the scene is destroyed.
    app.scene = nullptr;
    app.flags = RenderFlags{};
  }
  DebugCamera& camera() { return *scene.freeCamera; }
  Scene scene;
};

// One replay of key events with the exact text it prints and the complete switch state it ends in.
// close and polygonMode say whether at least one event reported that result.
struct SwitchCase {
  const char* name;
  std::vector<std::pair<int, int>> events;  // key, action
  std::string lines;
  RenderFlags flags;
  bool close = false;
  bool polygonMode = false;
};

// Starts from default flags, so a case names just the switch that differs and the rest are still
// checked against their defaults. The plain function pointer accepts lambdas without captures.
RenderFlags with(void (*edit)(RenderFlags&)) {
  RenderFlags f;
  edit(f);
  return f;
}

// Switches act on release, so a held key counts once: F1 with press, two repeats and release
// prints a single line. Cases that come full circle expect default flags: F4 steps the shadow mode
// 0, 1, 2, 0, and a second F2 or Space undoes the first.
const SwitchCase switchCases[] = {
    {"F4CyclesShadowMode",
     {{GLFW_KEY_F4, release}, {GLFW_KEY_F4, release}, {GLFW_KEY_F4, release}},
     "ShadowMode: 1; (0 = soft, 1 = hard, 2 = none)\n"
     "ShadowMode: 2; (0 = soft, 1 = hard, 2 = none)\n"
     "ShadowMode: 0; (0 = soft, 1 = hard, 2 = none)\n",
     RenderFlags{}},
    {"HeldF1FlipsOnceOnRelease",
     {{GLFW_KEY_F1, press}, {GLFW_KEY_F1, repeat}, {GLFW_KEY_F1, repeat}, {GLFW_KEY_F1, release}},
     "DebugQuads: 1\n", with([](RenderFlags& f) { f.debugQuads = true; })},
    {"F2TwiceTurnsHudOnAndOff", {{GLFW_KEY_F2, release}, {GLFW_KEY_F2, release}},
     "HUD: 1\nHUD: 0\n", RenderFlags{}},
    {"F3Wireframe", {{GLFW_KEY_F3, release}}, "Wireframe: 1\n",
     with([](RenderFlags& f) { f.wireframe = true; }), false, true},
    {"F5SsaoStartsOn", {{GLFW_KEY_F5, release}}, "SSAO: 0\n",
     with([](RenderFlags& f) { f.ssao = false; })},
    {"TabSilent", {{GLFW_KEY_TAB, release}}, "",
     with([](RenderFlags& f) { f.debugCamera = true; })},
    {"F11RequestsRestart", {{GLFW_KEY_F11, release}}, "",
     with([](RenderFlags& f) { f.restartRequested = true; })},
    {"EscapeClosesOnRelease", {{GLFW_KEY_ESCAPE, press}, {GLFW_KEY_ESCAPE, release}}, "",
     RenderFlags{}, true},
    {"OtherKeysAndPressesDoNothing",
     {{GLFW_KEY_Q, release}, {GLFW_KEY_F8, release}, {GLFW_KEY_F2, press}, {GLFW_KEY_TAB, press}},
     "", RenderFlags{}},
    {"F6RequestsShaderReload", {{GLFW_KEY_F6, press}, {GLFW_KEY_F6, release}}, "",
     with([](RenderFlags& f) { f.shaderReloadRequested = true; })},
    {"F7RequestsSceneReload", {{GLFW_KEY_F7, press}, {GLFW_KEY_F7, release}}, "",
     with([](RenderFlags& f) { f.sceneReloadRequested = true; })},
    {"SpacePausesOnRelease", {{GLFW_KEY_SPACE, press}, {GLFW_KEY_SPACE, repeat}, {GLFW_KEY_SPACE, release}},
     "Paused at 0.00 s\n", with([](RenderFlags& f) { f.paused = true; })},
    {"SpaceTwiceResumes", {{GLFW_KEY_SPACE, release}, {GLFW_KEY_SPACE, release}},
     "Paused at 0.00 s\nPlaying from 0.00 s\n", RenderFlags{}},
};

// The parameter comes in through WithParamInterface because InputTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class SwitchKeys : public InputTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchKeys, FlipSwitchesAndPrint) {
  const SwitchCase& c = GetParam();
  StdoutCapture capture;
  KeyResult last;
  bool close = false;
  bool polygonMode = false;
  for (auto [key, action] : c.events) {
    last = handleKey(key, action);
    // Results are gathered over the whole replay, since last is overwritten by the next event and
    // would lose an earlier request.
    close = close || last.closeWindow;
    polygonMode = polygonMode || last.polygonModeChanged;
  }
  EXPECT_EQ(capture.text(), c.lines);
  EXPECT_EQ(close, c.close);
  EXPECT_EQ(polygonMode, c.polygonMode);
  // Compared field by field so that a failure names the switch. A new member of RenderFlags needs
  // its own line here, or changes to it go unnoticed.
  const RenderFlags& f = app.flags;
  EXPECT_EQ(f.debugCamera, c.flags.debugCamera);
  EXPECT_EQ(f.debugQuads, c.flags.debugQuads);
  EXPECT_EQ(f.hud, c.flags.hud);
  EXPECT_EQ(f.wireframe, c.flags.wireframe);
  EXPECT_EQ(f.shadowMode, c.flags.shadowMode);
  EXPECT_EQ(f.ssao, c.flags.ssao);
  EXPECT_EQ(f.restartRequested, c.flags.restartRequested);
  EXPECT_EQ(f.mouseLook, c.flags.mouseLook);
  EXPECT_EQ(f.paused, c.flags.paused);
  EXPECT_EQ(f.shaderReloadRequested, c.flags.shaderReloadRequested);
  EXPECT_EQ(f.sceneReloadRequested, c.flags.sceneReloadRequested);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchKeys, testing::ValuesIn(switchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each glm call multiplies on the right, so a world point is moved by -eye first, then turned by
// yaw, then by pitch. Angles are in radians; positive yaw looks right and positive pitch looks up.
glm::mat4 yawPitchView(float yaw, float pitch, glm::vec3 eye) {
  glm::mat4 v = glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(-1.0f, 0.0f, 0.0f));
  v = glm::rotate(v, yaw, glm::vec3(0.0f, 1.0f, 0.0f));
  return glm::translate(v, -eye);
}

void expectNear(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// The first move goes along the initial look-at direction (from (0, 3, 2) towards the origin);
// after it the yaw/pitch view (level, along -z at zero angles) is in use.
const glm::vec3 eye0(0.0f, 3.0f, 2.0f);
// Must stay above moveCases: both are initialised at run time, and within one source file that
// happens in order of declaration.
const glm::vec3 lookDir = glm::normalize(glm::vec3(0.001f) - eye0);

struct MoveCase {
  const char* name;
  bool debugCamera;
  std::vector<std::pair<int, int>> events;
  glm::vec3 position;
  bool yawPitchView;  // else the initial look-at view is still in place
};

// One press or repeat moves 0.4 units. A leading Q swaps in the level view without moving, so the
// steps after it run along the axes: D, D, A gives 0.4 + 0.4 - 0.4 = 0.4 along x. Without it the
// first W follows lookDir and the second goes along -z.
const MoveCase moveCases[] = {
    {"WPressMovesAlongView", true, {{GLFW_KEY_W, press}}, eye0 + 0.4f * lookDir, true},
    {"RepeatMovesAgainReleaseNot", true,
     {{GLFW_KEY_W, press}, {GLFW_KEY_W, repeat}, {GLFW_KEY_W, release}},
     eye0 + 0.4f * lookDir + glm::vec3(0.0f, 0.0f, -0.4f), true},
    {"SBacksOff", true, {{GLFW_KEY_Q, press}, {GLFW_KEY_S, press}},
     eye0 + glm::vec3(0.0f, 0.0f, 0.4f), true},
    {"AAndDStrafe", true, {{GLFW_KEY_Q, press}, {GLFW_KEY_D, press}, {GLFW_KEY_D, repeat},
                           {GLFW_KEY_A, press}},
     eye0 + glm::vec3(0.4f, 0.0f, 0.0f), true},
    {"OtherKeyOnlyReplacesView", true, {{GLFW_KEY_Q, press}}, eye0, true},
    {"SceneCameraActiveNothingMoves", false, {{GLFW_KEY_W, press}, {GLFW_KEY_D, repeat}}, eye0,
     false},
};

class MoveKeys : public InputTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(MoveKeys, MoveTheDebugCamera) {
  const MoveCase& c = GetParam();
  app.flags.debugCamera = c.debugCamera;
  // Copied before the replay, because the handler overwrites the view in place.
  glm::mat4 initialView = camera().view;
  StdoutCapture capture;
  for (auto [key, action] : c.events) handleKey(key, action);
  EXPECT_EQ(capture.text(), "");
  expectNear(camera().position, c.position);
  glm::mat4 expectedView = c.yawPitchView ? yawPitchView(0.0f, 0.0f, c.position) : initialView;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      EXPECT_NEAR(camera().view[col][row], expectedView[col][row], 1e-5f) << col << "," << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveKeys, testing::ValuesIn(moveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tab's press counts as any other key for the active debug camera and swaps in the level view; its
// release then flips the switch off.
TEST_F(InputTest, TabPressWithDebugCameraUpdatesViewBeforeReleaseLeaves) {
  app.flags.debugCamera = true;
  handleKey(GLFW_KEY_TAB, press);
  EXPECT_EQ(camera().view, yawPitchView(0.0f, 0.0f, eye0));
  handleKey(GLFW_KEY_TAB, release);
  EXPECT_FALSE(app.flags.debugCamera);
}

TEST_F(InputTest, NoSceneIgnoresMovesButFlipsSwitches) {
  app.scene = nullptr;
  app.flags.debugCamera = true;
  // Nothing is asserted for this press beyond its returning with no scene set. The capture starts
  // after it, so the expected text covers F2 alone.
  handleKey(GLFW_KEY_W, press);
  StdoutCapture capture;
  handleKey(GLFW_KEY_F2, release);
  EXPECT_EQ(capture.text(), "HUD: 1\n");
}

// Mouse events: a button change, a mouse-look frame at a cursor position, or a camera switch.
struct MouseEvent {
  enum Kind { Button, Look, DebugOn, DebugOff } kind;
  // Button and action for Button, cursor x and y for Look, unused for the camera switches.
  int a = 0;
  int b = 0;
};
MouseEvent leftDown{MouseEvent::Button, GLFW_MOUSE_BUTTON_LEFT, press};
MouseEvent leftUp{MouseEvent::Button, GLFW_MOUSE_BUTTON_LEFT, release};
MouseEvent look(int x, int y) { return {MouseEvent::Look, x, y}; }

// Angles are in radians. firstMouse still true at the end means no cursor position was taken, so
// the last position stays 0, 0.
struct LookCase {
  const char* name;
  std::vector<MouseEvent> events;
  float yaw;
  float pitch;
  bool firstMouse;
  int lastX;
  int lastY;
};

const float halfPi = glm::radians(90.0f);

// One pixel turns 0.01 radians, right and up being positive: from (100, 100) to (110, 90) gives
// yaw 0.1 and pitch 0.1. At the limit the excess is dropped: 1000 pixels up would be 10 radians
// but stops at half pi, and 10 pixels down then gives half pi - 0.1. With the button up the cursor
// is still tracked once a drag has begun, but not while the scene camera is active, hence the full
// 1.0 in the last case.
const LookCase lookCases[] = {
    {"FirstFrameOnlyTakesCursor", {{MouseEvent::DebugOn}, leftDown, look(100, 100)},
     0.0f, 0.0f, false, 100, 100},
    {"DragTurns", {{MouseEvent::DebugOn}, leftDown, look(100, 100), look(110, 90)},
     0.1f, 0.1f, false, 110, 90},
    {"NoButtonNoTurnNoTracking", {{MouseEvent::DebugOn}, look(10, 10), look(50, 80)},
     0.0f, 0.0f, true, 0, 0},
    {"RightAndMiddleButtonsDoNothing",
     {{MouseEvent::DebugOn}, {MouseEvent::Button, GLFW_MOUSE_BUTTON_RIGHT, press},
      {MouseEvent::Button, GLFW_MOUSE_BUTTON_MIDDLE, press}, look(10, 10), look(50, 80)},
     0.0f, 0.0f, true, 0, 0},
    {"SceneCameraIgnoresMouse", {leftDown, look(10, 10), look(50, 80)}, 0.0f, 0.0f, true, 0, 0},
    {"PitchStopsAtHalfPi",
     {{MouseEvent::DebugOn}, leftDown, look(0, 1000), look(0, 0), look(0, -500)},
     0.0f, halfPi, false, 0, -500},
    {"DownwardsLeavesTheLimitAtOnce",
     {{MouseEvent::DebugOn}, leftDown, look(0, 1000), look(0, 0), look(0, 10)},
     0.0f, halfPi - 0.1f, false, 0, 10},
    {"PitchStopsAtMinusHalfPi", {{MouseEvent::DebugOn}, leftDown, look(0, 0), look(0, 400)},
     0.0f, -halfPi, false, 0, 400},
    {"TrackedAfterReleaseSoNoJump",
     {{MouseEvent::DebugOn}, leftDown, look(0, 0), leftUp, look(50, 50), leftDown, look(60, 50)},
     0.1f, 0.0f, false, 60, 50},
    {"NotTrackedWhileSceneCameraActive",
     {{MouseEvent::DebugOn}, leftDown, look(0, 0), {MouseEvent::DebugOff}, look(100, 0),
      {MouseEvent::DebugOn}, look(100, 0)},
     1.0f, 0.0f, false, 100, 0},
};

class MouseLook : public InputTest, public testing::WithParamInterface<LookCase> {};

TEST_P(MouseLook, TurnsTheDebugCamera) {
  const LookCase& c = GetParam();
  for (const MouseEvent& e : c.events) {
    switch (e.kind) {
      case MouseEvent::Button: handleMouseButton(e.a, e.b); break;
      case MouseEvent::Look: mouseLook(e.a, e.b); break;
      case MouseEvent::DebugOn: app.flags.debugCamera = true; break;
      case MouseEvent::DebugOff: app.flags.debugCamera = false; break;
    }
  }
  EXPECT_NEAR(camera().yaw, c.yaw, 1e-5f);
  EXPECT_NEAR(camera().pitch, c.pitch, 1e-5f);
  EXPECT_EQ(camera().firstMouse, c.firstMouse);
  EXPECT_EQ(camera().lastCursorX, c.lastX);
  EXPECT_EQ(camera().lastCursorY, c.lastY);
  // The yaw/pitch view is in place from the first tracked frame, even before a turn; until then
  // the look-at view remains and is not compared. The two elements are sin(pitch) * cos(yaw) and
  // -cos(pitch) * sin(yaw), so a wrong sign in either angle shows.
  if (!c.firstMouse) {
    glm::mat4 expected = yawPitchView(c.yaw, c.pitch, eye0);
    EXPECT_NEAR(camera().view[2][1], expected[2][1], 1e-5f);
    EXPECT_NEAR(camera().view[0][2], expected[0][2], 1e-5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseLook, testing::ValuesIn(lookCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, LeftButtonHoldsMouseLook) {
  handleMouseButton(GLFW_MOUSE_BUTTON_LEFT, press);
  EXPECT_TRUE(app.flags.mouseLook);
  // Releasing another button must not end a drag that the left one holds.
  handleMouseButton(GLFW_MOUSE_BUTTON_RIGHT, release);
  EXPECT_TRUE(app.flags.mouseLook);
  handleMouseButton(GLFW_MOUSE_BUTTON_LEFT, release);
  EXPECT_FALSE(app.flags.mouseLook);
}

}  // namespace
