/*
 * Holds the projection and mirroring maths, and the scene camera's methods built on it.
 * fitToWindow() sets the projection and updateFromView() the view, position and axes;
 * mirroredViewProjection() needs both to have run.
 */
#include "camera/mcamera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"

glm::mat4 cameraPerspective(float yfov, float aspect, float near, float far) {
  // The finite formula would divide infinity by infinity and fill the matrix with NaN.
  if (std::isinf(far)) return glm::infinitePerspective(yfov, aspect, near);
  return glm::perspective(yfov, aspect, near, far);
}

// With xmag = ymag = 1, aspect 2 gives (2, 1) and aspect 0.5 gives (1, 2).
glm::vec2 orthographicExtent(float xmag, float ymag, float aspect) {
  float w = std::fabs(xmag), h = std::fabs(ymag);
  // Widen whichever side the window has room for; the other keeps what the file says.
  if (w < h * aspect) w = h * aspect;
  else h = w / aspect;
  // The signs come back because a negative magnitude flips the image.
  return glm::vec2(std::copysign(w, xmag), std::copysign(h, ymag));
}

glm::mat4 cameraProjection(const MCamera& camera, float aspect) {
  if (!camera.orthographic) return cameraPerspective(camera.yfov, aspect, camera.near, camera.far);
  glm::vec2 e = orthographicExtent(camera.xmag, camera.ymag, aspect);
  return glm::ortho(-e.x, e.x, -e.y, e.y, camera.near, camera.far);
}

glm::vec4 cameraViewAxis(const glm::mat4& view, const glm::mat4& projection) {
  // The view looks down its -z; an orthographic projection keeps w = 1 (no row taking -z into w).
  glm::vec3 forward = -glm::normalize(glm::vec3(view[0][2], view[1][2], view[2][2]));
  // GLM indexes column first: this is the entry that takes z into w, -1 for a perspective.
  bool orthographic = projection[2][3] == 0.0f;
  return glm::vec4(forward, orthographic ? 1.0f : 0.0f);
}

float mirroredEyeHeight(float y, float h) {
  // For h = 1, y = 3 gives 3 - 8 = -5, and y = 0.5 gives 0.5 + 1 = 1.5.
  float d = y > h ? 2.0f * (y + h) : 2.0f * (y - h);
  return y - d;
}

void MCamera::fitToWindow() {
  aspect = static_cast<float>(app.settings.windowWidth) /
           static_cast<float>(app.settings.windowHeight);
  projection = cameraProjection(*this, aspect);
}

void MCamera::updateFromView(const glm::mat4& v) {
  view = v;
  position = glm::vec3(glm::inverse(v)[3]);
  // The rows of the view's rotation are the camera's axes in world space; up x right then points
  // down the view's -z.
  up = glm::vec3(v[0][1], v[1][1], v[2][1]);
  right = glm::vec3(v[0][0], v[1][0], v[2][0]);
  forward = glm::cross(up, right);
}

glm::mat4 MCamera::mirroredViewProjection(float h) const {
  glm::vec3 eye(position.x, mirroredEyeHeight(position.y, h), position.z);
  const glm::vec3 n(0.0f, -1.0f, 0.0f);
  glm::vec3 f = glm::normalize(glm::reflect(forward, n));
  // Reflecting turns a level camera's up to (0, -1, 0); the minus turns it back upwards.
  glm::vec3 u = -glm::normalize(glm::reflect(up, n));
  return projection * glm::lookAt(eye, eye + f, u);
}
