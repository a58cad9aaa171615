/*
 * Computes a lookup table on the GPU by drawing one triangle over a two-channel half-float
 * texture, and returns that texture, which the caller then owns.
 */
#include "render/brdf_table.h"

#include <GL/glew.h>

#include "render/environment_cube.h"
#include "render/gl_object.h"
#include "render/shader.h"

// Reads nothing from elsewhere; runs at start-up only.

unsigned int makeBrdfTable(int size) {
  unsigned int table = 0;
  glGenTextures(1, &table);
  glBindTexture(GL_TEXTURE_2D, table);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RG16F, size, size);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Without clamping, linear filtering at the borders would mix in texels from the opposite edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Both tests could discard the triangle, so they are switched off and put back as they were
  // found.
  GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  GLboolean cull = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  unsigned int framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, table, 0);
  glViewport(0, 0, size, size);
  Shader program("assets/shader/fullscreen.vert", "assets/shader/brdfTable.frag");
  program.bind();
  program.setUniformInt("sampleCount", brdfTableSamples);
  // A core profile draws only with a vertex array bound, even when no attributes are read.
  GlVertexArray emptyVertexArray = GlVertexArray::create();
  drawFullViewTriangle(emptyVertexArray);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Frees only the framebuffer; the attached texture lives on.
  glDeleteFramebuffers(1, &framebuffer);
  if (depth == GL_TRUE) glEnable(GL_DEPTH_TEST);
  if (cull == GL_TRUE) glEnable(GL_CULL_FACE);
  return table;
}
