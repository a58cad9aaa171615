#include "camera/mcamera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"

glm::mat4 cameraPerspective(float yfov, float aspect, float near, float far) {
  return glm::perspective(yfov, aspect, near, far);
}

float mirroredEyeHeight(float y, float h) {
  float d = y > h ? 2.0f * (y + h) : 2.0f * (y - h);
  return y - d;
}

void MCamera::fitToWindow() {
  aspect = static_cast<float>(app.settings.windowWidth) /
           static_cast<float>(app.settings.windowHeight);
  projection = cameraPerspective(yfov, aspect, near, far);
}

void MCamera::updateFromView(const glm::mat4& v) {
  view = v;
  position = glm::vec3(glm::inverse(v)[3]);
  up = glm::vec3(v[0][1], v[1][1], v[2][1]);
  right = glm::vec3(v[0][0], v[1][0], v[2][0]);
  forward = glm::cross(up, right);
}

glm::mat4 MCamera::mirroredViewProjection(float h) const {
  glm::vec3 eye(position.x, mirroredEyeHeight(position.y, h), position.z);
  const glm::vec3 n(0.0f, -1.0f, 0.0f);
  glm::vec3 f = glm::normalize(glm::reflect(forward, n));
  glm::vec3 u = -glm::normalize(glm::reflect(up, n));
  return projection * glm::lookAt(eye, eye + f, u);
}
