#include <gtest/gtest.h>

#include "gl_context.h"
#include "render/shader.h"
#include "scene/scene.h"

namespace {

// A flat-colour program: "modelMatrix" places the mesh, "flatColor" paints it.
const char* kVert = R"(#version 430 core
layout(location = 0) in vec3 aPos;
uniform mat4 modelMatrix;
void main() { gl_Position = modelMatrix * vec4(aPos, 1.0); })";
const char* kFrag = R"(#version 430 core
out vec4 color;
uniform vec3 flatColor;
void main() { color = vec4(flatColor, 1.0); })";

std::string writeTemp(const char* name, const char* text) {
  std::string path = testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(text, f);
  std::fclose(f);
  return path;
}

// A counter-clockwise quad covering [x0, x1] x [-1, 1] in clip space.
Mesh quad(float x0, float x1) {
  std::vector<MeshVertex> v(4);
  v[0].position = {x0, -1, 0};
  v[1].position = {x1, -1, 0};
  v[2].position = {x1, 1, 0};
  v[3].position = {x0, 1, 0};
  return Mesh(v, {0, 1, 2, 0, 2, 3}, {});
}

TEST(SceneWalks, EachWalkDrawsItsKindOfNode) {
  std::string vs = writeTemp("walk.vert", kVert), fs = writeTemp("walk.frag", kFrag);
  Shader shader(vs.c_str(), fs.c_str());
  // Root (opaque, left third) with a refractive child (middle) that has an opaque child (right).
  SceneNode root;
  root.mesh = quad(-1.0f, -0.34f);
  SceneNode glass;
  glass.mesh = quad(-0.32f, 0.32f);
  glass.refractive = true;
  SceneNode inner;
  inner.mesh = quad(0.34f, 1.0f);
  glass.children.push_back(inner);
  root.children.push_back(glass);
  std::vector<SceneTexture> textures;

  gltest::Target target = gltest::makeTarget(48, 16);
  struct Case {
    const char* walk;
    bool left, middle, right;
  } cases[] = {{"opaque", true, false, true},
               {"all", true, true, true},
               {"refractive", false, true, false},
               {"backfaces", false, false, false}};  // front-facing quads: culled from behind
  for (const Case& c : cases) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shader.bind();
    shader.setUniformVec3("flatColor", glm::vec3(1.0f));
    std::string walk = c.walk;
    if (walk == "opaque") root.drawOpaqueNodes(shader.programId, textures);
    if (walk == "all") root.drawAllNodeGeometry(shader.programId);
    if (walk == "refractive") root.drawRefractiveNodes(shader.programId, textures);
    if (walk == "backfaces") root.drawRefractiveBackFaces(shader.programId);
    EXPECT_EQ(gltest::readPixel(4, 8).r > 128, c.left) << walk;
    EXPECT_EQ(gltest::readPixel(24, 8).r > 128, c.middle) << walk;
    EXPECT_EQ(gltest::readPixel(44, 8).r > 128, c.right) << walk;
    GLint program = -1, frontFace = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(program, 0) << walk;
    EXPECT_EQ(frontFace, GL_CCW) << walk;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
