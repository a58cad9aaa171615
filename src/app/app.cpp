/*
 * Holds the single App instance and derives from its settings, flags and scene what the passes ask
 * for: frame size, camera, occlusion.
 */
#include "app/app.h"

#include <algorithm>
#include <cmath>

#include "scene/scene.h"

App app;

CameraRef activeCamera() {
  CameraRef ref;
  Scene* scene = app.scene;
  // A scene without a camera of its own falls back to the free one even with the switch off.
  if (scene != nullptr && (app.flags.debugCamera || !scene->camera) && scene->freeCamera) {
    ref.debugCamera = scene->freeCamera.get();
  } else if (scene != nullptr) {
    ref.sceneCamera = scene->camera.get();
  }
  return ref;
}

int scaledSide(int windowSide, float scale) {
  // The negated test also catches NaN, which then gives the window's side.
  if (!(scale > 0.0f) || scale >= 1.0f) return windowSide;
  long side = std::lround(static_cast<double>(windowSide) * static_cast<double>(scale));
  return static_cast<int>(std::clamp<long>(side, 2, std::max(windowSide, 2)));
}

int frameWidth() { return scaledSide(app.settings.windowWidth, app.renderScale); }
int frameHeight() { return scaledSide(app.settings.windowHeight, app.renderScale); }

bool occlusionOn() {
  return app.flags.ssao && app.settings.ssaoSampleSize > 0 && app.settings.ssaoRadius > 0.0f;
}
