#include "app/reload.h"

#include <cstdio>
#include <iostream>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <tiny_gltf.h>

#include "app/app.h"
#include "app/demo_timeline.h"
#include "app/frame_loop.h"
#include "app/playback.h"
#include "render/shader.h"
#include "render/text.h"
#include "scene/scene.h"
#include "scene/scene_loader.h"

void reloadAllShaders() {
  ShaderReload result = reloadShaders();
  // The new programs start with every uniform at zero: each pass sends again what it keeps.
  if (app.scene != nullptr) {
    if (app.scene->ssaoPass) app.scene->ssaoPass->sendConstants();
    if (app.scene->water) app.scene->water->sendConstants();
  }
  // The glyph set keeps the text program's name and its projection, set once at load.
  if (app.glyphs != nullptr && app.textShader != nullptr) {
    useTextProgram(*app.glyphs, app.textShader->programId,
                   static_cast<float>(app.settings.windowWidth),
                   static_cast<float>(app.settings.windowHeight));
  }
  std::cout << "Shaders reloaded: " << result.programs - result.failed << " of " << result.programs
            << " programs";
  if (result.failed > 0) std::cout << "; " << result.failed << " kept the old program";
  std::cout << std::endl;
}

void reloadDemoScene() {
  const std::string& path = app.settings.scenePath;
  // Reading first: a file that does not load leaves the playing scene alone.
  bool readable = false;
  loadPart(path, "the scene", [&] {
    tinygltf::Model model;
    readable = readGltfFile(path, model);
  });
  if (!readable) {
    std::cout << "Scene reload failed: " << path << " did not load; the old scene stays" << std::endl;
    return;
  }
  // The scene, clips and variant chosen at start-up, looked up again by name in the new file.
  SceneChoice kept = app.sceneChoice;
  if (!chooseFromSceneFile()) {
    app.sceneChoice = kept;
    std::cout << "Scene reload failed: " << path << " lacks the chosen scene, clip or variant; the old scene stays"
              << std::endl;
    return;
  }
  Scene* old = app.scene;
  auto* fresh = new Scene(path, app.sceneChoice);
  if (fresh->camera) fresh->camera->fitToWindow();
  if (old != nullptr) {
    fresh->freeCamera = std::move(old->freeCamera);
    // The image light is prepared once; the fresh scene's lit programs take it again.
    fresh->environment = std::move(old->environment);
  }
  useFrameTargets(*fresh);
  if (fresh->environment) useImageLight(*fresh);
  if (!fresh->freeCamera) fresh->freeCamera = std::make_unique<DebugCamera>();
  createLightShadowMaps(*fresh);
  app.scene = fresh;
  delete old;
#ifdef __GLIBC__
  // The old scene's textures and buffers were large blocks; after such frees the allocator keeps
  // the memory for itself unless asked to hand it back.
  malloc_trim(0);
#endif

  // The new scene at the same demo time, every shadow map drawn afresh.
  captureLoadedPose();
  replayAnimations(*fresh, app.demoTime);
  app.redrawAllShadows = true;
  char line[64];
  std::snprintf(line, sizeof line, " at %.2f s", static_cast<double>(app.demoTime));
  std::cout << "Scene reloaded: " << path << line << std::endl;
}
