/*
 * Reads the size limits of the current GL context and turns the driver's debug messages into
 * printed lines. enableGlDebugOutput registers printDebugMessage, which drops notifications and
 * lets glMessageLine build the text with the words from the two name tables. glDebugRequested
 * reads only the environment, so it can be asked before a context exists.
 */
#include "app/gl_device.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* sourceName(GLenum source) {
  switch (source) {
    case GL_DEBUG_SOURCE_API: return "API";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "window system";
    case GL_DEBUG_SOURCE_SHADER_COMPILER: return "shader compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY: return "third party";
    case GL_DEBUG_SOURCE_APPLICATION: return "application";
    default: return "other";
  }
}

const char* typeName(GLenum type) {
  switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    default: return "other";
  }
}

// The driver calls this through a function pointer, so the signature and the GLAPIENTRY calling
// convention must match GLDEBUGPROC.
void GLAPIENTRY printDebugMessage(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei,
                                  const GLchar* message, const void*) {
  if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
  std::cout << glMessageLine(source, type, message) << std::endl;
}

}  // namespace

// Only the error type is labelled GL ERROR; everything else, undefined behaviour included, becomes
// GL WARNING.
std::string glMessageLine(unsigned int source, unsigned int type, const char* message) {
  return std::string(type == GL_DEBUG_TYPE_ERROR ? "GL ERROR" : "GL WARNING") + " (" +
         sourceName(source) + ", " + typeName(type) + "): " + message;
}

DeviceLimits queryDeviceLimits() {
  GLint texture = 0, renderbuffer = 0, cube = 0, fbWidth = 0, fbHeight = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &cube);
  glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &fbWidth);
  glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &fbHeight);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  DeviceLimits limits;
  // A target has to fit as texture, renderbuffer, framebuffer and viewport, so the smallest limit
  // counts: 16384, 16384, 16384 and 32768 give 16384.
  limits.maxTargetWidth = std::min({texture, renderbuffer, fbWidth, viewport[0]});
  limits.maxTargetHeight = std::min({texture, renderbuffer, fbHeight, viewport[1]});
  limits.maxCubeMapSize = cube;
  return limits;
}

bool glDebugRequested() {
  const char* value = std::getenv("VORBEL_GL_DEBUG");
  // Compares the whole text, so "00" or "off" still turns debugging on.
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void enableGlDebugOutput() {
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous, so that a message arrives inside the call that caused it.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(printDebugMessage, nullptr);
  std::cout << "GL debug output on" << std::endl;
}
