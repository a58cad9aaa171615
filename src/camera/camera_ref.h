#pragma once

#include <glm/glm.hpp>

#include "camera/mcamera.h"

struct MCamera;
struct DebugCamera;

// Whichever camera is active, seen through the contract every pass uses. Exactly one of the two
// pointers is set.
struct CameraRef {
  const MCamera* sceneCamera = nullptr;
  const DebugCamera* debugCamera = nullptr;

  glm::mat4 view() const;
  glm::mat4 projection() const;
  glm::vec3 position() const;
  glm::mat4 viewProjection() const { return projection() * view(); }
  glm::mat4 mirroredViewProjection(float h) const;
  // The forward axis, w = 1 for an orthographic projection ("camera_forward" in the shaders).
  glm::vec4 viewAxis() const { return cameraViewAxis(view(), projection()); }
  // The same for the view mirrored at a horizontal plane.
  glm::vec4 mirroredViewAxis() const {
    glm::vec4 a = viewAxis();
    return glm::vec4(a.x, -a.y, a.z, a.w);
  }
};
