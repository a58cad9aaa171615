/*
 * Builds the view and projection of a camera held as yaw, pitch and position. After changing any
 * of these, call updateView(), because view and up are stored, not computed on demand.
 */
#include "camera/debug_camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "camera/mcamera.h"

namespace {

glm::mat4 yawPitchView(float yaw, float pitch, const glm::vec3& eye) {
  glm::mat4 v(1.0f);
  // The calls multiply on the right, so a point is moved by -eye first, then turned by yaw, then
  // by pitch.
  v = glm::rotate(v, pitch, glm::vec3(-1.0f, 0.0f, 0.0f));
  v = glm::rotate(v, yaw, glm::vec3(0.0f, 1.0f, 0.0f));
  return glm::translate(v, -eye);
}

}  // namespace

DebugCamera::DebugCamera() {
  const Settings& s = app.settings;
  aspect = static_cast<float>(s.windowWidth) / static_cast<float>(s.windowHeight);
  projection = cameraPerspective(s.cameraFov, aspect, s.cameraNear, s.cameraFar);
  view = glm::lookAt(position, glm::vec3(0.001f), up);
}

void DebugCamera::updateView() {
  view = yawPitchView(yaw, pitch, position);
  up = glm::vec3(view[0][1], view[1][1], view[2][1]);
}

glm::mat4 DebugCamera::mirroredViewProjection(float h) const {
  // Negating the pitch mirrors the viewing direction; yaw is unaffected by a horizontal plane.
  glm::vec3 eye(position.x, mirroredEyeHeight(position.y, h), position.z);
  return projection * yawPitchView(yaw, -pitch, eye);
}
