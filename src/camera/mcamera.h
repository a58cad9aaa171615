#pragma once

#include <glm/glm.hpp>

// The scene camera, imported from the glTF file and moved by its node's animation.
struct MCamera {
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  glm::mat4 offset{1.0f};  // camera matrix relative to the node that carries it
  glm::vec3 position{0.0f};
  glm::vec3 up{0.0f};
  glm::vec3 right{0.0f};
  glm::vec3 forward{0.0f};
  float aspect = 1.0f;
  float near = 0.1f;
  float far = 1000.0f;  // infinite for a perspective camera whose file gives no zfar
  float yfov = 0.8f;
  // An orthographic camera shows at least xmag either side of its axis horizontally and ymag
  // vertically, whatever the window's shape.
  bool orthographic = false;
  float xmag = 1.0f;
  float ymag = 1.0f;

  // Rebuilds the projection for the window's aspect (reads the window size from the settings).
  void fitToWindow();
  // Takes a view matrix and derives position and the three axes from it.
  void updateFromView(const glm::mat4& v);
  // projection x (view mirrored at the horizontal plane y = -h).
  glm::mat4 mirroredViewProjection(float h) const;
};

// GLM's right-handed perspective with clip depth -1..1; an infinite far plane makes it GLM's
// infinite perspective.
glm::mat4 cameraPerspective(float yfov, float aspect, float near, float far);

// The half width and half height an orthographic camera shows in a window of the given aspect:
// the smallest box of that aspect that holds xmag x ymag, so nothing is stretched or cut.
glm::vec2 orthographicExtent(float xmag, float ymag, float aspect);

// The camera's projection for a target of the given aspect (perspective or orthographic).
glm::mat4 cameraProjection(const MCamera& camera, float aspect);

// The view's forward axis in world space, with w = 1 where the projection is orthographic (its
// rays run parallel) and 0 where it is a perspective.
glm::vec4 cameraViewAxis(const glm::mat4& view, const glm::mat4& projection);

// Eye height mirrored the way both cameras mirror it: at y = -h above -h, else at y = h.
float mirroredEyeHeight(float y, float h);
