#include "render/irradiance_map.h"

#include <GL/glew.h>

#include "render/environment_cube.h"
#include "render/shader.h"

// Reads nothing from elsewhere; runs at start-up only.

namespace {

// Cosine-distributed samples per texel; each reads a mip as wide as its share of the sphere.
constexpr int irradianceSamples = 256;

}  // namespace

unsigned int convolveIrradiance(unsigned int environment, int sourceSize, int size) {
  unsigned int cube = makeHalfFloatCube(size, 1);
  Shader program("assets/shader/cubeFace.vert", "assets/shader/irradiance.frag");
  program.bind();
  program.setUniformInt("environment", 0);
  program.setUniformInt("sampleCount", irradianceSamples);
  program.setUniformFloat("sourceSize", static_cast<float>(sourceSize));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, environment);
  drawCubeFaces(program, cube, size, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return cube;
}
