#pragma once

#include <memory>
#include <string>

struct HdrImage;

// Sizes of the prepared maps: the environment cube (with its full mip chain), the GGX-prefiltered
// specular cube (one roughness per mip, 0 to 1), the diffuse irradiance cube and the split-sum
// table. Kept modest: all of them take about 18 MB.
constexpr int environmentCubeSize = 512;
constexpr int specularCubeSize = 128;
constexpr int specularLevels = 5;
constexpr int irradianceCubeSize = 16;
constexpr int brdfTableSize = 64;

// Where the neutral studio light lives, for scenes that bring no light of their own.
constexpr const char* studioEnvironmentPath = "assets/textures/studio.hdr";

// Milliseconds of each preparation step (GPU drained after each), for the benchmark.
struct EnvironmentTimings {
  double read = 0.0;
  double cube = 0.0;
  double specular = 0.0;
  double irradiance = 0.0;
  double table = 0.0;
};

// The image light, prepared once at start-up; GL objects live until exit.
struct EnvironmentLight {
  unsigned int cubeMap = 0;
  unsigned int specularMap = 0;
  unsigned int irradianceMap = 0;
  unsigned int brdfTable = 0;
  float intensity = 1.0f;
  bool background = true;
  EnvironmentTimings timings;
};

// Prepares the maps from an image already in memory; `rotationDegrees` turns it about +Y.
std::unique_ptr<EnvironmentLight> prepareEnvironment(const HdrImage& image, float rotationDegrees);

// Reads and prepares the environment at `path`. On any failure prints one WARNING line and
// returns null (the lit passes then keep the flat ambient).
std::unique_ptr<EnvironmentLight> loadEnvironment(const std::string& path, float intensity,
                                                  float rotationDegrees, bool background);

// The environment a scene is lit by: the settings' path when there is one; else, for a scene
// without a punctual light, the studio light with one WARNING line; else none.
std::unique_ptr<EnvironmentLight> environmentForScene(bool sceneHasLights);
