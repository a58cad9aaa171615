#include "app/settings.h"

#include <INIReader.h>

#include <algorithm>
#include <cfloat>
#include <cctype>
#include <climits>
#include <limits>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {

// Integer keys: a 32-bit parse with automatic base; values beyond 32 bits saturate.
int readInteger(const INIReader& reader, const char* section, const char* key, int fallback) {
  long value = reader.GetInteger(section, key, fallback);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Reals beyond the float range become infinite instead of converting out of range.
float readFloat(const INIReader& reader, const char* section, const char* key, float fallback) {
  double value = reader.GetReal(section, key, fallback);
  if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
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

// One WARNING line for a key whose value is replaced.
template <typename T>
void replaced(const char* key, T read, const std::string& why, T used) {
  std::ostringstream line;
  line << "WARNING: " << key << " = " << read << " " << why << "; using " << used;
  std::cout << line.str() << std::endl;
}

void boundInt(int& value, int lo, int hi, const char* key) {
  int used = std::clamp(value, lo, std::max(lo, hi));
  if (used == value) return;
  replaced(key, value, "is outside " + std::to_string(lo) + " to " + std::to_string(hi), used);
  value = used;
}

void boundFloat(float& value, float lo, float hi, float fallback, const char* key) {
  if (!std::isfinite(value)) {
    replaced(key, value, std::string("is not a finite number"), fallback);
    value = fallback;
    return;
  }
  float used = std::clamp(value, lo, hi);
  if (used == value) return;
  std::ostringstream range;
  range << "is outside " << lo << " to " << hi;
  replaced(key, value, range.str(), used);
  value = used;
}

void readAll(const INIReader& reader, Settings& out) {
  // Syntax errors (ParseError() > 0) are not reported: the good lines still count.
  // The preset comes first and every key read afterwards falls back on its value, so a key the
  // file names wins wherever its line stands.
  const Settings defaults;
  std::string preset = reader.Get("render", "preset", defaults.renderPreset);
  if (!applyQualityPreset(preset, out)) {
    std::cout << "WARNING: [render] preset = " << preset
              << " is not low, medium, high or ultra; using high" << std::endl;
    applyQualityPreset("high", out);
  }
  out.windowTitle = reader.Get("window", "title", defaults.windowTitle);
  out.fullscreen = reader.GetBoolean("window", "fullscreen", defaults.fullscreen);
  out.windowHeight = readInteger(reader, "window", "height", defaults.windowHeight);
  out.windowWidth = readInteger(reader, "window", "width", defaults.windowWidth);
  out.msaaSamples = readInteger(reader, "window", "msaa", out.msaaSamples);
  out.cameraFov = readFloat(reader, "camera", "fov", 60.0f) * 0.0174533f;
  out.cameraNear = readFloat(reader, "camera", "near", defaults.cameraNear);
  out.cameraFar = readFloat(reader, "camera", "far", defaults.cameraFar);
  out.ssaoBias = readFloat(reader, "ssao", "bias", defaults.ssaoBias);
  out.ssaoRadius = readFloat(reader, "ssao", "radius", defaults.ssaoRadius);
  out.ssaoStrength = readFloat(reader, "ssao", "strength", defaults.ssaoStrength);
  out.ssaoSampleSize = readTruncatedReal(reader, "ssao", "sampleSize", out.ssaoSampleSize);
  out.shadowBias = readFloat(reader, "shadows", "bias", defaults.shadowBias);
  out.shadowSamples = readTruncatedReal(reader, "shadows", "samples", out.shadowSamples);
  out.shadowMapSize = readTruncatedReal(reader, "shadows", "size", out.shadowMapSize);
  out.scenePath = reader.Get("scene", "path", defaults.scenePath);
  out.environmentPath = reader.Get("environment", "path", defaults.environmentPath);
  out.environmentIntensity =
      readFloat(reader, "environment", "intensity", defaults.environmentIntensity);
  out.environmentRotation = readFloat(reader, "environment", "rotation", defaults.environmentRotation);
  out.environmentBackground =
      reader.GetBoolean("environment", "background", defaults.environmentBackground);
  out.exposure = readFloat(reader, "post", "exposure", defaults.exposure);
  out.bloom = reader.GetBoolean("post", "bloom", out.bloom);
  out.bloomStrength = readFloat(reader, "post", "bloomStrength", defaults.bloomStrength);
  float presetScale = out.renderScale;
  out.renderScale = readFloat(reader, "render", "scale", out.renderScale);
  // The shadow maps follow the scale the picture is drawn at (each preset's size is for its own
  // scale): a shadow texel keeps its size on the screen, and a half-size picture does not spend a
  // third of its time on full-size maps. A size the file names is kept as it stands.
  if (!reader.HasValue("shadows", "size") && std::isfinite(out.renderScale) && presetScale > 0.0f) {
    float scale = std::clamp(out.renderScale, kMinRenderScale, 1.0f) / presetScale;
    out.shadowMapSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(out.shadowMapSize) * scale)));
  }
  out.targetFps = readTruncatedReal(reader, "render", "targetFps", defaults.targetFps);
  out.waterViewScale = readFloat(reader, "water", "viewScale", out.waterViewScale);
}

}  // namespace

// Low draws hard shadows without occlusion, multisampling or glow at half the window's size (the
// lit shading is most of a frame; a single-sample target also lets it skip hidden fragments);
// medium keeps the soft shadows and a lighter occlusion at three quarters; ultra doubles the
// shadow maps and the occlusion samples.
const QualityPreset qualityPresets[4] = {
    {"low", 1, 256, 1, 0, 0.5f, false, 0.5f},
    {"medium", 2, 512, 15, 8, 0.75f, true, 0.75f},
    {"high", 8, 1024, 15, 16, 1.0f, true, 1.0f},
    {"ultra", 8, 2048, 15, 32, 1.0f, true, 1.0f},
};

bool applyQualityPreset(const std::string& name, Settings& out) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const QualityPreset& p : qualityPresets) {
    if (lower != p.name) continue;
    out.renderPreset = p.name;
    out.msaaSamples = p.msaaSamples;
    out.shadowMapSize = p.shadowMapSize;
    out.shadowSamples = p.shadowSamples;
    out.ssaoSampleSize = p.ssaoSampleSize;
    out.waterViewScale = p.waterViewScale;
    out.bloom = p.bloom;
    out.renderScale = p.renderScale;
    return true;
  }
  return false;
}

bool loadSettings(const std::string& path, Settings& out) {
  out = Settings{};
  INIReader reader(path);
  if (reader.ParseError() == -1) {
    std::cout << "WARNING: " << path << " not found! Using defaults instead." << std::endl;
    return false;
  }
  readAll(reader, out);
  return true;
}

void parseSettings(const std::string& text, Settings& out) {
  out = Settings{};
  INIReader reader(text.data(), text.size());
  readAll(reader, out);
}

void boundSettings(Settings& s, const DeviceLimits& limits) {
  const Settings defaults;
  // A window of 0 or fewer pixels aborts inside the windowing library; one wider than the
  // device's targets leaves every full-screen target incomplete.
  // The occlusion pass renders at half size: a side of 1 would leave its targets empty.
  boundInt(s.windowWidth, 2, std::min(kMaxWindowSide, limits.maxTargetWidth), "[window] width");
  boundInt(s.windowHeight, 2, std::min(kMaxWindowSide, limits.maxTargetHeight), "[window] height");
  // The file holds degrees; the warning speaks of them too.
  float fovDegrees = s.cameraFov / 0.0174533f;
  float fovRead = fovDegrees;
  boundFloat(fovDegrees, 1.0f, 179.0f, 60.0f, "[camera] fov");
  if (fovDegrees != fovRead) s.cameraFov = fovDegrees * 0.0174533f;
  boundFloat(s.cameraNear, 0.001f, 1000.0f, defaults.cameraNear, "[camera] near");
  boundFloat(s.cameraFar, s.cameraNear + 1.0f, 1.0e6f, std::max(defaults.cameraFar, s.cameraNear + 1.0f),
             "[camera] far");
  boundFloat(s.ssaoBias, 0.0f, 10.0f, defaults.ssaoBias, "[ssao] bias");
  boundFloat(s.ssaoRadius, 0.0f, 100.0f, defaults.ssaoRadius, "[ssao] radius");
  boundFloat(s.ssaoStrength, 0.0f, 100.0f, defaults.ssaoStrength, "[ssao] strength");
  // The occlusion kernel holds 64 samples; 0 turns the occlusion off.
  boundInt(s.ssaoSampleSize, 0, 64, "[ssao] sampleSize");
  boundFloat(s.shadowBias, 0.0f, 10.0f, defaults.shadowBias, "[shadows] bias");
  // 1 compares once; every larger count takes the same pooled soft filter.
  boundInt(s.shadowSamples, 1, 64, "[shadows] samples");
  // A size of 0 leaves the cube maps incomplete; a huge one aborts inside the driver.
  boundInt(s.shadowMapSize, 1, std::min(kMaxShadowMapSize, limits.maxCubeMapSize), "[shadows] size");
  // Scales of light never go negative; the bloom never moves more than all the bright light.
  boundFloat(s.environmentIntensity, 0.0f, 1.0e6f, defaults.environmentIntensity,
             "[environment] intensity");
  boundFloat(s.environmentRotation, -FLT_MAX, FLT_MAX, defaults.environmentRotation,
             "[environment] rotation");
  boundFloat(s.exposure, 0.0f, 1.0e6f, defaults.exposure, "[post] exposure");
  boundFloat(s.bloomStrength, 0.0f, 1.0f, defaults.bloomStrength, "[post] bloomStrength");
  // Below a quarter the picture is too coarse to read; above 1 costs more than the window shows.
  Settings preset;
  applyQualityPreset(s.renderPreset, preset);
  boundFloat(s.renderScale, kMinRenderScale, 1.0f, preset.renderScale, "[render] scale");
  boundInt(s.targetFps, 0, 1000, "[render] targetFps");
  boundFloat(s.waterViewScale, kMinRenderScale, 1.0f, preset.waterViewScale, "[water] viewScale");
}
