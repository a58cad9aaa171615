/*
 * Forwards each query to whichever camera pointer is set, with debugCamera winning when it is not
 * null. With both pointers null the sceneCamera branch would dereference null.
 */
#include "camera/camera_ref.h"

#include "camera/debug_camera.h"
#include "camera/mcamera.h"

glm::mat4 CameraRef::view() const { return debugCamera ? debugCamera->view : sceneCamera->view; }

glm::mat4 CameraRef::projection() const {
  return debugCamera ? debugCamera->projection : sceneCamera->projection;
}

glm::vec3 CameraRef::position() const {
  return debugCamera ? debugCamera->position : sceneCamera->position;
}

glm::mat4 CameraRef::mirroredViewProjection(float h) const {
  return debugCamera ? debugCamera->mirroredViewProjection(h)
                     : sceneCamera->mirroredViewProjection(h);
}
