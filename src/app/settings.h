#pragma once

#include <string>

// Every tunable start-up value, read once from "assets/settings.ini" and read-only afterwards.
struct Settings {
  std::string windowTitle = "VORBEL";
  bool fullscreen = false;
  int windowHeight = 720;
  int windowWidth = 1280;
  int msaaSamples = 8;
  float cameraFov = 60.0f * 0.0174533f;  // radians; the file holds degrees
  float cameraNear = 0.1f;
  float cameraFar = 100.0f;
  float ssaoBias = 0.001f;
  float ssaoRadius = 2.0f;
  float ssaoStrength = 2.0f;
  int ssaoSampleSize = 16;
  float shadowBias = 0.05f;
  int shadowSamples = 15;
  int shadowMapSize = 1024;
  std::string scenePath = "assets/models/All/sphere.gltf";
  // Image light: an equirectangular Radiance .hdr file (empty: none), its strength, its turn
  // about +Y in degrees, and whether it is drawn behind the scene.
  std::string environmentPath;
  float environmentIntensity = 1.0f;
  float environmentRotation = 0.0f;
  bool environmentBackground = true;
  // End of the frame: exposure before the tone curve, and the glow of light above the threshold.
  float exposure = 1.0f;
  bool bloom = true;
  float bloomStrength = 0.04f;
  // The quality preset the values above start from ("low", "medium", "high", "ultra"); a key the
  // file names itself overrides its preset's value.
  std::string renderPreset = "high";
  // Share of the window's width and height the scene is drawn at (the preset's unless the file
  // names it); the tone pass scales the picture up to the window.
  float renderScale = 1.0f;
  // Frame rate the real-time demo holds by lowering the scale down to half (0: off).
  int targetFps = 0;
  // Share of the frame's size the water's refraction view is drawn at (its mirror view is half
  // of that).
  float waterViewScale = 1.0f;
};

// What a quality preset sets: the costly parts of the frame, chosen together.
struct QualityPreset {
  const char* name;
  int msaaSamples;
  int shadowMapSize;
  int shadowSamples;   // 1: hard shadows
  int ssaoSampleSize;  // 0: no occlusion
  float waterViewScale;
  bool bloom;
  float renderScale;
};

// The presets from cheapest to dearest; "high" holds the defaults above.
extern const QualityPreset qualityPresets[4];

// Puts the preset named `name` (any case) into `out`; false, with `out` unchanged, for a name that
// is no preset's.
bool applyQualityPreset(const std::string& name, Settings& out);

// Reads the file at `path` into `out`: the preset's value (the default preset: the defaults) for
// every absent or unparsable key. An unknown preset prints one WARNING line; "high" stands in.
// Returns false when the file cannot be opened; `out` then holds the defaults.
bool loadSettings(const std::string& path, Settings& out);
// The same from the text of a settings file.
void parseSettings(const std::string& text, Settings& out);

// What the graphics device can draw into. Before a context exists these are the sizes every
// OpenGL 4.3 device supports; afterwards the device's own.
struct DeviceLimits {
  int maxTargetWidth = 16384;   // framebuffer, renderbuffer, texture and viewport width
  int maxTargetHeight = 16384;
  int maxCubeMapSize = 16384;
};

// Window sides and shadow-map edges past these would cost gigabytes of memory for full-screen
// targets or shadow cube maps (4096: 200 MB per light at 16-bit depth).
constexpr int kMaxWindowSide = 8192;
constexpr int kMaxShadowMapSize = 4096;
// The smallest share of the window the scene, or of the frame the water views, are drawn at.
constexpr float kMinRenderScale = 0.25f;

// Brings every value into the range the passes and the device can use: one WARNING line per
// value changed, with the value used instead. Sizes, counts and radii are clamped; a value that
// is not a number takes its default.
void boundSettings(Settings& settings, const DeviceLimits& limits);
