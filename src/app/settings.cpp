#include "app/settings.h"

#include <INIReader.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

namespace {

// Integer keys: a 32-bit parse with automatic base; values beyond 32 bits saturate.
int readInteger(const INIReader& reader, const char* section, const char* key, int fallback) {
  long value = reader.GetInteger(section, key, fallback);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float readFloat(const INIReader& reader, const char* section, const char* key, float fallback) {
  return static_cast<float>(reader.GetReal(section, key, fallback));
}

// Counts and sizes are read as reals and truncated toward zero ("2e3" is 2000, "15.9" is 15).
// NaN keeps the default and values beyond the 32-bit range saturate, rather than converting
// out of range.
int readTruncatedReal(const INIReader& reader, const char* section, const char* key,
                      int fallback) {
  double value = reader.GetReal(section, key, fallback);
  if (std::isnan(value)) return fallback;
  if (value >= 2147483648.0) return INT_MAX;
  if (value <= -2147483649.0) return INT_MIN;
  return static_cast<int>(value);
}

// Scales of light: a NaN, an infinity or a negative value keeps the default.
float readNonNegative(const INIReader& reader, const char* section, const char* key,
                      float fallback) {
  float value = readFloat(reader, section, key, fallback);
  return std::isfinite(value) && value >= 0.0f ? value : fallback;
}

}  // namespace

bool loadSettings(const std::string& path, Settings& out) {
  out = Settings{};
  INIReader reader(path);
  if (reader.ParseError() == -1) {
    std::cout << "WARNING: " << path << " not found! Using defaults instead." << std::endl;
    return false;
  }
  // Syntax errors (ParseError() > 0) are not reported: the good lines still count.
  const Settings defaults;
  out.windowTitle = reader.Get("window", "title", defaults.windowTitle);
  out.fullscreen = reader.GetBoolean("window", "fullscreen", defaults.fullscreen);
  out.windowHeight = readInteger(reader, "window", "height", defaults.windowHeight);
  out.windowWidth = readInteger(reader, "window", "width", defaults.windowWidth);
  out.msaaSamples = readInteger(reader, "window", "msaa", defaults.msaaSamples);
  out.cameraFov = static_cast<float>(reader.GetReal("camera", "fov", 60.0)) * 0.0174533f;
  out.cameraNear = readFloat(reader, "camera", "near", defaults.cameraNear);
  out.cameraFar = readFloat(reader, "camera", "far", defaults.cameraFar);
  out.ssaoBias = readFloat(reader, "ssao", "bias", defaults.ssaoBias);
  out.ssaoRadius = readFloat(reader, "ssao", "radius", defaults.ssaoRadius);
  out.ssaoStrength = readFloat(reader, "ssao", "strength", defaults.ssaoStrength);
  out.ssaoSampleSize = readTruncatedReal(reader, "ssao", "sampleSize", defaults.ssaoSampleSize);
  out.shadowBias = readFloat(reader, "shadows", "bias", defaults.shadowBias);
  out.shadowSamples = readTruncatedReal(reader, "shadows", "samples", defaults.shadowSamples);
  out.shadowMapSize = readTruncatedReal(reader, "shadows", "size", defaults.shadowMapSize);
  out.scenePath = reader.Get("scene", "path", defaults.scenePath);
  out.environmentPath = reader.Get("environment", "path", defaults.environmentPath);
  out.environmentIntensity =
      readNonNegative(reader, "environment", "intensity", defaults.environmentIntensity);
  out.environmentRotation = readFloat(reader, "environment", "rotation", defaults.environmentRotation);
  if (!std::isfinite(out.environmentRotation)) out.environmentRotation = defaults.environmentRotation;
  out.environmentBackground =
      reader.GetBoolean("environment", "background", defaults.environmentBackground);
  out.exposure = readNonNegative(reader, "post", "exposure", defaults.exposure);
  out.bloom = reader.GetBoolean("post", "bloom", defaults.bloom);
  out.bloomStrength = std::min(readNonNegative(reader, "post", "bloomStrength",
                                               defaults.bloomStrength), 1.0f);
  return true;
}
