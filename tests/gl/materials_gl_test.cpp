// Materials as a viewer sees them: the lit pass draws small hand-built meshes with one material
// per primitive into a 64 x 64 target, and the cases read pixels back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "gl_context.h"
#include "render/lit_pass.h"
#include "render/point_shadow_pass.h"
#include "scene/scene.h"

namespace {

std::string shaderPath(const char* name) {
  return std::string(VORBEL_SOURCE_DIR) + "/assets/shader/" + name;
}

constexpr int kSize = 64;

// A quad in the plane z = `z` from x0 to x1 and y -1 to 1, facing +z (towards the camera), with
// texture coordinates 0..1 across it; `flip` turns it to face away.
void addQuad(std::vector<MeshVertex>& v, std::vector<unsigned int>& idx, float x0, float x1,
             float z, bool flip = false) {
  unsigned int base = static_cast<unsigned int>(v.size());
  glm::vec3 n(0.0f, 0.0f, flip ? -1.0f : 1.0f);
  v.push_back({{x0, -1.0f, z}, n, {0.0f, 1.0f}});
  v.push_back({{x1, -1.0f, z}, n, {1.0f, 1.0f}});
  v.push_back({{x1, 1.0f, z}, n, {1.0f, 0.0f}});
  v.push_back({{x0, 1.0f, z}, n, {0.0f, 0.0f}});
  const unsigned int front[6] = {0, 1, 2, 0, 2, 3}, back[6] = {0, 2, 1, 0, 3, 2};
  for (unsigned int i : flip ? back : front) idx.push_back(base + i);
}

// One mesh whose primitive k is the quad `spans[k]` with material `materials[k]`.
Mesh meshOf(const std::vector<glm::vec2>& spans, const std::vector<Material>& materials,
            float z = 0.0f, bool flip = false) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  std::vector<MeshPrimitive> primitives;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    MeshPrimitive p;
    p.firstIndex = static_cast<std::uint32_t>(idx.size());
    addQuad(v, idx, spans[k].x, spans[k].y, z, flip);
    p.indexCount = static_cast<std::uint32_t>(idx.size()) - p.firstIndex;
    p.material = materials[k];
    p.centre = glm::vec3(0.5f * (spans[k].x + spans[k].y), 0.0f, z);
    primitives.push_back(p);
  }
  Mesh mesh(v, idx, {});
  mesh.primitives = primitives;
  return mesh;
}

Material plain(glm::vec3 color) {
  Material m;
  m.baseColorFactor = glm::vec4(color, 1.0f);
  m.metallicFactor = 0.0f;
  m.roughnessFactor = 0.8f;
  return m;
}

struct MaterialScene : testing::Test {
  Scene scene;
  gltest::Target target;

  void SetUp() override {
    app = App{};
    app.settings.shadowMapSize = 64;
    app.flags.ssao = false;
    app.flags.shadowMode = 2;
    scene.pbrShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                               shaderPath("texture_pbr.frag").c_str());
    scene.camera = std::make_shared<MCamera>();
    scene.camera->view = glm::lookAt(glm::vec3(0, 0, 3), glm::vec3(0), glm::vec3(0, 1, 0));
    scene.camera->projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f);
    scene.camera->position = glm::vec3(0, 0, 3);
    app.scene = &scene;
    target = gltest::makeTarget(kSize, kSize);
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 0);
    app.scene = nullptr;
  }

  void addLight(glm::vec3 position, float intensity) {
    auto l = std::make_shared<MPointLight>();
    l->color = glm::vec3(1.0f);
    l->intensity = intensity;
    l->position = position;
    scene.lights.push_back(l);
  }
  void add(Mesh mesh) {
    SceneNode n;
    n.mesh = std::move(mesh);
    scene.nodes.push_back(std::move(n));
  }

  // The frame's lit steps: opaque scene, then blended primitives, over `background`.
  void render(glm::vec3 background = glm::vec3(0.0f)) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLitScene();
    drawBlendedScene();
  }
  // The pixel where the world point (x, y, 0) lands.
  glm::ivec4 at(float x, float y) const {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(x, y, 0.0f, 1.0f);
    glm::vec2 p = (glm::vec2(c) / c.w * 0.5f + 0.5f) * float(kSize);
    return gltest::readPixel(int(p.x), int(p.y));
  }
};

struct FactorCase {
  const char* name;
  std::function<void(MaterialScene&)> build;
  std::function<void(MaterialScene&)> check;
};

class FactorMaterials : public MaterialScene, public testing::WithParamInterface<FactorCase> {};

TEST_P(FactorMaterials, LookAsAuthored) {
  GetParam().build(*this);
  render();
  GetParam().check(*this);
  if (HasFailure())
    gltest::writePng(testing::TempDir() + "material_" + GetParam().name + ".png", kSize, kSize,
                     gltest::readPixels(kSize, kSize));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FactorMaterials,
    testing::Values(
        // Most exported materials give colour factors only.
        FactorCase{"FactorOnlyRed",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 3}, 20000.0f);
                     s.add(meshOf({{-1, 1}}, {plain({1, 0, 0})}));
                   },
                   [](MaterialScene& s) {
                     glm::ivec4 c = s.at(0, 0);
                     // Red, with only the faint white of the specular highlight in g and b.
                     EXPECT_GT(c.r, 120) << c.r;
                     EXPECT_LT(c.g * 3, c.r);
                     EXPECT_LT(c.b * 3, c.r);
                   }},
        // One mesh, two primitives, two materials: both show (no texture or factor mixing).
        FactorCase{"TwoMaterialsOneMesh",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 3}, 20000.0f);
                     s.add(meshOf({{-1, 0}, {0, 1}}, {plain({1, 0, 0}), plain({0, 0, 1})}));
                   },
                   [](MaterialScene& s) {
                     glm::ivec4 left = s.at(-0.5f, 0), right = s.at(0.5f, 0);
                     EXPECT_GT(left.r, 100);
                     EXPECT_LT(left.b * 3, left.r);
                     EXPECT_GT(right.b, 100);
                     EXPECT_LT(right.r * 3, right.b);
                   }},
        // Emission shows with no light at all; a black base colour adds nothing.
        FactorCase{"EmissiveWithoutLight",
                   [](MaterialScene& s) {
                     Material m = plain({0, 0, 0});
                     m.emissiveFactor = glm::vec3(0.0f, 1.0f, 0.0f);
                     m.emissiveStrength = 2.0f;
                     s.add(meshOf({{-1, 1}}, {m}));
                   },
                   [](MaterialScene& s) {
                     glm::ivec4 c = s.at(0, 0);
                     EXPECT_GT(c.g, 200) << c.g;
                     EXPECT_LT(c.r, 10);
                     EXPECT_LT(c.b, 10);
                   }},
        // Unlit shows its base colour as it is, whatever the lights: linear 0.5 is sRGB 188.
        FactorCase{"UnlitIgnoresLights",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 1}, 500000.0f);
                     Material m = plain({0.5f, 0.5f, 0.5f});
                     m.unlit = true;
                     Material lit = plain({0.5f, 0.5f, 0.5f});
                     s.add(meshOf({{-1, 0}, {0, 1}}, {m, lit}));
                   },
                   [](MaterialScene& s) {
                     glm::ivec4 unlit = s.at(-0.5f, 0), lit = s.at(0.5f, 0);
                     EXPECT_NEAR(unlit.r, 188, 4);
                     EXPECT_NEAR(unlit.g, 188, 4);
                     EXPECT_GT(lit.r, unlit.r + 30);  // the same colour lit is much brighter
                   }}),
    [](const testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

}  // namespace
