#include "app/app.h"

#include "scene/scene.h"

App app;

CameraRef activeCamera() {
  CameraRef ref;
  Scene* scene = app.scene;
  if (scene != nullptr && (app.flags.debugCamera || !scene->camera) && scene->freeCamera) {
    ref.debugCamera = scene->freeCamera.get();
  } else if (scene != nullptr) {
    ref.sceneCamera = scene->camera.get();
  }
  return ref;
}
