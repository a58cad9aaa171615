#pragma once

#include <memory>
#include <string>

#include "render/gl_object.h"
#include "render/spherical_harmonics.h"

struct HdrImage;
struct Shader;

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

// The image light, prepared once at start-up; a reloaded scene takes it over.
struct EnvironmentLight {
  GlTexture cubeMap;
  GlTexture specularMap;
  GlTexture irradianceMap;
  GlTexture brdfTable;
  GlVertexArray emptyVertexArray;  // the sky's full-view triangle is drawn from it
  Sh9 irradianceSh{};  // the irradiance cube in nine coefficients, as the lit programs read it
  float intensity = 1.0f;
  bool background = true;
  EnvironmentTimings timings;
};

// Texture units of the image light in the lit programs: above the lights' shadow maps (1 to 24),
// the occlusion map (25) and the material textures (26 to 30).
constexpr int specularMapUnit = 31;
constexpr int brdfTableUnit = 32;

// The "#define" line that builds a lit program with image light.
constexpr const char* imageLightDefine = "#define IMAGE_LIGHT\n";

// Sends the image light to a lit program built with imageLightDefine (it is current).
void sendImageLight(const Shader& program, const EnvironmentLight& light);

// Prepares the maps from an image already in memory; `rotationDegrees` turns it about +Y.
std::unique_ptr<EnvironmentLight> prepareEnvironment(const HdrImage& image, float rotationDegrees);

// Reads and prepares the environment at `path`. On any failure prints one WARNING line and
// returns null (the lit passes then keep the flat ambient).
std::unique_ptr<EnvironmentLight> loadEnvironment(const std::string& path, float intensity,
                                                  float rotationDegrees, bool background);

// The environment a scene is lit by: the settings' path when there is one; else, for a scene
// without a punctual light, the studio light with one WARNING line; else none.
std::unique_ptr<EnvironmentLight> environmentForScene(bool sceneHasLights);
