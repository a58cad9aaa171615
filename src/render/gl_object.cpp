/*
 * Maps each GlKind to its glGen and glDelete call, so that the GlObject template can own any kind
 * without its header including GL. GlObject::create and reset come through here.
 */
#include "render/gl_object.h"

#include <GL/glew.h>

unsigned int createGlName(GlKind kind) {
  GLuint name = 0;
  // A kind without a case would leave the name 0, which deleteGlName ignores.
  switch (kind) {
    case GlKind::Buffer: glGenBuffers(1, &name); break;
    case GlKind::VertexArray: glGenVertexArrays(1, &name); break;
    case GlKind::Texture: glGenTextures(1, &name); break;
    case GlKind::Framebuffer: glGenFramebuffers(1, &name); break;
    case GlKind::Renderbuffer: glGenRenderbuffers(1, &name); break;
    case GlKind::Sampler: glGenSamplers(1, &name); break;
  }
  return name;
}

// GLEW fills glDeleteBuffers as a function pointer, so this one check stands for the other loaded
// entry points.
void deleteGlName(GlKind kind, unsigned int name) {
  // Before GLEW has loaded the entry points (CPU-only tests) no name was ever made.
  if (name == 0 || glDeleteBuffers == nullptr) return;
  switch (kind) {
    case GlKind::Buffer: glDeleteBuffers(1, &name); break;
    case GlKind::VertexArray: glDeleteVertexArrays(1, &name); break;
    case GlKind::Texture: glDeleteTextures(1, &name); break;
    case GlKind::Framebuffer: glDeleteFramebuffers(1, &name); break;
    case GlKind::Renderbuffer: glDeleteRenderbuffers(1, &name); break;
    case GlKind::Sampler: glDeleteSamplers(1, &name); break;
  }
}
