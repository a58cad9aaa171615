#pragma once

#include <glm/glm.hpp>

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
};
