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
  int shadowMapSize = 2048;
  std::string scenePath = "assets/models/All/sphere.gltf";
};

// Reads the file at `path` into `out` (defaults for every absent or unparsable key).
// Returns false when the file cannot be opened; `out` then holds the defaults.
bool loadSettings(const std::string& path, Settings& out);
