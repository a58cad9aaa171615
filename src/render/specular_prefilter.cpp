#include "render/specular_prefilter.h"

#include <GL/glew.h>

#include <algorithm>

#include "render/environment_cube.h"
#include "render/shader.h"

// Reads nothing from elsewhere; runs at start-up only.

namespace {

// Samples per texel by roughness: a mirror needs one; rough lobes read blurred mips, so a few
// dozen suffice (a software rasteriser pays for every one at start-up).
int samplesFor(float roughness) { return roughness == 0.0f ? 1 : 48; }

}  // namespace

unsigned int prefilterSpecular(unsigned int environment, int sourceSize, int size, int levels) {
  unsigned int cube = makeHalfFloatCube(size, levels);
  Shader program("assets/shader/cubeFace.vert", "assets/shader/prefilterSpecular.frag");
  program.bind();
  program.setUniformInt("environment", 0);
  program.setUniformFloat("sourceSize", static_cast<float>(sourceSize));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, environment);
  for (int level = 0; level < levels; ++level) {
    float roughness = levels > 1 ? static_cast<float>(level) / static_cast<float>(levels - 1) : 0.0f;
    program.bind();
    program.setUniformFloat("roughness", roughness);
    program.setUniformInt("sampleCount", samplesFor(roughness));
    drawCubeFaces(program, cube, std::max(size >> level, 1), level);
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return cube;
}
