/*
 * Opens the hidden GL context that the tests share and gives them helpers to build render targets,
 * read back pixels and texture state, and capture printed text. createContext has to succeed
 * before any helper that calls GL is used. It also installs the debug callback, which turns GL
 * errors into test failures while errorsExpected is false. makeTarget leaves its framebuffer bound
 * and the pixel readers use whatever is bound for reading, so a test can make a target, draw and
 * read without binding again.
 */
#include "gl_context.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "app/gl_device.h"
#include "scene/scene.h"

namespace gltest {
namespace {

GLFWwindow* window = nullptr;
// Keeps its value from one test to the next, so a test that sets it must clear it again or later
// GL errors go unreported.
bool errorsExpected = false;

// The demo's own debug mode prints the same lines (VORBEL_GL_DEBUG=1).
void GLAPIENTRY onDebugMessage(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei,
                               const GLchar* message, const void*) {
  if (type == GL_DEBUG_TYPE_ERROR && !errorsExpected) {
    ADD_FAILURE() << glMessageLine(source, type, message);
  }
  (void)severity;
}

}  // namespace

bool createContext() {
  if (!glfwInit()) return false;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  window = glfwCreateWindow(320, 240, "vorbel-gl-tests", nullptr, nullptr);
  if (window == nullptr) return false;
  glfwMakeContextCurrent(window);
  // GLEW looks up entry points through the current context, so the window is made current first.
  // The flag has it load functions a core profile does not announce in the old extension string.
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) return false;
  glEnable(GL_DEBUG_OUTPUT);
  // Runs the callback inside the GL call that raised the message, so the failure lands in the test
  // that caused it.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(onDebugMessage, nullptr);
  // Same global state the demo sets at start-up.
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  return true;
}

bool contextAvailable() { return window != nullptr; }

void expectGlErrors(bool expected) { errorsExpected = expected; }

Target makeTarget(int width, int height, GLenum format) {
  Target t;
  t.width = width;
  t.height = height;
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  // Null data only reserves storage: the pixels are undefined until the caller clears or draws.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA, GL_FLOAT,
               nullptr);
  // The default minifying filter needs mipmaps; with level 0 alone the texture would be incomplete
  // when sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  glBindTexture(GL_TEXTURE_2D, 0);
  glViewport(0, 0, width, height);
  return t;
}

// Values are clamped to 0..1 before conversion, so 3.0 in a float target reads as 255;
// readPixelFloat keeps it.
glm::ivec4 readPixel(int x, int y) {
  unsigned char p[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return glm::ivec4(p[0], p[1], p[2], p[3]);
}

glm::vec4 readPixelFloat(int x, int y) {
  glm::vec4 p(0.0f);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, &p[0]);
  return p;
}

// Rows run from the bottom up; in a 64 wide image pixel (32, 20) starts at byte (20 * 64 + 32) * 4
// = 5248.
std::vector<unsigned char> readPixels(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Leaves the texture bound on the active unit.
TextureState textureState(unsigned int texture) {
  TextureState s;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &s.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &s.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &s.internalFormat);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s.wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &s.wrapT);
  return s;
}

const char* const flatVertexSource = R"(#version 430 core
layout(location = 0) in vec3 aPos;
uniform mat4 modelMatrix;
void main() { gl_Position = modelMatrix * vec4(aPos, 1.0); })";
const char* const flatFragmentSource = R"(#version 430 core
out vec4 color;
uniform vec3 flatColor;
void main() { color = vec4(flatColor, 1.0); })";

// The result points into the caller's vectors and dangles once they reallocate.
const SceneNode* findNode(const std::vector<SceneNode>& nodes, const std::string& name) {
  for (const SceneNode& n : nodes) {
    if (n.name == name) return &n;
    if (const SceneNode* found = findNode(n.children, name)) return found;
  }
  return nullptr;
}

std::string writeTempFile(const std::string& name, const char* text) {
  // CTest runs test processes side by side in one temporary folder: the process id keeps one
  // test from reading a file another is rewriting.
  std::string path = testing::TempDir() + "vorbel-" + std::to_string(getpid()) + "-" + name;
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(text, f);
  std::fclose(f);
  return path;
}

void writePng(const std::string& path, int width, int height,
              const std::vector<unsigned char>& rgba) {
  // GL's first row is the bottom one, PNG's the top one.
  stbi_flip_vertically_on_write(1);
  stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4);
}

struct CoutCapture::Impl {
  std::ostringstream stream;
  std::streambuf* previous = nullptr;
};

CoutCapture::CoutCapture() : impl(new Impl) { impl->previous = std::cout.rdbuf(impl->stream.rdbuf()); }

// The old buffer goes back before the stream is deleted, or std::cout would write to freed memory.
// Nested captures must therefore end in reverse order.
CoutCapture::~CoutCapture() {
  std::cout.rdbuf(impl->previous);
  delete impl;
}

std::string CoutCapture::text() const { return impl->stream.str(); }

}  // namespace gltest
