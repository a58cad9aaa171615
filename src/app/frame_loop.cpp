#include "app/frame_loop.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "app/adaptive_scale.h"
#include "app/app.h"
#include "app/data_paths.h"
#include "app/command_line.h"
#include "app/frame_clock.h"
#include "app/gl_device.h"
#include "app/input.h"
#include "app/playback.h"
#include "app/reload.h"
#include "app/settings.h"
#include "app/sound_engine.h"
#include "platform/frame_timer.h"
#include "platform/gpu_frame_timer.h"
#include "platform/headless_context.h"
#include "render/debug_quads.h"
#include "render/deform_gpu.h"
#include "render/lit_pass.h"
#include "render/material_gpu.h"
#include "render/point_shadow_pass.h"
#include "render/post_pass.h"
#include "render/projected_shadow_pass.h"
#include "render/refraction_pass.h"
#include "render/shadow_faces.h"
#include "render/sky_pass.h"
#include "render/shader.h"
#include "render/text.h"
#include "render/text_layout.h"
#include "render/view_culling.h"
#include "scene/animation.h"
#include "scene/scene.h"

namespace {

// After a fatal start-up error the console waits for a key press, but only when someone can
// press one: without a terminal on standard input the program ends at once.
void pauseForUser() {
  if (isatty(STDIN_FILENO) == 0) return;
  std::cout << "Press Enter to continue . . ." << std::endl;
  std::string line;
  std::getline(std::cin, line);
}

bool hasCamera(const CameraRef& camera) {
  return camera.sceneCamera != nullptr || camera.debugCamera != nullptr;
}

// The window's size; the scene's frame is frameWidth() x frameHeight().
int width() { return app.settings.windowWidth; }
int height() { return app.settings.windowHeight; }

// Runs a shadow pass; when every map is due again (a jump to the start, a reload) it runs at demo
// time 0, where the schedule renders every light, as in the first frame.
void renderDueShadows(void (*pass)()) {
  if (!app.redrawAllShadows) {
    pass();
    return;
  }
  float demoTime = app.demoTime;
  app.demoTime = 0.0f;
  pass();
  app.demoTime = demoTime;
}

// What the frame drew after the scene copy resolved it (see stepCopyScene). Everywhere outside
// that stretch, so that a resolve with no copy before it takes the whole frame.
DrawnArea drawnAfterCopy{Box{}, true};

}  // namespace

bool openWindow() {
  // The windowing library aborts on a window of 0 or fewer pixels: bound the sizes first.
  boundSettings(app.settings, DeviceLimits{});
  if (glfwInit() == GLFW_FALSE) return false;
  bool debug = glDebugRequested();
  glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, debug ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  glfwWindowHint(GLFW_REFRESH_RATE, 30);
  GLFWmonitor* monitor = app.settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
  app.window = glfwCreateWindow(width(), height(), app.settings.windowTitle.c_str(), monitor,
                                nullptr);
  if (app.window == nullptr) {
    glfwTerminate();
    return false;
  }
  glfwMakeContextCurrent(app.window);
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) {
    glfwTerminate();
    app.window = nullptr;
    return false;
  }
  if (debug) enableGlDebugOutput();
  // The device may allow less than every 4.3 device does.
  boundSettings(app.settings, queryDeviceLimits());
  app.renderScale = app.settings.renderScale;
  glfwSetKeyCallback(app.window, onKey);
  glfwSetMouseButtonCallback(app.window, onMouseButton);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  return true;
}

bool openHeadless() {
  boundSettings(app.settings, DeviceLimits{});
  std::string error;
  bool debug = glDebugRequested();
  if (!openHeadlessContext(app.headless, width(), height(), error, debug)) {
    std::cout << "ERROR: No display and no off-screen OpenGL 4.3 context: " << error << std::endl;
    return false;
  }
  if (debug) enableGlDebugOutput();
  boundSettings(app.settings, queryDeviceLimits());
  app.renderScale = app.settings.renderScale;
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  return true;
}

bool openContext() {
  if (!haveDisplay()) return openHeadless();
  if (openWindow()) return true;
  std::cout << "ERROR: Failed to start GLFW" << std::endl;
  return false;
}

void presentFrame() {
  if (app.window != nullptr) glfwSwapBuffers(app.window);
  else glFlush();
}

void loadText() {
  app.textShader = new Shader("assets/shader/text.vert", "assets/shader/text.frag");
  app.glyphs = new GlyphSet(loadGlyphs(app.textShader->programId, static_cast<float>(width()),
                                       static_cast<float>(height())));
}

void drawSplash() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (app.glyphs != nullptr) drawHudText(*app.glyphs, "Let's get vorbel!", 20.0f, 100.0f, 0.5f);
  presentFrame();
}

bool chooseFromSceneFile() {
  app.sceneChoice = SceneChoice{};
  const SceneRequest& request = app.sceneRequest;
  if (request.scene.empty() && request.animation.empty() && request.variant.empty()) return true;
  GltfNames names;
  if (!readGltfNames(app.settings.scenePath, names)) return true;
  std::string error;
  if (resolveSceneChoice(names, request, app.sceneChoice, error)) return true;
  std::cout << "ERROR: " << error << std::endl;
  return false;
}

void loadDemoScene() {
  app.scene = new Scene(app.settings.scenePath, app.sceneChoice);
  Scene& scene = *app.scene;
  if (scene.camera) scene.camera->fitToWindow();
  scene.freeCamera = std::make_unique<DebugCamera>();
  createLightShadowMaps(scene);
  scene.environment = environmentForScene(!scene.lights.empty());
  if (scene.environment) useImageLight(scene);
}

void createLightShadowMaps(Scene& scene) {
  scene.pointShadow.createShadowMaps(scene.lights);
  scene.projectedShadow.createShadowMaps(
      scene.lights, std::min(static_cast<int>(scene.lights.size()), maxLights),
      app.settings.shadowMapSize);
}

void useImageLight(Scene& scene) {
  scene.skyShader = std::make_unique<Shader>("assets/shader/sky.vert", "assets/shader/sky.frag");
  // The lit programs are built once more with image light in place of the flat ambient.
  scene.pbrShader = std::make_unique<Shader>("assets/shader/texture.vert",
                                             "assets/shader/texture_pbr.frag", nullptr,
                                             imageLightDefine);
  if (scene.pool) {
    scene.pool->program = std::make_unique<Shader>("assets/shader/texture.vert",
                                                   "assets/shader/pool.frag", nullptr,
                                                   imageLightDefine);
  }
  scene.refractiveShader = std::make_unique<Shader>("assets/shader/refractive.vert",
                                                    "assets/shader/refractive.frag", nullptr,
                                                    imageLightDefine);
  if (scene.water) scene.water->useProgram(std::make_unique<Shader>(
      "assets/shader/Water.vert", "assets/shader/Water.frag", nullptr, imageLightDefine));
}

void createRenderTargets() {
  // More samples than the device offers would leave every multisampled target incomplete.
  int deviceMax = 0;
  int colorMax = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &deviceMax);
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colorMax);
  if (colorMax < deviceMax) deviceMax = colorMax;
  int samples = clampSampleCount(app.settings.msaaSamples, deviceMax);
  if (samples != app.settings.msaaSamples) {
    std::cout << "WARNING: " << app.settings.msaaSamples
              << " MSAA samples are not supported; using " << samples << std::endl;
    app.settings.msaaSamples = samples;
  }

  // A second call (a new window size or scale) replaces the targets; the old ones are deleted.
  const int w = frameWidth();
  const int h = frameHeight();
  app.msaaTarget = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
  app.msaaColor = GlTexture::create();
  // One sample: a plain target, which lets the rasteriser test depth before shading.
  const GLenum colorTarget = samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
  glBindTexture(colorTarget, app.msaaColor);
  // Linear light in half floats: exposure, tone curve and sRGB come once, at the end of the frame.
  if (samples > 1) {
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA16F, w, h, GL_TRUE);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glBindTexture(colorTarget, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, colorTarget, app.msaaColor, 0);
  app.msaaDepthStencil = GlRenderbuffer::create();
  glBindRenderbuffer(GL_RENDERBUFFER, app.msaaDepthStencil);
  if (samples > 1) {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            app.msaaDepthStencil);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::cout << "ERROR::FRAMEBUFFER:: Framebuffer is not complete!" << std::endl;
  }

  app.backNormalsTarget = GlFramebuffer::create();
  glBindFramebuffer(GL_FRAMEBUFFER, app.backNormalsTarget);
  app.backNormalsTexture = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, app.backNormalsTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         app.backNormalsTexture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  delete app.post;
  app.post = new PostPass(w, h, width(), height());

  if (app.scene != nullptr) useFrameTargets(*app.scene);
}

void useFrameTargets(Scene& scene) {
  // The glass reads the opaque scene from the frame the post pass resolved (see stepCopyScene).
  scene.sceneCopyColor = app.post != nullptr ? static_cast<unsigned int>(app.post->hdrTexture) : 0u;
  scene.backNormalsTarget = app.backNormalsTarget;
  scene.backNormalsTexture = app.backNormalsTexture;
  if (scene.ssaoPass) scene.ssaoPass->resize(frameWidth(), frameHeight());
  if (scene.water) scene.water->resize(frameWidth(), frameHeight());
}

void setRenderScale(float scale) {
  int w = frameWidth(), h = frameHeight();
  app.renderScale = scale;
  if (frameWidth() != w || frameHeight() != h) createRenderTargets();
}

void startClock() {
  app.lastTime = static_cast<float>(timerSeconds());
  app.deltaTime = 0.0f;
  app.demoTime = 0.0f;
}

void closeWindow() {
  // Everything that holds GL objects goes while the context is still there.
  app.msaaTarget.reset();
  app.msaaColor.reset();
  app.msaaDepthStencil.reset();
  app.backNormalsTarget.reset();
  app.backNormalsTexture.reset();
  delete app.post;
  app.post = nullptr;
  delete app.scene;
  app.scene = nullptr;
  delete app.glyphs;
  app.glyphs = nullptr;
  delete app.textShader;
  app.textShader = nullptr;
  destroySoundEngine(app.audioEngine);
  app.audioEngine = nullptr;
  if (app.window != nullptr) {
    glfwTerminate();
    app.window = nullptr;
  }
  closeHeadlessContext(app.headless);
}

void stepAnimation() {
  glEnable(GL_DEPTH_TEST);
  if (app.scene != nullptr) {
    updateAnimations(*app.scene, app.demoTime);
    uploadDeformations(*app.scene);
  }
  if (!app.flags.paused) app.demoTime += app.deltaTime;
}

void stepMusicFade() { fadeMusic(app.audioEngine); }

void stepShadows() {
  if (app.scene == nullptr || app.flags.shadowMode > 1) return;
  glViewport(0, 0, app.settings.shadowMapSize, app.settings.shadowMapSize);
  renderDueShadows([] { renderShadowMaps(*app.scene); });
}

void stepProjectedShadows() {
  if (app.scene == nullptr || app.flags.shadowMode > 1) return;
  renderDueShadows([] { renderProjectedShadows(*app.scene); });
  // Both kinds of map are drawn afresh: the next frames keep to the schedule.
  app.redrawAllShadows = false;
}

void stepAmbientOcclusion() {
  if (!occlusionOn() || app.scene == nullptr || !app.scene->ssaoPass) return;
  CameraRef camera = activeCamera();
  if (!hasCamera(camera)) return;
  glViewport(0, 0, app.scene->ssaoPass->width, app.scene->ssaoPass->height);
  app.scene->ssaoPass->geometryPass(camera);
}

void stepWaterTextures() {
  glViewport(0, 0, frameWidth(), frameHeight());
  glEnable(GL_CLIP_DISTANCE0);
  if (app.scene != nullptr && app.scene->water && hasCamera(activeCamera())) {
    app.scene->water->renderWaterTextures();
  }
  glDisable(GL_CLIP_DISTANCE0);
}

void stepBackNormals() {
  if (app.scene != nullptr && hasCamera(activeCamera())) drawBackNormals();
}

void stepLitScene() {
  // Wireframe too goes through the linear target, so that it is tone mapped like the rest.
  glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (app.scene != nullptr && hasCamera(activeCamera())) drawLitScene();
}

void stepSky() {
  if (app.scene != nullptr && hasCamera(activeCamera())) drawSky();
}

void stepWater() {
  if (app.scene == nullptr || !app.scene->water) return;
  CameraRef camera = activeCamera();
  if (!hasCamera(camera)) return;
  glDisable(GL_CULL_FACE);
  app.scene->water->drawWater(camera.viewProjection(), camera.position(),
                              waterLightPosition(app.scene->lights), app.scene->textures,
                              app.flags.debugCamera);
  glEnable(GL_CULL_FACE);
}

void stepBlendedBehindGlass() {
  if (app.scene != nullptr && hasCamera(activeCamera())) drawBlendedScene(BlendedLayer::BehindGlass);
}

void stepBlendedOverGlass() {
  glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
  if (app.scene != nullptr && hasCamera(activeCamera())) drawBlendedScene(BlendedLayer::InFrontOfGlass);
}

// The glass reads the opaque picture: the frame is resolved here, once, into the post pass's
// input, which is the glass's copy; the last resolve then redoes only the pixels round what the
// glass and the draws over it changed. Without culling (the comparison run) it redoes them all.
void stepCopyScene() {
  drawnArea = nullptr;
  if (app.post == nullptr) return;
  app.post->resolve(app.msaaTarget);
  drawnAfterCopy = DrawnArea{};
  if (app.flags.culling) drawnArea = &drawnAfterCopy;
  else drawnAfterCopy.everywhere = true;
}

void stepRefraction() {
  glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
  if (app.scene != nullptr && hasCamera(activeCamera())) drawRefraction();
}

void stepTransmission() {
  glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
  if (app.scene != nullptr && hasCamera(activeCamera())) drawTransmissiveScene();
}

void stepResolve() {
  drawnArea = nullptr;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_DEPTH_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (app.post == nullptr) return;
  if (drawnAfterCopy.everywhere) {
    app.post->resolve(app.msaaTarget);
  } else if (!drawnAfterCopy.box.empty()) {
    // Two pixels more for the rounding of the box's corners.
    app.post->resolve(app.msaaTarget, screenPixels(activeCamera().viewProjection(), drawnAfterCopy.box,
                                                   frameWidth(), frameHeight(), 2));
  }
  drawnAfterCopy = DrawnArea{Box{}, true};
}

void stepBloom() {
  if (app.post != nullptr && app.settings.bloom) app.post->bloom(app.settings.exposure);
}

void stepToneMap() {
  if (app.post != nullptr) {
    app.post->toneMap(0, app.settings.exposure, app.settings.bloom, app.settings.bloomStrength);
  }
  // The overlays are drawn filled even in wireframe; stepEndOverlays puts the lines back.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void stepDebugQuads() {
  if (app.flags.debugQuads && app.scene != nullptr) drawDebugQuads();
}

void stepHud() {
  if (app.glyphs == nullptr) return;
  float w = static_cast<float>(width());
  float h = static_cast<float>(height());
  if (app.flags.hud) {
    std::string line = frameTimeText(app.deltaTime, app.scene != nullptr ? app.scene->playedClips : "");
    // A line that names clips may be longer than the room right of 0.7 w: it moves left to fit.
    float x = w - 0.3f * w;
    std::vector<GlyphQuad> quads;
    if (app.scene != nullptr && !app.scene->playedClips.empty())
      quads = layoutText(*app.glyphs, line, 0.0f, 0.0f, 0.5f);
    if (!quads.empty()) x = std::max(0.0f, std::min(x, w - 0.02f * w - quads.back().vertices[8]));
    drawHudText(*app.glyphs, line, x, h - 0.05f * h, 0.5f);
  }
  if (app.flags.debugCamera) {
    drawHudText(*app.glyphs, "DEBUGCAM", 0.05f * w, h - 0.05f * h, 0.5f);
  }
  std::string demoTime = demoTimeText(app.lastTime);
  if (!demoTime.empty()) drawHudText(*app.glyphs, demoTime, 0.05f * w, 0.05f * h, 0.5f);
}

void stepEndOverlays() {
  if (app.flags.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

void stepClock() { advanceClock(static_cast<float>(timerSeconds())); }

void stepInput() { glfwPollEvents(); }

void stepMouseLook() {
  double x = 0.0;
  double y = 0.0;
  glfwGetCursorPos(app.window, &x, &y);
  mouseLook(static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y)));
}

void stepMusicRestart() { restartMusic(app.audioEngine); }

void stepReload() {
  if (app.flags.shaderReloadRequested) {
    app.flags.shaderReloadRequested = false;
    reloadAllShaders();
  }
  if (app.flags.sceneReloadRequested) {
    app.flags.sceneReloadRequested = false;
    reloadDemoScene();
  }
}

void drawFrame() {
  drawCounts = DrawCounts{};
  stepAnimation();
  stepMusicFade();
  stepShadows();
  stepProjectedShadows();
  stepAmbientOcclusion();
  stepWaterTextures();
  stepBackNormals();
  stepLitScene();
  stepSky();
  stepWater();
  stepBlendedBehindGlass();
  stepCopyScene();
  stepRefraction();
  stepTransmission();
  stepBlendedOverGlass();
  stepResolve();
  stepBloom();
  stepToneMap();
  stepDebugQuads();
  stepHud();
  stepEndOverlays();
}

int runVorbel(const CommandLine& options) {
  // A missing settings file is not fatal: the warning announces the defaults, and they are used.
  readRunSettings(options.settingsPath, app.settings);
  if (!options.scenePath.empty()) app.settings.scenePath = options.scenePath;
  // Names the file lacks end the run before any window opens.
  app.sceneRequest = options.choose;
  if (!chooseFromSceneFile()) return 2;
  if (!openWindow()) {
    std::cout << "ERROR: Failed to start GLFW" << std::endl;
    if (!haveDisplay()) {
      std::cout << "The real-time demo needs a display (DISPLAY is not set); "
                   "vorbel --record FILE renders the demo without one." << std::endl;
    }
    pauseForUser();
    return 1;
  }
  app.audioEngine = createSoundEngine();
  loadText();
  drawSplash();
  loadDemoScene();
  captureLoadedPose();
  createRenderTargets();
  startClock();
  std::cout << "******( 0 0 )************( 0 0 )***********( 0 0 )******" << std::endl;
  std::cout << "Let's get the party started" << std::endl;
  if (app.audioEngine != nullptr) playSound2D(*app.audioEngine, dataPath(musicPath));

  // Only the real-time demo holds a frame rate: recordings, films, the benchmark and its shots
  // keep the settings' scale and stay the same from run to run.
  const bool holdRate = app.settings.targetFps > 0;
  AdaptiveScale rateControl = adaptiveScaleFor(app.settings.targetFps, app.renderScale);
  GpuFrameTimer gpuTimer;
  if (holdRate) setRenderScale(rateControl.scale);

  while (glfwGetKey(app.window, GLFW_KEY_ESCAPE) != GLFW_PRESS &&
         glfwWindowShouldClose(app.window) == GLFW_FALSE) {
    if (holdRate) {
      double start = timerSeconds();
      gpuTimer.begin();
      drawFrame();
      gpuTimer.end(app.renderScale, static_cast<float>(timerSeconds() - start));
      // Frames drawn before the last change of scale (the answers come a few frames late) no
      // longer count.
      float seconds = 0.0f, drawnAt = 0.0f;
      while (gpuTimer.collect(seconds, drawnAt)) {
        if (drawnAt == app.renderScale) setRenderScale(rateControl.update(seconds));
      }
    } else {
      drawFrame();
    }
    stepClock();
    stepInput();
    stepMouseLook();
    stepMusicRestart();
    stepReload();
    presentFrame();
  }

  gpuTimer.release();
  closeWindow();
  return 0;
}
