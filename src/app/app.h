#pragma once

#include "app/render_flags.h"
#include "app/settings.h"
#include "camera/camera_ref.h"
#include "platform/headless_context.h"
#include "render/gl_object.h"
#include "scene/scene_choice.h"

struct GLFWwindow;
struct Scene;
struct Shader;
struct SoundEngine;
struct GlyphSet;
struct PostPass;

// The process-wide single instances. Created during start-up and alive until exit; the passes
// reach them directly. Tests fill in what a case needs.
struct App {
  Settings settings;
  RenderFlags flags;
  GLFWwindow* window = nullptr;  // null while drawing off-screen
  HeadlessContext headless;      // the off-screen context when there is no X server
  Scene* scene = nullptr;
  // The scene, clips and variant the command line asked for, and what they came to in the scene
  // file; a reload resolves the request again.
  SceneRequest sceneRequest;
  SceneChoice sceneChoice;
  SoundEngine* audioEngine = nullptr;
  Shader* textShader = nullptr;
  GlyphSet* glyphs = nullptr;

  // Share of the window's size the scene is drawn at: the settings' scale from the start, moved
  // by the real-time demo's frame-rate control. The frame targets follow it (frameWidth()).
  float renderScale = 1.0f;

  // Frame-level render targets, the size of the frame (the window's at scale 1); the scene draws
  // its glass with the last two and the post pass's resolved frame (Scene::sceneCopyColor,
  // backNormalsTarget, backNormalsTexture name them).
  GlFramebuffer msaaTarget;
  GlTexture msaaColor;
  GlRenderbuffer msaaDepthStencil;
  GlFramebuffer backNormalsTarget;
  GlTexture backNormalsTexture;
  // Resolve, bloom and tone pass at the end of the frame.
  PostPass* post = nullptr;

  // Frame clock, single precision seconds.
  float lastTime = 0.0f;
  float deltaTime = 0.0f;
  float demoTime = 0.0f;

  // Set by a jump of the demo time (seek, reload, a recording that starts late): the next frame
  // renders every light's shadow map, also those otherwise drawn only in the first frame.
  bool redrawAllShadows = false;
  // The frame clock's time until which the demo time stays on screen after a seek.
  double seekShownUntil = -1.0;
};

extern App app;

// A side of the scene's frame: the window's side times the scale, rounded, at least 2 (the
// occlusion pass works at half of it).
int scaledSide(int windowSide, float scale);
// The scene's frame: the window's size at app.renderScale. Every scene pass draws at this size;
// the tone pass scales it up to the window and the overlays draw at the window's size.
int frameWidth();
int frameHeight();

// The occlusion pass runs and the lit pass reads it: switched on, and settings that ask for some
// (no samples or no radius leave every pixel unoccluded, so the pass is spared).
bool occlusionOn();

// The camera every pass looks through: the debug camera while the `debugCamera` switch is on,
// else the scene camera.
CameraRef activeCamera();
