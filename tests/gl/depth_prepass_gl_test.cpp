#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "gl/box_meshes.h"
#include "gl_context.h"
#include "render/lit_pass.h"
#include "render/point_shadow_pass.h"
#include "scene/scene.h"

namespace {

std::string shaderPath(const char* name) {
  return std::string(VORBEL_SOURCE_DIR) + "/assets/shader/" + name;
}

SceneNode nodeWith(Mesh mesh) {
  SceneNode n;
  n.mesh = std::make_shared<Mesh>(std::move(mesh));
  return n;
}

// An upright pane at x = 0 facing +x, over y 13.5 to 15.5 and z -1 to 1; its vertex alpha runs
// from 0 at z = -1 to 1 at z = 1, so a masked material cuts its back half away.
Mesh pane(const Material& material) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  boxmesh::addFace(v, idx, glm::vec3(0, 14.5f, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
  Mesh mesh = boxmesh::greyMesh(v, idx);
  for (const MeshVertex& p : mesh.vertexList) {
    MeshVertexExtra e;
    e.color = glm::vec4(0.9f, 0.5f, 0.3f, 0.5f * (p.position.z + 1.0f));
    mesh.extraList.push_back(e);
  }
  mesh.primitives[0].hasColors = true;
  mesh.primitives[0].material = material;
  mesh.uploadToGpu();
  return mesh;
}

// The water's views drawn with and without their depth pre-pass: the same picture, pixel for
// pixel, over a ground, a box in front of it, an alpha-masked pane (half cut away) and a
// double-sided pane seen from behind, both in front of the box, in both views (direct and
// mirrored at the water plane).
struct WaterViewPrepass : testing::Test {
  Scene scene;
  gltest::Target target;
  static constexpr int size = 64;

  void SetUp() override {
    app = App{};
    app.settings.shadowMapSize = 128;
    app.flags.ssao = false;
    scene.pbrShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                               shaderPath("texture_pbr.frag").c_str());
    scene.depthShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                                 shaderPath("depth_only.frag").c_str());
    scene.pointShadow.program = std::make_unique<Shader>(shaderPath("pointShadow.vert").c_str(),
                                                         shaderPath("pointShadow.frag").c_str(),
                                                         shaderPath("pointShadow.geom").c_str());
    scene.camera = std::make_shared<MCamera>();
    app.scene = &scene;
    target = gltest::makeTarget(size, size, GL_RGBA16F);
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    app.scene = nullptr;
  }

  std::vector<float> draw(bool mirrored, bool prepass) {
    app.flags.depthPrepass = prepass;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    drawWaterView(mirrored);
    std::vector<float> pixels(static_cast<std::size_t>(size * size * 4));
    glReadPixels(0, 0, size, size, GL_RGBA, GL_FLOAT, pixels.data());
    GLint func = 0;
    GLboolean writes = GL_FALSE;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(func, GL_LESS);  // the pass leaves the depth state as it found it
    EXPECT_EQ(writes, GL_TRUE);
    return pixels;
  }
};

TEST_F(WaterViewPrepass, SamePictureWithAndWithout) {
  Mesh ground = boxmesh::ground(6.0f);
  ground.modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0, 13.2f, 0));
  SceneNode groundNode = nodeWith(ground);
  groundNode.modelMatrix = ground.modelMatrix;
  Material masked;
  masked.alphaMode = AlphaMode::Mask;
  masked.alphaCutoff = 0.5f;
  Material twoSided;
  twoSided.doubleSided = true;
  twoSided.baseColorFactor = glm::vec4(0.2f, 0.7f, 0.3f, 1.0f);
  SceneNode cut = nodeWith(pane(masked));
  cut.modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, 0, 0));
  SceneNode back = nodeWith(pane(twoSided));
  // Turned half round: its front faces away from the eye at +x.
  back.modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0, -1.5f)) *
                     glm::rotate(glm::mat4(1.0f), 3.14159265f, glm::vec3(0, 1, 0));
  // Drawn far to near, so that without the pre-pass the box and the ground are shaded under
  // the panes too.
  scene.nodes.push_back(groundNode);
  scene.nodes.push_back(nodeWith(boxmesh::box(glm::vec3(-1.0f, 14.2f, 0), glm::vec3(1.0f))));
  scene.nodes.push_back(cut);
  scene.nodes.push_back(back);
  auto l = std::make_shared<MPointLight>();
  l->color = glm::vec3(1.0f);
  l->intensity = 30000.0f;
  l->position = glm::vec3(4, 18, 3);
  scene.lights.push_back(l);
  scene.pointShadow.createShadowMaps(scene.lights);
  app.demoTime = 0.0f;
  renderShadowMaps(scene);

  for (bool mirrored : {false, true}) {
    // The mirrored view mirrors the eye at the water plane y = 13: an eye below it looks up at
    // the same scene.
    float eyeY = mirrored ? 13.0f - 3.0f : 16.0f;
    glm::vec3 eye(7.0f, eyeY, 0.5f);
    scene.camera->updateFromView(glm::lookAt(eye, glm::vec3(0, 14.2f, 0), glm::vec3(0, 1, 0)));
    scene.camera->projection = glm::perspective(glm::radians(70.0f), 1.0f, 0.1f, 100.0f);
    std::vector<float> with = draw(mirrored, true);
    std::vector<float> without = draw(mirrored, false);
    float largest = 0.0f;
    int lit = 0, green = 0;
    for (std::size_t i = 0; i < with.size(); i += 4) {
      for (std::size_t k = 0; k < 3; ++k) largest = std::max(largest, std::abs(with[i + k] - without[i + k]));
      lit += with[i] + with[i + 1] + with[i + 2] > 0.0f ? 1 : 0;
      green += with[i + 1] > 1.5f * with[i] && with[i + 1] > 1e-4f ? 1 : 0;
    }
    EXPECT_EQ(largest, 0.0f) << (mirrored ? "mirrored" : "direct");
    // Something to compare: most of the view is covered, and the green pane shows.
    EXPECT_GT(lit, size * size / 2) << (mirrored ? "mirrored" : "direct");
    EXPECT_GT(green, 20) << (mirrored ? "mirrored" : "direct");
  }
}

}  // namespace

// The lit pass into a 4-sample frame as the demo draws it: its opaque draws near to far and each
// wholly hidden quad stopping at the depth test, against the draws grouped by program and every
// fragment shaded. A box shadows the ground under two soft point-light shadows (whose filter
// pools the taps of each 2 x 2 quad, so a quad must stop whole or not at all) and a nearer box
// hides part of that shadow's edge: the pictures must be the same.
struct LitPassHiddenSkip : testing::Test {
  Scene scene;
  std::unique_ptr<Shader> everyFragment;
  GLuint framebuffer = 0, color = 0, depth = 0;
  gltest::Target resolved;
  static constexpr int size = 96;

  void SetUp() override {
    app = App{};
    app.settings.shadowMapSize = 256;
    app.flags.ssao = false;
    scene.pbrShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                               shaderPath("texture_pbr.frag").c_str());
    everyFragment = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                             shaderPath("texture_pbr.frag").c_str(), nullptr,
                                             "#define BENCH_NO_HIDDEN_SKIP\n");
    scene.pointShadow.program = std::make_unique<Shader>(shaderPath("pointShadow.vert").c_str(),
                                                         shaderPath("pointShadow.frag").c_str(),
                                                         shaderPath("pointShadow.geom").c_str());
    scene.camera = std::make_shared<MCamera>();
    app.scene = &scene;
    resolved = gltest::makeTarget(size, size, GL_RGBA16F);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA16F, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8, size, size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &color);
    glDeleteRenderbuffers(1, &depth);
    app.scene = nullptr;
  }

  std::vector<float> draw(bool nearToFar, bool skip) {
    app.flags.nearToFar = nearToFar;
    if (!skip) std::swap(scene.pbrShader, everyFragment);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    drawLitScene();
    if (!skip) std::swap(scene.pbrShader, everyFragment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer);
    glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, resolved.framebuffer);
    std::vector<float> pixels(static_cast<std::size_t>(size * size * 4));
    glReadPixels(0, 0, size, size, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
  }
};

TEST_F(LitPassHiddenSkip, SamePictureAsEveryFragmentShadedInAnyOrder) {
  // The ground comes last in the list, the nearest box first, so grouped by program the ground is
  // drawn after what hides it and near to far it is drawn last as well.
  scene.nodes.push_back(nodeWith(boxmesh::box(glm::vec3(2.2f, 14.0f, 1.6f), glm::vec3(0.5f))));
  scene.nodes.push_back(nodeWith(boxmesh::box(glm::vec3(0.0f, 14.2f, 0.0f), glm::vec3(0.6f))));
  Mesh ground = boxmesh::ground(6.0f);
  SceneNode groundNode = nodeWith(ground);
  groundNode.modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0, 13.2f, 0));
  scene.nodes.push_back(groundNode);
  auto l = std::make_shared<MPointLight>();
  l->color = glm::vec3(1.0f);
  l->intensity = 30000.0f;
  l->position = glm::vec3(-1.5f, 17.0f, -1.0f);
  scene.lights.push_back(l);
  // A second, fainter light from the other side: the shader's light loop turns more than once.
  auto second = std::make_shared<MPointLight>(*l);
  second->intensity = 10000.0f;
  second->position = glm::vec3(3.0f, 16.5f, -3.0f);
  scene.lights.push_back(second);
  scene.pointShadow.createShadowMaps(scene.lights);
  app.demoTime = 0.0f;
  renderShadowMaps(scene);
  scene.camera->updateFromView(
      glm::lookAt(glm::vec3(6.0f, 17.5f, 4.5f), glm::vec3(0.3f, 13.4f, 0.3f), glm::vec3(0, 1, 0)));
  scene.camera->projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f);

  std::vector<float> reference = draw(false, false);
  // Something to compare: lit ground, shadowed ground and the boxes.
  float brightest = 0.0f;
  int dark = 0;
  for (std::size_t i = 0; i < reference.size(); i += 4) {
    float v = reference[i] + reference[i + 1] + reference[i + 2];
    brightest = std::max(brightest, v);
  }
  for (std::size_t i = 0; i < reference.size(); i += 4) {
    float v = reference[i] + reference[i + 1] + reference[i + 2];
    dark += v > 0.0f && v < 0.2f * brightest ? 1 : 0;
  }
  ASSERT_GT(brightest, 0.5f);
  ASSERT_GT(dark, 50);
  for (bool nearToFar : {false, true}) {
    for (bool skip : {false, true}) {
      std::vector<float> pixels = draw(nearToFar, skip);
      float largest = 0.0f;
      for (std::size_t i = 0; i < pixels.size(); ++i)
        largest = std::max(largest, std::abs(pixels[i] - reference[i]));
      EXPECT_LE(largest, 1e-5f) << "near to far " << nearToFar << ", skip " << skip;
    }
  }
}
