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
};

// Reads the file at `path` into `out` (defaults for every absent or unparsable key).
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

// Brings every value into the range the passes and the device can use: one WARNING line per
// value changed, with the value used instead. Sizes, counts and radii are clamped; a value that
// is not a number takes its default.
void boundSettings(Settings& settings, const DeviceLimits& limits);
