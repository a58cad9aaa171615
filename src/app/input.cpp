/*
 * Turns key, button and cursor input into changes of app.flags, seeks and debug-camera moves. The
 * window callbacks pass their events to handleKey and handleMouseButton, which never touch the
 * window; onKey then applies what the returned KeyResult asks for. The left button only sets a
 * flag, which mouseLook reads when it is given the cursor position. Restart and reload keys
 * likewise just leave a request in app.flags.
 */
#include "app/input.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <iostream>

#include "app/app.h"
#include "app/playback.h"
#include "scene/scene.h"

namespace {

// Null without a scene or when the scene has no free camera, so callers must check; the scene
// keeps ownership.
DebugCamera* debugCameraOf() {
  if (app.scene == nullptr) return nullptr;
  return app.scene->freeCamera.get();
}

void printSwitch(const char* label, bool value) {
  std::cout << label << ": " << (value ? 1 : 0) << std::endl;
}

// W/S step along the view direction, A/D along the right axis; 0.4 units per event.
void moveDebugCamera(DebugCamera& camera, int key) {
  float s = 0.0f;
  float r = 0.0f;
  switch (key) {
    case GLFW_KEY_W: s = 0.2f; break;
    case GLFW_KEY_S: s = -0.2f; break;
    case GLFW_KEY_A: r = -0.2f; break;
    case GLFW_KEY_D: r = 0.2f; break;
    default: break;
  }
  // glm indexes column first, so these pick rows of the view matrix: its first row is the camera's
  // right axis in world space, its third the axis pointing backwards.
  const glm::mat4& v = camera.view;
  glm::vec3 right(v[0][0], v[1][0], v[2][0]);
  glm::vec3 back(v[0][2], v[1][2], v[2][2]);
  // W gives s = 0.2, so the camera moves 2 * -0.2 = -0.4 along back, which is 0.4 forwards.
  camera.position += 2.0f * (back * -s + right * r);
  // Also for keys without a step: the first key replaces the initial look-at view.
  camera.updateView();
}

}  // namespace

KeyResult handleKey(int key, int action, int mods) {
  KeyResult result;
  RenderFlags& flags = app.flags;
  // Switching on release flips a setting once per keystroke, however long the key is held. This
  // branch returns for every key, so the code below sees no releases.
  if (action == GLFW_RELEASE) {
    switch (key) {
      case GLFW_KEY_ESCAPE:
        result.closeWindow = true;
        break;
      case GLFW_KEY_TAB:
        flags.debugCamera = !flags.debugCamera;
        break;
      case GLFW_KEY_F1:
        flags.debugQuads = !flags.debugQuads;
        printSwitch("DebugQuads", flags.debugQuads);
        break;
      case GLFW_KEY_F2:
        flags.hud = !flags.hud;
        printSwitch("HUD", flags.hud);
        break;
      case GLFW_KEY_F3:
        flags.wireframe = !flags.wireframe;
        result.polygonModeChanged = true;
        printSwitch("Wireframe", flags.wireframe);
        break;
      case GLFW_KEY_F4:
        // Cycles 0, 1, 2 and back to 0.
        flags.shadowMode = (flags.shadowMode + 1) % 3;
        std::cout << "ShadowMode: " << flags.shadowMode << "; (0 = soft, 1 = hard, 2 = none)"
                  << std::endl;
        break;
      case GLFW_KEY_F5:
        flags.ssao = !flags.ssao;
        printSwitch("SSAO", flags.ssao);
        break;
      case GLFW_KEY_F11:
        flags.restartRequested = true;
        break;
      case GLFW_KEY_SPACE:
        togglePause();
        break;
      case GLFW_KEY_F6:
        flags.shaderReloadRequested = true;
        break;
      case GLFW_KEY_F7:
        flags.sceneReloadRequested = true;
        break;
      default:
        break;
    }
    return result;
  }
  // Seeks act on the press and on every key repeat, so holding an arrow scrubs on.
  if (action == GLFW_PRESS || action == GLFW_REPEAT) {
    // No range check is needed here, as seekDemo limits the time: Left at 3 s asks for -2 s and
    // lands on 0.
    float jump = (mods & GLFW_MOD_SHIFT) != 0 ? 30.0f : 5.0f;
    switch (key) {
      case GLFW_KEY_LEFT: seekDemo(app.demoTime - jump); return result;
      case GLFW_KEY_RIGHT: seekDemo(app.demoTime + jump); return result;
      case GLFW_KEY_HOME: seekDemo(0.0f); return result;
      default: break;
    }
  }
  // Seek keys have already returned, so they work without the debug camera and never move it.
  if ((action == GLFW_PRESS || action == GLFW_REPEAT) && flags.debugCamera) {
    if (DebugCamera* camera = debugCameraOf()) moveDebugCamera(*camera, key);
  }
  return result;
}

void handleMouseButton(int button, int action) {
  if (button != GLFW_MOUSE_BUTTON_LEFT) return;
  if (action == GLFW_PRESS) app.flags.mouseLook = true;
  if (action == GLFW_RELEASE) app.flags.mouseLook = false;
}

void mouseLook(int x, int y) {
  if (!app.flags.debugCamera) return;
  DebugCamera* camera = debugCameraOf();
  if (camera == nullptr) return;
  if (app.flags.mouseLook) {
    int previousX = camera->lastCursorX;
    // The first drag has no earlier position to compare with; taking the current one makes dx and
    // dy 0, so the view does not jump.
    if (camera->firstMouse) {
      camera->lastCursorY = y;
      previousX = x;
      camera->firstMouse = false;
    }
    camera->lastCursorX = x;
    int dx = x - previousX;
    int dy = camera->lastCursorY - y;  // cursor up turns the view up
    camera->lastCursorY = y;
    // Angles are in radians: 10 pixels to the right add 0.1 to the yaw.
    camera->yaw = static_cast<float>(dx) * 0.01f + camera->yaw;
    camera->pitch = static_cast<float>(dy) * 0.01f + camera->pitch;
    // Stops the pitch at straight up and straight down, so the view cannot tip over backwards.
    const float limit = glm::radians(90.0f);
    if (camera->pitch > limit) camera->pitch = limit;
    if (camera->pitch < -limit) camera->pitch = -limit;
    camera->updateView();
  }
  // Once mouse look has been used, the cursor is tracked in every debug-camera frame so a new
  // drag does not jump.
  if (!camera->firstMouse) {
    camera->lastCursorX = x;
    camera->lastCursorY = y;
  }
}

void onKey(GLFWwindow* window, int key, int /*scancode*/, int action, int mods) {
  KeyResult result = handleKey(key, action, mods);
  if (result.closeWindow) glfwSetWindowShouldClose(window, GLFW_TRUE);
  if (result.polygonModeChanged) {
    glPolygonMode(GL_FRONT_AND_BACK, app.flags.wireframe ? GL_LINE : GL_FILL);
  }
}

void onMouseButton(GLFWwindow* /*window*/, int button, int action, int /*mods*/) {
  handleMouseButton(button, action);
}
