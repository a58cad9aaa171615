#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "gl/box_meshes.h"
#include "gl_context.h"
#include "render/overdraw_count.h"
#include "scene/scene.h"

namespace {

std::string shaderPath(const char* name) {
  return std::string(VORBEL_SOURCE_DIR) + "/assets/shader/" + name;
}

// A quad square to the view axis at depth `z` in front of an eye at the origin looking down -z,
// spanning x from x0 to x1 and y from -h to h; `towards` turns its front to the eye.
SceneNode quad(float z, float x0, float x1, float h, bool towards, const Material& material) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  glm::vec3 u(0.5f * (x1 - x0), 0, 0), w(0, h, 0);
  if (!towards) std::swap(u, w);
  boxmesh::addFace(v, idx, glm::vec3(0.5f * (x0 + x1), 0, z), u, w);
  Mesh mesh = boxmesh::greyMesh(v, idx);
  mesh.primitives[0].material = material;
  SceneNode n;
  n.mesh = std::make_shared<Mesh>(std::move(mesh));
  return n;
}

struct OverdrawFixture : testing::Test {
  Scene scene;
  std::unique_ptr<Shader> counting;
  static constexpr int size = 32;

  void SetUp() override {
    app = App{};
    counting = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                        shaderPath("depth_only.frag").c_str(), nullptr,
                                        "#define COUNT_FRAGMENTS\n");
    scene.camera = std::make_shared<MCamera>();
    scene.camera->view = glm::lookAt(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    scene.camera->projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
    scene.camera->position = glm::vec3(0);
    app.scene = &scene;
    glEnable(GL_CULL_FACE);
  }
  void TearDown() override { app.scene = nullptr; }
};

// Fragments per covered pixel, counted on quads whose answer is known: a wall that fills the
// view 5 m away and a nearer pane 2 m away, in either order, masked, turned away, or over half the
// view. With the depth test the pass shades what lies nearest so far; after a depth pre-pass it
// shades every covered pixel once.
TEST_F(OverdrawFixture, CountsKnownOverdraw) {
  Material opaque;
  Material cut;
  cut.alphaMode = AlphaMode::Mask;
  cut.baseColorFactor = glm::vec4(1.0f, 1.0f, 1.0f, 0.2f);
  Material twoSided;
  twoSided.doubleSided = true;
  struct Case {
    const char* what;
    bool paneFirst;
    Material pane;
    bool paneTowards;
    float paneRight;  // the pane spans x from -10 to this, at z = -2
    double rasterised, shaded, afterPrepass;
  } cases[] = {
      {"far wall, then the pane over it", false, opaque, true, 10.0f, 2.0, 2.0, 1.0},
      {"pane, then the wall behind it", true, opaque, true, 10.0f, 2.0, 1.0, 1.0},
      {"pane cut away by its mask", true, cut, true, 10.0f, 1.0, 1.0, 1.0},
      {"single-sided pane turned away", true, opaque, false, 10.0f, 1.0, 1.0, 1.0},
      {"double-sided pane turned away", true, twoSided, false, 10.0f, 2.0, 1.0, 1.0},
      {"pane over the left half, after the wall", false, opaque, true, 0.0f, 1.5, 1.5, 1.0},
  };
  for (const Case& c : cases) {
    scene.nodes.clear();
    SceneNode wall = quad(-5.0f, -10.0f, 10.0f, 10.0f, true, opaque);
    SceneNode pane = quad(-2.0f, -10.0f, c.paneRight, 10.0f, c.paneTowards, c.pane);
    scene.nodes.push_back(c.paneFirst ? pane : wall);
    scene.nodes.push_back(c.paneFirst ? wall : pane);
    OverdrawCount count = countLitOverdraw(*counting, size, size);
    EXPECT_EQ(count.pixels, static_cast<std::uint64_t>(size * size)) << c.what;
    EXPECT_EQ(count.covered, count.pixels) << c.what;
    EXPECT_NEAR(count.per(count.rasterised), c.rasterised, 1e-9) << c.what;
    EXPECT_NEAR(count.per(count.shaded), c.shaded, 1e-9) << c.what;
    EXPECT_NEAR(count.per(count.afterPrepass), c.afterPrepass, 1e-9) << c.what;
  }
  // Nothing in view: nothing covered, and no division by it.
  scene.nodes.clear();
  OverdrawCount none = countLitOverdraw(*counting, size, size);
  EXPECT_EQ(none.covered, 0u);
  EXPECT_EQ(none.per(none.rasterised), 0.0);
}

}  // namespace
