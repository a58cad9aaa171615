/*
 * Builds half-float cube maps by drawing into their faces. equirectToCube shows the whole path: it
 * allocates the cube, draws the image onto level 0 of the six faces, then has GL derive the
 * smaller mips. makeHalfFloatCube and drawCubeFaces also serve other map builders, which bring
 * their own program and bind its source texture before drawing. Textures are returned as bare
 * names, so the caller has to adopt or delete them.
 */
#include "render/environment_cube.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "render/gl_object.h"
#include "render/hdr_image.h"
#include "render/shader.h"

// Reads nothing from elsewhere; runs at start-up only.

unsigned int uploadEquirect(const HdrImage& image) {
  unsigned int texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // A texel is 12 bytes, so rows are multiples of 4 and lie without gaps. An alignment of 8 would
  // expect padding at odd widths: 3 texels are 36 bytes, read as 40.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, image.width, image.height, 0, GL_RGB, GL_FLOAT,
               image.rgb.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

unsigned int makeHalfFloatCube(int size, int levels) {
  unsigned int cube = 0;
  glGenTextures(1, &cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // Immutable storage: every level exists from here on and can be attached for drawing, but
  // neither size nor level count can change later.
  glTexStorage2D(GL_TEXTURE_CUBE_MAP, levels, GL_RGBA16F, size, size);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER,
                  levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
    glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  // Filtering across face edges, for every cube map of the process.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  return cube;
}

void drawFullViewTriangle(unsigned int emptyVertexArray) {
  glBindVertexArray(emptyVertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

void drawCubeFaces(const Shader& program, unsigned int cube, int size, int level) {
  // The state changed here is saved and restored, because a caller's culling or wireframe mode
  // could leave texels of a face undrawn. The viewport is not restored.
  GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  GLboolean cull = glIsEnabled(GL_CULL_FACE);
  GLint polygon[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, polygon);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  unsigned int framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, size, size);
  GlVertexArray emptyVertexArray = GlVertexArray::create();
  program.bind();
  for (int face = 0; face < 6; ++face) {
    // `size` has to be the width of this level, not of the cube: level 2 of a 128 cube is 32 wide.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), cube, level);
    program.setUniformInt("face", face);
    drawFullViewTriangle(emptyVertexArray);
  }
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  if (depth == GL_TRUE) glEnable(GL_DEPTH_TEST);
  if (cull == GL_TRUE) glEnable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygon[0]));
}

unsigned int equirectToCube(unsigned int equirect, int size, float rotationRadians) {
  // 512 gives log2 = 9 and so 10 levels, 512 down to 1; 300 gives 9, rounding down. The max keeps
  // log2 away from 0.
  int levels = 1 + static_cast<int>(std::floor(std::log2(static_cast<float>(std::max(size, 1)))));
  unsigned int cube = makeHalfFloatCube(size, levels);
  Shader program("assets/shader/cubeFace.vert", "assets/shader/equirectToCube.frag");
  program.bind();
  program.setUniformInt("equirect", 0);
  program.setUniformFloat("rotation", rotationRadians);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, equirect);
  drawCubeFaces(program, cube, size, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // Only after all six faces are drawn: the mips are averaged from level 0 as it stands at this
  // call.
  glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return cube;
}
