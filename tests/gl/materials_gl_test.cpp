// Materials as a viewer sees them: the lit pass draws small hand-built meshes with one material
// per primitive into a 64 x 64 target, and the cases read pixels back.
#define GLM_ENABLE_EXPERIMENTAL
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/string_cast.hpp>
#include <tiny_gltf.h>

#include "app/app.h"
#include "gl_context.h"
#include "scene_fixtures.h"
#include "render/lit_pass.h"
#include "render/point_shadow_pass.h"
#include "render/post_pass.h"
#include "render/shadow_faces.h"
#include "scene/gltf_file.h"
#include "scene/scene.h"

namespace {

std::string shaderPath(const char* name) {
  return std::string(VORBEL_SOURCE_DIR) + "/assets/shader/" + name;
}

constexpr int kSize = 64;

// A quad in the plane z = `z` from x0 to x1 and y -1 to 1, facing +z (towards the camera), with
// texture coordinates 0..1 across it; `flip` turns it to face away.
void addQuad(std::vector<MeshVertex>& v, std::vector<unsigned int>& idx, float x0, float x1,
             float z, bool flip = false, float uvScale = 1.0f) {
  unsigned int base = static_cast<unsigned int>(v.size());
  glm::vec3 n(0.0f, 0.0f, flip ? -1.0f : 1.0f);
  v.push_back({{x0, -1.0f, z}, n, {0.0f, uvScale}});
  v.push_back({{x1, -1.0f, z}, n, {uvScale, uvScale}});
  v.push_back({{x1, 1.0f, z}, n, {uvScale, 0.0f}});
  v.push_back({{x0, 1.0f, z}, n, {0.0f, 0.0f}});
  const unsigned int front[6] = {0, 1, 2, 0, 2, 3}, back[6] = {0, 2, 1, 0, 3, 2};
  for (unsigned int i : flip ? back : front) idx.push_back(base + i);
}

// One mesh whose primitive k is the quad `spans[k]` with material `materials[k]`.
Mesh meshOf(const std::vector<glm::vec2>& spans, const std::vector<Material>& materials,
            float z = 0.0f, bool flip = false, float uvScale = 1.0f) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  std::vector<MeshPrimitive> primitives;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    MeshPrimitive p;
    p.firstIndex = static_cast<std::uint32_t>(idx.size());
    addQuad(v, idx, spans[k].x, spans[k].y, z, flip, uvScale);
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
  gltest::Target linear;  // what the lit pass writes, before the end of the frame
  std::unique_ptr<PostPass> post;
  // The copy of the opaque scene that transmissive materials see, with its mip chain, as the
  // frame keeps it.
  GLuint copyColor = 0, copyTarget = 0;

  void SetUp() override {
    app = App{};
    app.settings.shadowMapSize = 64;
    app.flags.ssao = false;
    app.flags.shadowMode = 2;
    scene.pbrShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                               shaderPath("texture_pbr.frag").c_str());
    scene.pointShadow.program = std::make_unique<Shader>(shaderPath("pointShadow.vert").c_str(),
                                                         shaderPath("pointShadow.frag").c_str(),
                                                         shaderPath("pointShadow.geom").c_str());
    scene.camera = std::make_shared<MCamera>();
    scene.camera->view = glm::lookAt(glm::vec3(0, 0, 3), glm::vec3(0), glm::vec3(0, 1, 0));
    scene.camera->projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f);
    scene.camera->position = glm::vec3(0, 0, 3);
    app.scene = &scene;
    linear = gltest::makeTarget(kSize, kSize, GL_RGBA16F);
    post = std::make_unique<PostPass>(kSize, kSize);
    target = gltest::makeTarget(kSize, kSize);
    glGenTextures(1, &copyColor);
    glBindTexture(GL_TEXTURE_2D, copyColor);
    glTexStorage2D(GL_TEXTURE_2D, 7, GL_RGBA16F, kSize, kSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &copyTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, copyTarget);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copyColor, 0);
    scene.sceneCopyColor = copyColor;
  }
  void TearDown() override {
    glDeleteFramebuffers(1, &copyTarget);
    glDeleteTextures(1, &copyColor);
    app.flags.shadowMode = 2;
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
  void add(Mesh mesh, const glm::mat4& model = glm::mat4(1.0f)) {
    SceneNode n;
    n.mesh = std::make_shared<Mesh>(std::move(mesh));
    n.modelMatrix = model;
    scene.nodes.push_back(std::move(n));
  }

  // A w x 1 RGBA texture of the given texels with a sampler (nearest filtering by default), as
  // data and as colour.
  int texture(std::vector<glm::u8vec4> texels, TextureSampler sampler = {10497, 10497, 9728, 9728}) {
    TextureImage image;
    image.width = static_cast<int>(texels.size());
    image.height = 1;
    image.pixels = &texels[0].x;
    SceneTexture t;
    t.glName.reset(uploadTexture(image, sampler));
    t.colorName.reset(uploadTexture(image, sampler, true));
    scene.textures.push_back(std::move(t));
    return static_cast<int>(scene.textures.size()) - 1;
  }

  // The frame's lit steps: opaque scene, then blended primitives, over `background`, in linear
  // light; then the end of the frame (tone curve and sRGB, no bloom) into the 8-bit target.
  void render() { render(background); }
  glm::vec3 background{0.0f};
  void render(glm::vec3 background) {
    glBindFramebuffer(GL_FRAMEBUFFER, linear.framebuffer);
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLitScene();
    drawBlendedScene();
    // As the frame does: the copy of what is drawn so far, then the transmissive primitives.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, linear.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyTarget);
    glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, linear.framebuffer);
    drawTransmissiveScene();
    post->resolve(linear.framebuffer);
    post->toneMap(target.framebuffer, 1.0f, false, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  }
  // The linear light the lit pass wrote where the world point (x, y, 0) lands.
  glm::vec4 linearAt(float x, float y) const {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(x, y, 0.0f, 1.0f);
    glm::vec2 p = (glm::vec2(c) / c.w * 0.5f + 0.5f) * float(kSize);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, linear.framebuffer);
    glm::vec4 v = gltest::readPixelFloat(int(p.x), int(p.y));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    return v;
  }
  // The linear light where the world point (x, y, z) lands, encoded as sRGB without the tone
  // curve: the colour an unlit material was authored with.
  glm::ivec4 srgbAt(float x, float y, float z = 0.0f) const {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(x, y, z, 1.0f);
    glm::vec2 p = (glm::vec2(c) / c.w * 0.5f + 0.5f) * float(kSize);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, linear.framebuffer);
    glm::vec4 v = gltest::readPixelFloat(int(p.x), int(p.y));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glm::ivec4 encoded(255);
    for (int k = 0; k < 3; ++k) {
      float l = glm::clamp(v[k], 0.0f, 1.0f);
      float e = l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
      encoded[k] = static_cast<int>(std::lround(e * 255.0f));
    }
    return encoded;
  }
  // The pixel where the world point (x, y, 0) lands.
  glm::ivec4 at(float x, float y, float z = 0.0f) const {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(x, y, z, 1.0f);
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
  if (app.flags.shadowMode != 2) {
    scene.pointShadow.createShadowMaps(scene.lights);
    app.demoTime = 0.0f;
    renderShadowMaps(scene);
  }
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
        // Unlit shows its base colour as it is, whatever the lights (linear light before the
        // tone curve, which treats it like everything else).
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
                     glm::vec4 unlitLinear = s.linearAt(-0.5f, 0);
                     EXPECT_NEAR(unlitLinear.r, 0.5f, 0.005f);
                     EXPECT_NEAR(unlitLinear.g, 0.5f, 0.005f);
                     EXPECT_GT(lit.r, unlit.r + 30);  // the same colour lit is much brighter
                   }}),
    [](const testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });


Material unlit(glm::vec4 factor = glm::vec4(1.0f)) {
  Material m;
  m.unlit = true;
  m.baseColorFactor = factor;
  return m;
}

void expectColor(glm::ivec4 c, glm::ivec3 expected, int tolerance, const char* what) {
  EXPECT_NEAR(c.r, expected.r, tolerance) << what;
  EXPECT_NEAR(c.g, expected.g, tolerance) << what;
  EXPECT_NEAR(c.b, expected.b, tolerance) << what;
}

const glm::u8vec4 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// Texels red | green | blue | white across u, read at u = 1.3 of a quad whose u runs 0..2: repeat
// reads 0.3 (green), clamp the last texel (white), mirror 0.7 (blue).
FactorCase wrapCase(const char* name, int wrap, glm::ivec3 expected) {
  return FactorCase{name,
                    [wrap](MaterialScene& s) {
                      Material m = unlit();
                      m.baseColor.texture = s.texture({kRed, kGreen, kBlue, kWhite},
                                                      {wrap, wrap, 9728, 9728});
                      s.add(meshOf({{-1, 1}}, {m}, 0.0f, false, 2.0f));
                    },
                    [expected](MaterialScene& s) { expectColor(s.srgbAt(0.3f, 0.5f), expected, 3, "u = 1.3"); }};
}

INSTANTIATE_TEST_SUITE_P(
    Textured, FactorMaterials,
    testing::Values(
        // Occlusion packed into the red channel of the metallic-roughness texture (one lookup
        // serves both) draws as a separate occlusion texture of the same value; without lights
        // the faint ambient alone shows it, against the same texture read without occlusion.
        FactorCase{"PackedOcclusionMatchesSeparateTextures",
                   [](MaterialScene& s) {
                     int metalRough = s.texture({{255, 200, 0, 255}});
                     int occlusion = s.texture({{51, 51, 51, 255}});
                     int packed = s.texture({{51, 200, 0, 255}});
                     Material separate = plain({0.8f, 0.8f, 0.8f}), together = separate, none = separate;
                     separate.metallicRoughness.texture = metalRough;
                     separate.occlusion.texture = occlusion;
                     together.metallicRoughness.texture = together.occlusion.texture = packed;
                     none.metallicRoughness.texture = packed;
                     s.add(meshOf({{-1.0f, -0.34f}, {-0.33f, 0.33f}, {0.34f, 1.0f}},
                                  {separate, together, none}));
                   },
                   [](MaterialScene& s) {
                     glm::vec4 separate = s.linearAt(-0.67f, 0.0f), together = s.linearAt(0.0f, 0.0f),
                               none = s.linearAt(0.67f, 0.0f);
                     EXPECT_GT(none.g, 0.01f) << "the ambient light";
                     EXPECT_NEAR(together.g, separate.g, 0.02f * separate.g);
                     EXPECT_NEAR(together.g, 0.2f * none.g, 0.03f * none.g) << "occlusion 51 / 255";
                   }},
        // sRGB 188 is linear 0.5: x factor (1, 0.5, 1) gives linear (0.5, 0.25, 0.5).
        FactorCase{"TextureTimesFactor",
                   [](MaterialScene& s) {
                     Material m = unlit({1.0f, 0.5f, 1.0f, 1.0f});
                     m.baseColor.texture = s.texture({{188, 188, 188, 255}});
                     s.add(meshOf({{-1, 1}}, {m}));
                   },
                   [](MaterialScene& s) { expectColor(s.srgbAt(0, 0), {188, 137, 188}, 5, "centre"); }},
        // White | black texels repeated 64 times across each quad: many texels to a pixel, as at
        // a distance, so the sampler reads the mipmaps' mean. Filtered as linear light that mean
        // is 0.5, the same as the factor twin beside it (sRGB 188); filtered before decoding it
        // would be sRGB 128, linear 0.22. Base colour (unlit) and emission alike.
        FactorCase{"SrgbTextureAtADistanceMatchesItsFactorTwin",
                   [](MaterialScene& s) {
                     const TextureSampler mipmapped{10497, 10497, 9987, 9729};
                     int checker = s.texture({kWhite, {0, 0, 0, 255}}, mipmapped);
                     Material textured = unlit(), twin = unlit({0.5f, 0.5f, 0.5f, 1.0f});
                     textured.baseColor.texture = checker;
                     Material glowing, glowingTwin;
                     glowing.baseColorFactor = glowingTwin.baseColorFactor = glm::vec4(0, 0, 0, 1);
                     glowing.emissiveFactor = glm::vec3(1.0f);
                     glowing.emissive.texture = checker;
                     glowingTwin.emissiveFactor = glm::vec3(0.5f);
                     s.add(meshOf({{-1, -0.5f}, {-0.5f, 0}, {0, 0.5f}, {0.5f, 1}},
                                  {textured, twin, glowing, glowingTwin}, 0.0f, false, 64.0f));
                   },
                   [](MaterialScene& s) {
                     for (float x : {-0.75f, -0.25f, 0.25f, 0.75f})
                       for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.linearAt(x, 0.3f)[k], 0.5f, 0.02f) << "x " << x;
                   }},
        // The same texture repeated by a texture transform (scale 64, turned a quarter): the
        // transformed panel is as bright as its plain twin and the factor.
        FactorCase{"TransformedPanelMatchesItsTwins",
                   [](MaterialScene& s) {
                     const TextureSampler mipmapped{10497, 10497, 9987, 9729};
                     int checker = s.texture({kWhite, {0, 0, 0, 255}}, mipmapped);
                     Material transformed = unlit();
                     transformed.baseColor.texture = checker;
                     transformed.baseColor.transformed = true;
                     transformed.baseColor.transform =
                         glm::mat3(glm::vec3(0, 64, 0), glm::vec3(-64, 0, 0), glm::vec3(0.25f, 0.5f, 1));
                     s.add(meshOf({{-1, 1}}, {transformed}));
                   },
                   [](MaterialScene& s) {
                     for (float x : {-0.5f, 0.0f, 0.5f})
                       for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.linearAt(x, 0.3f)[k], 0.5f, 0.02f) << "x " << x;
                   }},
        FactorCase{"VertexColoursTint",
                   [](MaterialScene& s) {
                     Mesh mesh = meshOf({{-1, 1}}, {unlit({1.0f, 1.0f, 0.5f, 1.0f})});
                     mesh.extraList.assign(mesh.vertexList.size(), MeshVertexExtra{});
                     for (MeshVertexExtra& e : mesh.extraList) e.color = glm::vec4(1.0f, 0.5f, 1.0f, 1.0f);
                     mesh.primitives[0].hasColors = true;
                     mesh.uploadToGpu();
                     s.add(mesh);
                   },
                   [](MaterialScene& s) { expectColor(s.srgbAt(0, 0), {255, 188, 188}, 5, "centre"); }},
        // TEXCOORD_0 sits on the red texel everywhere, TEXCOORD_1 on the green one.
        FactorCase{"TexCoord1Used",
                   [](MaterialScene& s) {
                     Material m = unlit();
                     m.baseColor.texture = s.texture({kRed, kGreen});
                     m.baseColor.texCoord = 1;
                     Mesh mesh = meshOf({{-1, 1}}, {m});
                     mesh.extraList.assign(mesh.vertexList.size(), MeshVertexExtra{});
                     for (std::size_t k = 0; k < mesh.vertexList.size(); ++k) {
                       mesh.vertexList[k].texCoord = glm::vec2(0.25f, 0.5f);
                       mesh.extraList[k].texCoord1 = glm::vec2(0.75f, 0.5f);
                     }
                     mesh.uploadToGpu();
                     s.add(mesh);
                   },
                   [](MaterialScene& s) { expectColor(s.srgbAt(0, 0), {0, 255, 0}, 3, "centre"); }},
        // Red | green across u. An offset of 0.5 swaps the halves; a quarter turn maps (u, v) to
        // (v, -u), so the left and right halves become one colour and the top and bottom differ.
        FactorCase{"TransformOffsetMovesTexture",
                   [](MaterialScene& s) {
                     Material m = unlit();
                     m.baseColor.texture = s.texture({kRed, kGreen});
                     m.baseColor.transformed = true;
                     m.baseColor.transform[2] = glm::vec3(0.5f, 0.0f, 1.0f);
                     s.add(meshOf({{-1, 1}}, {m}));
                   },
                   [](MaterialScene& s) {
                     expectColor(s.srgbAt(-0.5f, 0), {0, 255, 0}, 3, "left");
                     expectColor(s.srgbAt(0.5f, 0), {255, 0, 0}, 3, "right");
                   }},
        FactorCase{"TransformRotationTurnsTexture",
                   [](MaterialScene& s) {
                     Material m = unlit();
                     m.baseColor.texture = s.texture({kRed, kGreen});
                     m.baseColor.transformed = true;
                     m.baseColor.transform = glm::mat3(0, -1, 0, 1, 0, 0, 0, 0, 1);
                     s.add(meshOf({{-1, 1}}, {m}));
                   },
                   [](MaterialScene& s) {
                     // Top of the quad: v = 0.25 -> u' = 0.25, red; bottom: v = 0.75, green.
                     expectColor(s.srgbAt(-0.5f, 0.5f), {255, 0, 0}, 3, "top left");
                     expectColor(s.srgbAt(0.5f, 0.5f), {255, 0, 0}, 3, "top right");
                     expectColor(s.srgbAt(0.5f, -0.5f), {0, 255, 0}, 3, "bottom right");
                   }},
        wrapCase("WrapRepeat", 10497, {0, 255, 0}),
        wrapCase("WrapClamp", 33071, {255, 255, 255}),
        wrapCase("WrapMirror", 33648, {0, 0, 255}),
        // Alpha 0.3 | 0.8 across u with the cutoff at 0.5: the left half is cut away (the blue
        // background shows), the right half is drawn opaque.
        FactorCase{"MaskCutsAtTheCutoff",
                   [](MaterialScene& s) {
                     s.background = glm::vec3(0, 0, 1);
                     Material m = unlit();
                     m.alphaMode = AlphaMode::Mask;
                     m.baseColor.texture = s.texture({{255, 0, 0, 77}, {255, 0, 0, 204}});
                     s.add(meshOf({{-1, 1}}, {m}));
                   },
                   [](MaterialScene& s) {
                     expectColor(s.srgbAt(-0.5f, 0), {0, 0, 255}, 3, "cut");
                     expectColor(s.srgbAt(0.5f, 0), {255, 0, 0}, 3, "kept");
                   }},
        // Over blue, red at alpha 0.25 leaves three quarters of the blue (mixed in linear light:
        // 0.25 red, 0.75 blue).
        FactorCase{"BlendMixesWithTheBackground",
                   [](MaterialScene& s) {
                     s.background = glm::vec3(0, 0, 1);
                     Material m = unlit({1.0f, 0.0f, 0.0f, 0.25f});
                     m.alphaMode = AlphaMode::Blend;
                     s.add(meshOf({{-1, 1}}, {m}));
                   },
                   [](MaterialScene& s) { expectColor(s.srgbAt(0, 0), {137, 0, 225}, 4, "centre"); }},
        // Two half-transparent panes, the near red one listed first: drawn far to near, red lies
        // on top (linear red 0.5 over green 0.25); in list order green would.
        FactorCase{"BlendSortsPanesBackToFront",
                   [](MaterialScene& s) {
                     Material red = unlit({1.0f, 0.0f, 0.0f, 0.5f}), green = unlit({0.0f, 1.0f, 0.0f, 0.5f});
                     red.alphaMode = green.alphaMode = AlphaMode::Blend;
                     s.add(meshOf({{-1, 1}}, {red}, 0.5f));
                     s.add(meshOf({{-1, 1}}, {green}, 0.0f));
                   },
                   [](MaterialScene& s) { expectColor(s.srgbAt(0, 0, 0.5f), {188, 137, 0}, 4, "centre"); }},
        // Quads turned away from the camera, lit from the camera's side: the double-sided one
        // shows its back face lit, the single-sided one is culled.
        FactorCase{"DoubleSidedBackFaceLitSingleSidedCulled",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 3}, 20000.0f);
                     Material both = plain({1, 1, 1});
                     both.doubleSided = true;
                     s.add(meshOf({{-1, 0}, {0, 1}}, {both, plain({1, 1, 1})}, 0.0f, true));
                   },
                   [](MaterialScene& s) {
                     glm::ivec4 twoSided = s.at(-0.5f, 0), oneSided = s.at(0.5f, 0);
                     EXPECT_GT(twoSided.r, 120);
                     expectColor(oneSided, {0, 0, 0}, 0, "culled");
                   }},
        // A wall at z = -1 lit by a light at z = 1 through a masked pane at z = 0 (|x| < 0.3)
        // whose left half is cut: the cut half lets the light through, the kept half throws a
        // shadow twice its size on the wall. The probed wall points (x = -0.5 and 0.5) are seen
        // past the pane's edges.
        FactorCase{"MaskCutsInTheShadowMap",
                   [](MaterialScene& s) {
                     app.flags.shadowMode = 1;
                     s.addLight({0, 0, 1.0f}, 4000.0f);
                     s.add(meshOf({{-3, 3}}, {plain({1, 1, 1})}, -1.0f));
                     Material pane = plain({1, 1, 1});
                     pane.alphaMode = AlphaMode::Mask;
                     pane.baseColor.texture = s.texture({{255, 255, 255, 0}, kWhite});
                     s.add(meshOf({{-0.3f, 0.3f}}, {pane}, 0.0f));
                   },
                   [](MaterialScene& s) {
                     glm::ivec4 cut = s.at(-0.5f, 0, -1.0f), kept = s.at(0.5f, 0, -1.0f);
                     EXPECT_GT(cut.r, 150) << cut.r;
                     EXPECT_LT(kept.r, 60) << kept.r;
                   }}),
    [](const testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

// The KHR_materials_* layers. Lights sit at the camera (0, 0, 3) unless a case says otherwise; a
// black dielectric shows a light only through its specular highlight.
Material glossyBlack(float roughness) {
  Material m = plain({0, 0, 0});
  m.roughnessFactor = roughness;
  return m;
}

float luminance(glm::vec4 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// The colour's share of each channel: its hue and saturation without its brightness.
glm::vec3 chromaticity(glm::vec4 c) { return glm::vec3(c) / std::max(c.r + c.g + c.b, 1e-6f); }

// A white quad at z = -1 behind everything, unlit, 6 across, showing the texture `texture`
// (none: -1); kTallBackdrop makes it 6 high.
Mesh backdrop(int texture) {
  Material m = unlit();
  m.baseColor.texture = texture;
  return meshOf({{-3, 3}}, {m}, -1.0f);
}
const glm::mat4 kTallBackdrop = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 3.0f, 1.0f));

Material pane(float roughness) {
  Material m = plain({1, 1, 1});
  m.roughnessFactor = roughness;
  m.transmissionFactor = 1.0f;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Layers, FactorMaterials,
    testing::Values(
        // Symmetric halves lit from between them: specular factor 0 (left) takes the dielectric's
        // highlight away, the default (right) keeps it.
        FactorCase{"SpecularFactorZeroRemovesTheHighlight",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 3}, 20000.0f);
                     Material none = glossyBlack(0.3f);
                     none.specularFactor = 0.0f;
                     s.add(meshOf({{-1, 0}, {0, 1}}, {none, glossyBlack(0.3f)}));
                   },
                   [](MaterialScene& s) {
                     EXPECT_LT(luminance(s.linearAt(-0.2f, 0)), 0.002f);
                     EXPECT_GT(luminance(s.linearAt(0.2f, 0)), 0.05f);
                   }},
        // An ior of 1 matches the air: a dielectric seen head-on reflects nothing.
        FactorCase{"IorOneRemovesTheReflection",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 3}, 20000.0f);
                     Material air = glossyBlack(0.3f);
                     air.ior = 1.0f;
                     Material denser = glossyBlack(0.3f);
                     denser.ior = 2.0f;
                     s.add(meshOf({{-1, 0}, {0, 1}}, {air, denser}));
                   },
                   [](MaterialScene& s) {
                     glm::vec4 air = s.linearAt(-0.2f, 0), denser = s.linearAt(0.2f, 0);
                     EXPECT_LT(luminance(air), 0.002f);
                     // ior 2 reflects 0.111 head-on, 2.8 times the default 0.04.
                     EXPECT_GT(luminance(denser), 0.1f);
                   }},
        // Specular-glossiness with specular 0.04 grey is the metallic-roughness dielectric; with a
        // black diffuse and a coloured specular it is the metal. Left the specular-glossiness
        // material, right its twin, at mirrored points.
        FactorCase{"SpecularGlossinessDielectricMatchesItsTwin",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 3}, 20000.0f);
                     Material sg;
                     sg.specularGlossiness = true;
                     sg.metallicFactor = 0.0f;
                     sg.baseColorFactor = glm::vec4(0.5f, 0.3f, 0.2f, 1.0f);
                     sg.specularColorFactor = glm::vec3(0.04f);
                     sg.glossinessFactor = 0.6f;
                     Material twin = plain({0.5f, 0.3f, 0.2f});
                     twin.roughnessFactor = 0.4f;
                     s.add(meshOf({{-1, 0}, {0, 1}}, {sg, twin}));
                   },
                   [](MaterialScene& s) {
                     for (float y : {0.0f, 0.3f, 0.7f}) {
                       glm::vec4 a = s.linearAt(-0.4f, y), b = s.linearAt(0.4f, y);
                       for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 0.02f * b[k] + 1e-3f) << "y " << y;
                     }
                   }},
        // The metal, its specular colour and glossiness from an sRGB texture (243, 203, 149 is
        // linear 0.9, 0.6, 0.3; alpha 153 is glossiness 0.6).
        FactorCase{"SpecularGlossinessMetalMatchesItsTwin",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 3}, 20000.0f);
                     Material sg;
                     sg.specularGlossiness = true;
                     sg.metallicFactor = 0.0f;
                     sg.baseColorFactor = glm::vec4(0, 0, 0, 1);
                     sg.metallicRoughness.texture = s.texture({{243, 203, 149, 153}});
                     Material twin;
                     twin.baseColorFactor = glm::vec4(0.9f, 0.6f, 0.3f, 1.0f);
                     twin.metallicFactor = 1.0f;
                     twin.roughnessFactor = 0.4f;
                     s.add(meshOf({{-1, 0}, {0, 1}}, {sg, twin}));
                   },
                   [](MaterialScene& s) {
                     for (float y : {0.0f, 0.3f}) {
                       glm::vec4 a = s.linearAt(-0.4f, y), b = s.linearAt(0.4f, y);
                       EXPECT_GT(b.r, 0.05f);
                       for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 0.03f * b[k] + 1e-3f) << "y " << y;
                     }
                   }},
        // A smooth coat on a rough base: a sharp highlight where the lights mirror (x = +-0.25,
        // lights at x = +-0.5), almost nothing more beside it. Left coated, right bare.
        FactorCase{"ClearcoatAddsASharpHighlight",
                   [](MaterialScene& s) {
                     s.addLight({-0.5f, 0, 3}, 20000.0f);
                     s.addLight({0.5f, 0, 3}, 20000.0f);
                     Material bare = plain({0.3f, 0.3f, 0.3f});
                     bare.roughnessFactor = 1.0f;
                     Material coated = bare;
                     coated.clearcoatFactor = 1.0f;
                     coated.clearcoatRoughnessFactor = 0.1f;
                     s.add(meshOf({{-1, 0}, {0, 1}}, {coated, bare}));
                   },
                   [](MaterialScene& s) {
                     float coatedPeak = luminance(s.linearAt(-0.25f, 0)), barePeak = luminance(s.linearAt(0.25f, 0));
                     float coatedOff = luminance(s.linearAt(-0.25f, 0.8f)), bareOff = luminance(s.linearAt(0.25f, 0.8f));
                     EXPECT_GT(coatedPeak, 2.0f * barePeak) << coatedPeak << " " << barePeak;
                     EXPECT_LT(coatedOff, 1.03f * bareOff) << coatedOff << " " << bareOff;
                     EXPECT_GT(coatedOff, 0.85f * bareOff) << coatedOff << " " << bareOff;
                   }},
        // Sheen (left) against its bare twin (right), head-on and tilted 75 degrees away.
        FactorCase{"SheenBrightensGrazingAngles",
                   [](MaterialScene& s) { s.addLight({0, 0, 3}, 20000.0f); },
                   [](MaterialScene& s) {
                     Material bare = plain({0.2f, 0.2f, 0.2f});
                     bare.doubleSided = true;
                     Material sheen = bare;
                     sheen.sheenColorFactor = glm::vec3(1.0f);
                     sheen.sheenRoughnessFactor = 0.5f;
                     auto ratio = [&](float degrees) {
                       s.scene.nodes.clear();
                       s.add(meshOf({{-1, 0}, {0, 1}}, {sheen, bare}),
                             glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(1, 0, 0)));
                       s.render();
                       return luminance(s.linearAt(-0.5f, 0)) / luminance(s.linearAt(0.5f, 0));
                     };
                     float headOn = ratio(0.0f), grazing = ratio(75.0f);
                     EXPECT_LT(headOn, 1.02f);
                     EXPECT_GT(grazing, 1.5f);
                   }},
        // Red | green stripes behind two panes: the smooth one (left) shows the stripe behind it,
        // the rough one (right) a blur of both colours.
        FactorCase{"TransmissivePaneShowsWhatLiesBehindBlurredByRoughness",
                   [](MaterialScene& s) {
                     std::vector<glm::u8vec4> stripes;
                     for (int k = 0; k < 16; ++k) stripes.push_back(k % 2 == 0 ? kRed : kGreen);
                     s.add(backdrop(s.texture(stripes)), kTallBackdrop);
                     s.add(meshOf({{-1, 0}, {0, 1}}, {pane(0.0f), pane(0.7f)}));
                   },
                   [](MaterialScene& s) {
                     glm::vec4 sharp = s.linearAt(-0.42f, 0), blurred = s.linearAt(0.42f, 0);
                     // Stripe 6 of 16 lies behind the left probe: red, less the 4 % reflected.
                     EXPECT_GT(sharp.r, 0.85f);
                     EXPECT_LT(sharp.g, 0.05f);
                     float low = std::min(blurred.r, blurred.g), high = std::max(blurred.r, blurred.g);
                     EXPECT_GT(low, 0.3f * high) << blurred.r << " " << blurred.g;
                   }},
        // Over white: a thin pane (left) passes white, one of thickness 0.5 (right) takes the
        // attenuation colour (1, 0.25, 0.25) reached at distance 0.5.
        FactorCase{"TransmissiveVolumeTintsByItsThickness",
                   [](MaterialScene& s) {
                     s.add(backdrop(-1), kTallBackdrop);
                     Material thin = pane(0.0f), thick = pane(0.0f);
                     thin.attenuationColor = thick.attenuationColor = glm::vec3(1.0f, 0.25f, 0.25f);
                     thin.attenuationDistance = thick.attenuationDistance = 0.5f;
                     thick.thicknessFactor = 0.5f;
                     s.add(meshOf({{-1, 0}, {0, 1}}, {thin, thick}));
                   },
                   [](MaterialScene& s) {
                     glm::vec4 thin = s.linearAt(-0.5f, 0), thick = s.linearAt(0.5f, 0);
                     for (int k = 0; k < 3; ++k) EXPECT_NEAR(thin[k], 0.96f, 0.03f) << k;
                     EXPECT_NEAR(thick.r, 0.96f, 0.03f);
                     EXPECT_NEAR(thick.g, 0.24f, 0.03f);
                     EXPECT_NEAR(thick.b, 0.24f, 0.03f);
                   }},
        // The highlight of a film-coated black dielectric, seen head-on and at 60 degrees (the light
        // mirrored to the view each time): its hue moves with the angle; without the film it
        // stays grey.
        FactorCase{"IridescenceShiftsTheHueWithTheViewingAngle",
                   [](MaterialScene&) {},
                   [](MaterialScene& s) {
                     auto highlight = [&](float film, float degrees) {
                       s.scene.nodes.clear();
                       s.scene.lights.clear();
                       glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 1, 0));
                       glm::vec3 n = glm::vec3(turn * glm::vec4(0, 0, 1, 0)), eye(0, 0, 3);
                       s.addLight(2.0f * glm::dot(n, eye) * n - eye, 20000.0f);
                       Material m = glossyBlack(0.4f);
                       m.iridescenceFactor = film;
                       s.add(meshOf({{-1, 1}}, {m}), turn);
                       s.render();
                       return chromaticity(s.linearAt(0, 0));
                     };
                     glm::vec3 headOn = highlight(1.0f, 0.0f), tilted = highlight(1.0f, 60.0f);
                     glm::vec3 bareHeadOn = highlight(0.0f, 0.0f), bareTilted = highlight(0.0f, 60.0f);
                     float moved = glm::length(headOn - tilted), bareMoved = glm::length(bareHeadOn - bareTilted);
                     EXPECT_GT(moved, 0.06f) << glm::to_string(headOn) << " " << glm::to_string(tilted);
                     EXPECT_LT(bareMoved, 0.01f);
                   }},
        // Black | white stripes seen obliquely through a thick pane turned 40 degrees: with
        // dispersion each colour channel refracts by its own ior and the stripes' edges break
        // into colour; without it they stay grey.
        FactorCase{"DispersionSplitsTheColoursThroughAVolume",
                   [](MaterialScene&) {},
                   [](MaterialScene& s) {
                     std::vector<glm::u8vec4> stripes;
                     for (int k = 0; k < 16; ++k) stripes.push_back(k % 2 == 0 ? kWhite : glm::u8vec4(0, 0, 0, 255));
                     int texture = s.texture(stripes);
                     auto fringe = [&](float dispersion) {
                       s.scene.nodes.clear();
                       s.add(backdrop(texture), kTallBackdrop);
                       Material m = pane(0.0f);
                       m.thicknessFactor = 2.0f;
                       m.dispersion = dispersion;
                       s.add(meshOf({{-1, 1}}, {m}),
                             glm::rotate(glm::mat4(1.0f), glm::radians(40.0f), glm::vec3(0, 1, 0)));
                       s.render();
                       float widest = 0.0f;
                       for (float x = -0.6f; x <= 0.6f; x += 0.03f) {
                         glm::vec4 c = s.linearAt(x, 0);
                         widest = std::max(widest, std::abs(c.r - c.b));
                       }
                       return widest;
                     };
                     EXPECT_LT(fringe(0.0f), 0.02f);
                     EXPECT_GT(fringe(20.0f), 0.3f);
                   }},
        // A highlight of the light at the camera, stretched along the grain: the tangent (+x,
        // where u grows) at rotation 0, +y turned a quarter.
        FactorCase{"AnisotropyStretchesTheHighlightAlongItsDirection",
                   [](MaterialScene& s) { s.addLight({0, 0, 3}, 20000.0f); },
                   [](MaterialScene& s) {
                     auto stretch = [&](float rotation) {
                       s.scene.nodes.clear();
                       Material m = glossyBlack(0.4f);
                       m.anisotropyStrength = 0.9f;
                       m.anisotropyRotation = rotation;
                       s.add(meshOf({{-1, 1}}, {m}));
                       s.render();
                       float alongX = luminance(s.linearAt(-0.4f, 0)) + luminance(s.linearAt(0.4f, 0));
                       float alongY = luminance(s.linearAt(0, -0.4f)) + luminance(s.linearAt(0, 0.4f));
                       return alongX / alongY;
                     };
                     EXPECT_GT(stretch(0.0f), 1.8f);
                     EXPECT_LT(stretch(1.5707963f), 1.0f / 1.8f);
                     // The texture's direction (RG, 0.5 is 0) up the tangent frame's +y, its
                     // strength (B) full: stretched along y at rotation 0.
                     s.scene.nodes.clear();
                     Material m = glossyBlack(0.4f);
                     m.anisotropyStrength = 0.9f;
                     m.anisotropy.texture = s.texture({{128, 255, 255, 255}});
                     s.add(meshOf({{-1, 1}}, {m}));
                     s.render();
                     float alongX = luminance(s.linearAt(-0.4f, 0)) + luminance(s.linearAt(0.4f, 0));
                     float alongY = luminance(s.linearAt(0, -0.4f)) + luminance(s.linearAt(0, 0.4f));
                     EXPECT_GT(alongY, 1.8f * alongX);
                   }},
        // Two layer textures on two shared units: a red specular colour (sRGB) and a clearcoat
        // texture whose R is 0, so no coat. Each must read its own: the highlight is red, with no
        // white coat glint over it.
        FactorCase{"LayerTexturesReadTheirOwnUnits",
                   [](MaterialScene& s) {
                     s.addLight({0, 0, 3}, 20000.0f);
                     Material m = glossyBlack(0.3f);
                     m.specularColor.texture = s.texture({{255, 0, 0, 255}});
                     m.clearcoatFactor = 1.0f;
                     m.clearcoatRoughnessFactor = 0.05f;
                     m.clearcoat.texture = s.texture({{0, 255, 255, 255}});
                     s.add(meshOf({{-1, 1}}, {m}));
                   },
                   [](MaterialScene& s) {
                     glm::vec4 c = s.linearAt(0.03f, 0.03f);
                     EXPECT_GT(c.r, 0.05f);
                     EXPECT_LT(c.g, 0.02f * c.r + 1e-3f);
                     EXPECT_LT(c.b, 0.02f * c.r + 1e-3f);
                   }}),
    [](const testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

// A program with every layer, image light and every map keeps within the 16 samplers a fragment
// shader may use on GL 4.3 (shadow cubes and maps, occlusion, image light, five material maps,
// the scene copy and the layers' five shared units).
TEST_F(MaterialScene, EveryLayerFitsTheFragmentSamplers) {
  Shader family(shaderPath("texture.vert").c_str(), shaderPath("texture_pbr.frag").c_str(), nullptr,
                "#define IMAGE_LIGHT\n");
  // Every layer with every texture, each a different image: the first five take the units, the
  // rest are left out as the import leaves them out.
  Material m;
  m.specularFactor = 0.5f;
  m.clearcoatFactor = m.transmissionFactor = m.iridescenceFactor = m.anisotropyStrength = 1.0f;
  m.sheenColorFactor = glm::vec3(1.0f);
  m.thicknessFactor = m.dispersion = 1.0f;
  m.ior = 1.4f;
  TextureSlot* slots[] = {&m.baseColor, &m.metallicRoughness, &m.occlusion, &m.normal, &m.emissive};
  int images = 0;
  for (TextureSlot* slot : slots) slot->texture = images++;
  for (const ExtensionTexture& e : extensionTextures) (m.*e.slot).texture = images++;
  std::uint64_t all = materialFeatures(m, true, true) | feature::alphaMask | (1ull << 16);
  EXPECT_NE(all & feature::layerMap(4), 0u);   // the fifth layer texture has a unit
  EXPECT_EQ(all & feature::layerMap(5), 0u);   // the sixth has none
  const Shader& program = family.variant(all);
  GLint linked = 0;
  glGetProgramiv(program.programId, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);
  GLint uniforms = 0;
  glGetProgramInterfaceiv(program.programId, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniforms);
  int samplers = 0;
  for (GLint i = 0; i < uniforms; ++i) {
    const GLenum props[3] = {GL_TYPE, GL_ARRAY_SIZE, GL_REFERENCED_BY_FRAGMENT_SHADER};
    GLint values[3] = {};
    glGetProgramResourceiv(program.programId, GL_UNIFORM, static_cast<GLuint>(i), 3, props, 3,
                           nullptr, values);
    bool sampler = values[0] == GL_SAMPLER_2D || values[0] == GL_SAMPLER_CUBE ||
                   values[0] == GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW ||
                   values[0] == GL_SAMPLER_2D_ARRAY_SHADOW || values[0] == GL_SAMPLER_BUFFER;
    if (sampler && values[2] != 0) samplers += values[1];
  }
  EXPECT_EQ(samplers, 16);

  // Drawn, lit by a light, with a texture behind every slot: a finite colour comes out.
  for (int k = 0; k < images; ++k) texture({{200, 150, 100, 255}});
  scene.pbrShader = std::make_unique<Shader>(shaderPath("texture.vert").c_str(),
                                             shaderPath("texture_pbr.frag").c_str(), nullptr,
                                             "#define IMAGE_LIGHT\n");
  addLight({0, 0, 3}, 20000.0f);
  add(meshOf({{-1, 1}}, {m}));
  render();
  glm::vec4 c = linearAt(0.2f, 0.2f);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(c[k]) && c[k] >= 0.0f) << k << " " << c[k];
}

}  // namespace

namespace {

// A file as exporters write one with scenes and KHR_materials_variants: scene "Main" shows a red
// quad, scene "Alt" a green one; the red quad's variants "Blue" and "White" map it to a blue and a
// white material, and variant "Broken" to a material the file does not have. All unlit, so the
// pixel is the authored colour.
fixture::Gltf variantsFile() {
  using fixture::json;
  fixture::Gltf g;
  int pos = g.floats({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, "VEC3", 3);
  int nrm = g.floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
  int idx = g.indices16({0, 1, 2, 0, 2, 3});
  auto unlit = [&](const char* name, std::vector<float> rgb) {
    return g.add("materials", {{"name", name},
                               {"pbrMetallicRoughness", {{"baseColorFactor", {rgb[0], rgb[1], rgb[2], 1.0}}}},
                               {"extensions", {{"KHR_materials_unlit", json::object()}}}});
  };
  int red = unlit("Red", {1, 0, 0}), green = unlit("Green", {0, 1, 0});
  int blue = unlit("Blue", {0, 0, 1}), white = unlit("White", {1, 1, 1});
  json mappings = json::array({json{{"material", blue}, {"variants", {0}}},
                               json{{"material", white}, {"variants", {1, 7}}},
                               json{{"material", 42}, {"variants", {2}}}});
  json redQuad = {{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}}}, {"indices", idx}, {"material", red},
                  {"extensions", {{"KHR_materials_variants", {{"mappings", mappings}}}}}};
  json greenQuad = {{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}}}, {"indices", idx}, {"material", green}};
  int a = g.add("meshes", {{"name", "RedQuad"}, {"primitives", {redQuad}}});
  int b = g.add("meshes", {{"name", "GreenQuad"}, {"primitives", {greenQuad}}});
  int na = g.node({{"name", "A"}, {"mesh", a}}, false);
  int nb = g.node({{"name", "B"}, {"mesh", b}}, false);
  g.doc["scenes"] = json::array({json{{"name", "Main"}, {"nodes", {na}}}, json{{"name", "Alt"}, {"nodes", {nb}}}});
  g.doc["scene"] = 0;
  g.doc["extensionsUsed"] = {"KHR_materials_unlit", "KHR_materials_variants"};
  g.doc["extensions"]["KHR_materials_variants"]["variants"] =
      json::array({json{{"name", "Blue"}}, json{{"name", "White"}}, json{{"name", "Broken"}}});
  return g;
}

}  // namespace

// The scene and variant chosen (as --scene and --variant resolve them) decide the colour drawn.
TEST_F(MaterialScene, ChosenSceneAndVariantDrawTheirColours) {
  std::string path = variantsFile().write("scenes_variants.gltf");
  struct Case {
    const char* what;
    int scene, variant;
    glm::ivec3 colour;
    const char* warning;  // a WARNING the load prints, or nullptr
  } cases[] = {
      {"the file's scene", -1, -1, {255, 0, 0}, nullptr},
      {"--scene 1", 1, -1, {0, 255, 0}, nullptr},
      {"--variant Blue", -1, 0, {0, 0, 255}, nullptr},
      {"--variant White (mapping also names variant 7)", -1, 1, {255, 255, 255},
       "variant mapping 1 names a variant the file does not have"},
      {"--variant Broken: its own material stands in", -1, 2, {255, 0, 0},
       "variant mapping 2 gives variant \"Broken\" a material the file does not have; the "
       "primitive's own material stands in"},
      {"--scene 1 --variant Blue: the green quad has no mappings", 1, 0, {0, 255, 0}, nullptr},
  };
  std::shared_ptr<MCamera> camera = scene.camera;
  for (const Case& c : cases) {
    scene.nodes.clear();
    scene.textures.clear();
    scene.choice = SceneChoice{};
    scene.choice.scene = c.scene;
    scene.choice.variant = c.variant;
    fixture::Capture capture;
    tinygltf::Model model;
    ASSERT_TRUE(readGltfFile(path, model));
    scene.buildScene(model, path);
    std::string log = capture.text();
    scene.camera = camera;
    render();
    glm::ivec4 at = srgbAt(0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], c.colour[k], 3) << c.what << " channel " << k;
    if (c.warning != nullptr) EXPECT_NE(log.find(c.warning), std::string::npos) << c.what << "\n" << log;
    else EXPECT_EQ(log.find("variant mapping"), std::string::npos) << c.what << "\n" << log;
  }
}
