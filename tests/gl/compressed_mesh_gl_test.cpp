// A small mesh written plain, Draco-compressed, meshopt-compressed and quantized draws the same
// picture: its outline, its normals and its texture coordinates, each painted as colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "compressed_fixtures.h"
#include "gl_context.h"
#include "render/shader.h"
#include "scene/scene.h"

namespace {

constexpr int kSize = 64;

// Paints the vertex normal (showUv 0) or the texture coordinates (showUv 1) as colour; the mesh
// lies in clip space at its node's world transform.
const char* const kVertex = R"(#version 430 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 modelMatrix;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vNormal = aNormal;
  vUv = aUv;
  gl_Position = modelMatrix * vec4(aPos, 1.0);
})";
const char* const kFragment = R"(#version 430 core
in vec3 vNormal;
in vec2 vUv;
uniform int showUv;
out vec4 color;
void main() {
  color = showUv == 1 ? vec4(vUv, 0.5, 1.0) : vec4(normalize(vNormal) * 0.5 + 0.5, 1.0);
})";

// The two pictures of the scene at `path`, one after the other, and what loading printed.
std::vector<unsigned char> draw(const std::string& path, std::string& log) {
  Scene scene;
  {
    gltest::CoutCapture capture;
    scene.loadScene(path);
    log = capture.text();
  }
  Shader shader(gltest::writeTempFile("compressed.vert", kVertex).c_str(),
                gltest::writeTempFile("compressed.frag", kFragment).c_str());
  gltest::Target target = gltest::makeTarget(kSize, kSize);
  glEnable(GL_DEPTH_TEST);
  std::vector<unsigned char> both;
  for (int showUv : {0, 1}) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shader.bind();
    shader.setUniformInt("showUv", showUv);
    scene.drawSceneGeometry(shader.programId);
    std::vector<unsigned char> picture = gltest::readPixels(kSize, kSize);
    both.insert(both.end(), picture.begin(), picture.end());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return both;
}

TEST(CompressedMeshGl, EveryEncodingDrawsThePlainPicture) {
  std::string log;
  std::vector<unsigned char> plain = draw(fixture::plainPatch().write("patch_plain.gltf"), log);
  // The plain picture itself: the patch covers the middle and leaves the corners.
  auto at = [&](int picture, int x, int y) {
    const unsigned char* p = &plain[static_cast<std::size_t>(picture * kSize * kSize + y * kSize + x) * 4];
    return glm::ivec4(p[0], p[1], p[2], p[3]);
  };
  EXPECT_EQ(at(0, 1, 1).a, 0) << "the corner outside the patch";
  EXPECT_GT(at(0, 32, 32).b, 240) << "the centre's normal points at the viewer";
  EXPECT_LT(at(0, 10, 32).r, 110) << "the left edge's normal leans left";
  EXPECT_GT(at(1, 56, 32).r, 220) << "u runs to 1 at the right";
  EXPECT_LT(at(1, 32, 8).g, 40) << "v starts at 0 at the bottom";

  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"Draco", fixture::dracoPatch().write("patch_draco.gltf")},
      {"Draco .glb", fixture::writeFile("patch_draco.glb", fixture::dracoPatch().glb())},
      {"meshopt", fixture::meshoptPatch().write("patch_meshopt.gltf")},
      {"quantized", fixture::quantizedPatch().write("patch_quantized.gltf")},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> picture = draw(c.path, log);
    // The fixtures have no camera of their own; nothing else is to be warned about.
    EXPECT_EQ(fixture::countOf(log, "WARNING"), 1) << c.name << "\n" << log;
    ASSERT_EQ(picture.size(), plain.size()) << c.name;
    // The encodings round positions, normals and coordinates to a few thousandths: colours may
    // differ by a step or two, and a pixel on the outline may fall the other way.
    int far = 0, worst = 0;
    for (std::size_t i = 0; i < plain.size(); i += 4) {
      int d = 0;
      for (std::size_t c4 = 0; c4 < 4; ++c4) d = std::max(d, std::abs(plain[i + c4] - picture[i + c4]));
      if (d > 6) ++far;
      else worst = std::max(worst, d);
    }
    EXPECT_LE(far, 8) << c.name << ": pixels that differ from the plain picture";
    EXPECT_LE(worst, 6) << c.name;
    if (far > 8) {
      gltest::writePng(fixture::tempPath(std::string(c.name) + "_normals.png"), kSize, kSize,
                       std::vector<unsigned char>(picture.begin(), picture.begin() + kSize * kSize * 4));
    }
  }
}

}  // namespace
