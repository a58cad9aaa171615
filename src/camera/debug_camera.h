#pragma once

#include <glm/glm.hpp>

// The free camera steered with W/A/S/D and a left-button drag.
struct DebugCamera {
  glm::vec3 position{0.0f, 3.0f, 2.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  float aspect = 1.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
  bool firstMouse = true;
  int lastCursorX = 0;
  int lastCursorY = 0;

  // Reads the field of view, near and far planes and the window size from the settings.
  DebugCamera();
  void updateView();
  glm::mat4 mirroredViewProjection(float h) const;
};
