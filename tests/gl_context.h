#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include <glm/glm.hpp>

struct SceneNode;

// The hidden window and GL 4.3 core context shared by every GL test of one executable. It is made
// current before the first test runs. GL errors reported through KHR_debug fail the running test
// unless the test has called expectGlErrors(true).
namespace gltest {

bool contextAvailable();
void expectGlErrors(bool expected);

// A colour framebuffer of w x h (RGBA8, or `format` such as GL_RGBA16F for linear light) with a
// depth renderbuffer; bound on creation.
struct Target {
  unsigned int framebuffer = 0;
  unsigned int color = 0;
  unsigned int depth = 0;
  int width = 0;
  int height = 0;
};
Target makeTarget(int width, int height, GLenum format = GL_RGBA8);
// Reads the bound read framebuffer's pixel (x, y) from the bottom left, as 0..255 RGBA.
glm::ivec4 readPixel(int x, int y);
std::vector<unsigned char> readPixels(int width, int height);
// The bound read framebuffer's pixel (x, y) as floats (for linear-light targets).
glm::vec4 readPixelFloat(int x, int y);
// Size, internal format, filters and wrap modes of a 2D texture, as GL reports them.
struct TextureState {
  GLint width = 0;
  GLint height = 0;
  GLint internalFormat = 0;
  GLint minFilter = 0;
  GLint magFilter = 0;
  GLint wrapS = 0;
  GLint wrapT = 0;
};
TextureState textureState(unsigned int texture);
// A flat-colour program: "modelMatrix" places the mesh in clip space, "flatColor" paints it.
extern const char* const flatVertexSource;
extern const char* const flatFragmentSource;
// The first node named `name` in these subtrees (depth first), or null.
const SceneNode* findNode(const std::vector<SceneNode>& nodes, const std::string& name);
// Writes `text` to a file of this process in the temporary folder and returns its path.
std::string writeTempFile(const std::string& name, const char* text);
// Writes RGBA pixels as a PNG (for looking at failures).
void writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba);

// Captures what std::cout receives while alive.
struct CoutCapture {
  CoutCapture();
  ~CoutCapture();
  std::string text() const;
 private:
  struct Impl;
  Impl* impl;
};

}  // namespace gltest
