#include <gtest/gtest.h>

#include "gl_context.h"
#include "render/shader.h"
#include "scene/scene.h"

namespace {

// The flat-colour program, or the flat vertex stage with another fragment stage.
Shader walkShader(const char* fragment = gltest::flatFragmentSource) {
  std::string vs = gltest::writeTempFile("walk.vert", gltest::flatVertexSource);
  std::string fs = gltest::writeTempFile("walk.frag", fragment);
  return Shader(vs.c_str(), fs.c_str());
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
  Shader shader = walkShader();
  // Root (opaque, left third) with a refractive child (middle) that has an opaque child (right).
  SceneNode root;
  root.mesh = std::make_shared<Mesh>(quad(-1.0f, -0.34f));
  SceneNode glass;
  glass.mesh = std::make_shared<Mesh>(quad(-0.32f, 0.32f));
  glass.refractive = true;
  SceneNode inner;
  inner.mesh = std::make_shared<Mesh>(quad(0.34f, 1.0f));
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

namespace {

GLint intParam(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

// The inner side of a refractive mesh is what the back-face walk draws: a quad wound clockwise
// as seen from the viewer stands for it. Afterwards the normal culling state is back.
TEST(SceneWalks, BackFaceWalkDrawsInnerSideAndRestoresCulling) {
  Shader shader = walkShader();
  std::vector<MeshVertex> v(4);
  v[0].position = {-1, -1, 0};
  v[1].position = {-0.1f, -1, 0};
  v[2].position = {-0.1f, 1, 0};
  v[3].position = {-1, 1, 0};
  SceneNode inner;  // left half, clockwise
  inner.mesh = std::make_shared<Mesh>(Mesh(v, {0, 2, 1, 0, 3, 2}, {}));
  inner.refractive = true;
  SceneNode outer;  // right half, counter-clockwise
  outer.mesh = std::make_shared<Mesh>(quad(0.1f, 1.0f));
  outer.refractive = true;
  inner.children.push_back(outer);

  gltest::Target target = gltest::makeTarget(32, 8);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  shader.bind();
  shader.setUniformVec3("flatColor", glm::vec3(1.0f));
  inner.drawRefractiveBackFaces(shader.programId);
  EXPECT_GT(gltest::readPixel(4, 4).r, 128);
  EXPECT_EQ(gltest::readPixel(28, 4).r, 0);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(intParam(GL_CULL_FACE_MODE), GL_BACK);
  EXPECT_EQ(intParam(GL_FRONT_FACE), GL_CCW);
  EXPECT_EQ(intParam(GL_CURRENT_PROGRAM), 0);
  // With the state back to normal, the ordinary walk culls the clockwise quad again.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  shader.bind();
  inner.drawRefractiveNodes(shader.programId, {});
  EXPECT_EQ(gltest::readPixel(4, 4).r, 0);
  EXPECT_GT(gltest::readPixel(28, 4).r, 128);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST(SceneWalks, SceneDrawsLeaveNoProgramCurrent) {
  Shader shader = walkShader();
  for (int roots : {0, 2}) {
    Scene scene;
    for (int i = 0; i < roots; ++i) {
      SceneNode n;
      n.mesh = std::make_shared<Mesh>(quad(-1.0f, 1.0f));
      scene.nodes.push_back(n);
    }
    scene.drawOpaqueScene(shader.programId);
    EXPECT_EQ(intParam(GL_CURRENT_PROGRAM), 0) << roots;
    scene.drawSceneGeometry(shader.programId);
    EXPECT_EQ(intParam(GL_CURRENT_PROGRAM), 0) << roots;
  }
}

// Each texture reference k lands on unit 26 + k, its sampler uniform names that unit, and a
// reference outside the texture list is skipped.
// Each primitive binds its own material's textures, by role, on units 26 (base colour) to 30
// (emissive); a role the material lacks, or a texture index past the list, leaves its unit alone.
TEST(SceneWalks, MaterialDrawBindsEachPrimitivesTexturesByRole) {
  Shader shader = walkShader();
  GLuint names[3];
  glGenTextures(3, names);
  for (GLuint n : names) {
    glBindTexture(GL_TEXTURE_2D, n);
    unsigned char texel[4] = {0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  // The list owns the three textures.
  std::vector<SceneTexture> textures(3);
  const char* roles[] = {"albedoMap", "normalMap", ""};
  for (int i = 0; i < 3; ++i) {
    textures[static_cast<std::size_t>(i)].glName.reset(names[i]);
    textures[static_cast<std::size_t>(i)].samplerName = roles[i];
  }
  GLuint marker = 0;
  glGenTextures(1, &marker);
  for (int unit = 26; unit <= 30; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, marker);
  }
  glActiveTexture(GL_TEXTURE0);

  Mesh mesh = quad(-1.0f, 1.0f);
  MeshPrimitive first, second;
  first.indexCount = 3;
  first.material.baseColor.texture = 1;
  first.material.normal.texture = 0;
  first.material.occlusion.texture = 7;  // past the list
  second.firstIndex = 3;
  second.indexCount = 3;
  second.material.emissive.texture = 2;
  struct Case {
    std::vector<MeshPrimitive> primitives;
    GLuint units[5];  // 26 .. 30 afterwards
  } cases[] = {{{first}, {names[1], marker, marker, names[0], marker}},
               {{first, second}, {names[1], marker, marker, names[0], names[2]}}};
  gltest::Target target = gltest::makeTarget(8, 8);
  for (const Case& c : cases) {
    mesh.primitives = c.primitives;
    shader.bind();
    mesh.drawWithMaterial(shader.programId, textures);
    EXPECT_EQ(intParam(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    for (int k = 0; k < 5; ++k) {
      glActiveTexture(GL_TEXTURE0 + 26 + static_cast<GLenum>(k));
      EXPECT_EQ(static_cast<GLuint>(intParam(GL_TEXTURE_BINDING_2D)), c.units[k]) << 26 + k;
    }
    glActiveTexture(GL_TEXTURE0);
  }
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
