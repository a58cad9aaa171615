// Image light as a viewer sees it, before the tone curve: spheres in a white furnace render the
// furnace's radiance, a mirror sphere shows the environment's directions, glass over an empty
// background shows the environment.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/string_cast.hpp>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl/box_meshes.h"
#include "gl_context.h"
#include "render/environment.h"
#include "render/hdr_image.h"
#include "render/lit_pass.h"
#include "render/post_pass.h"
#include "render/refraction_pass.h"
#include "render/sky_pass.h"
#include "scene/scene.h"

namespace {

constexpr int kSize = 64;
constexpr float kPi = 3.14159265f;

// A unit sphere at the origin, 48 x 24 segments, counter-clockwise from outside.
Mesh sphere(const Material& material) {
  std::vector<MeshVertex> v;
  std::vector<unsigned int> idx;
  const int slices = 48, stacks = 24;
  for (int j = 0; j <= stacks; ++j) {
    float theta = kPi * static_cast<float>(j) / stacks;
    for (int i = 0; i <= slices; ++i) {
      float phi = 2.0f * kPi * static_cast<float>(i) / slices;
      glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi));
      v.push_back({n, n, {static_cast<float>(i) / slices, static_cast<float>(j) / stacks}});
    }
  }
  for (int j = 0; j < stacks; ++j) {
    for (int i = 0; i < slices; ++i) {
      unsigned int a = static_cast<unsigned int>(j * (slices + 1) + i), b = a + slices + 1;
      for (unsigned int k : {a, b, a + 1, a + 1, b, b + 1}) idx.push_back(k);
    }
  }
  MeshPrimitive p;
  p.firstIndex = 0;
  p.indexCount = static_cast<std::uint32_t>(idx.size());
  p.material = material;
  Mesh mesh(v, idx, {});
  mesh.primitives = {p};
  return mesh;
}

Material surface(float metallic, float roughness) {
  Material m;
  m.baseColorFactor = glm::vec4(1.0f);
  m.metallicFactor = metallic;
  m.roughnessFactor = roughness;
  return m;
}

// An equirectangular image whose radiance at direction d is `radiance(d)`.
template <typename Radiance>
HdrImage environmentImage(int width, int height, Radiance radiance) {
  HdrImage image;
  image.width = width;
  image.height = height;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      float phi = ((static_cast<float>(i) + 0.5f) / width - 0.5f) * 2.0f * kPi;
      float theta = (static_cast<float>(j) + 0.5f) / height * kPi;
      glm::vec3 d(std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi));
      glm::vec3 c = radiance(d);
      image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    }
  }
  return image;
}

// A scene of one node lit only by an environment, seen from (0, 0, 3) with a 60 degree view,
// rendered into a linear-light target.
class ImageLight : public testing::Test {
 protected:
  Scene scene;
  gltest::Target linear;

  void SetUp() override {
    app = App{};
    app.flags.ssao = false;
    app.flags.shadowMode = 2;
    app.settings.windowWidth = kSize;
    app.settings.windowHeight = kSize;
    scene.camera = std::make_shared<MCamera>();
    scene.camera->view = glm::lookAt(glm::vec3(0, 0, 3), glm::vec3(0), glm::vec3(0, 1, 0));
    scene.camera->projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f);
    scene.camera->position = glm::vec3(0, 0, 3);
    app.scene = &scene;
    linear = gltest::makeTarget(kSize, kSize, GL_RGBA16F);
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    app.scene = nullptr;
    app = App{};
  }
  void light(const HdrImage& image, bool background = true) {
    scene.environment = prepareEnvironment(image, 0.0f);
    scene.environment->background = background;
    useImageLight(scene);
  }
  void render() {
    glBindFramebuffer(GL_FRAMEBUFFER, linear.framebuffer);
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLitScene();
  }
  // The linear light where the sphere's point of normal n lands.
  glm::vec4 onSphere(const glm::vec3& n) const {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(n, 1.0f);
    glm::vec2 p = (glm::vec2(c) / c.w * 0.5f + 0.5f) * float(kSize);
    return gltest::readPixelFloat(int(p.x), int(p.y));
  }
};

// White furnace: radiance 1 everywhere, no lamps. A white diffuse sphere and a rough white metal
// sphere both show 1 everywhere on their faces, within 3 %.
TEST_F(ImageLight, WhiteFurnaceRendersOne) {
  light(environmentImage(16, 8, [](glm::vec3) { return glm::vec3(1.0f); }));
  struct Case {
    const char* name;
    float metallic, roughness;
  } cases[] = {{"white diffuse", 0.0f, 1.0f}, {"rough white metal", 1.0f, 1.0f},
               {"half-rough white metal", 1.0f, 0.5f}};
  for (const Case& c : cases) {
    scene.nodes.clear();
    SceneNode node;
    node.mesh = std::make_shared<Mesh>(sphere(surface(c.metallic, c.roughness)));
    scene.nodes.push_back(node);
    render();
    for (glm::vec3 n : {glm::vec3(0, 0, 1), glm::vec3(0.6f, 0.3f, 0.74f), glm::vec3(-0.7f, -0.5f, 0.5f),
                        glm::vec3(0.0f, 0.8f, 0.6f), glm::vec3(-0.9f, 0.0f, 0.44f)}) {
      glm::vec4 seen = onSphere(glm::normalize(n));
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(seen[k], 1.0f, 0.03f) << c.name << " at " << glm::to_string(n);
      }
    }
  }
}

// A mirror sphere in an environment coloured by direction (red towards +X, green towards -X,
// blue towards +Z): where its normal lies halfway between the view and +X it mirrors +X.
TEST_F(ImageLight, MirrorSphereShowsTheEnvironmentsDirections) {
  light(environmentImage(128, 64, [](glm::vec3 d) {
    return glm::vec3(std::max(d.x, 0.0f), std::max(-d.x, 0.0f), std::max(d.z, 0.0f));
  }));
  SceneNode node;
  node.mesh = std::make_shared<Mesh>(sphere(surface(1.0f, 0.0f)));
  scene.nodes.push_back(node);
  render();
  struct Case {
    glm::vec3 normal;
    glm::vec3 expected;  // the environment in the mirrored direction
  } cases[] = {{glm::normalize(glm::vec3(1, 0, 1)), {1, 0, 0}},
               {glm::normalize(glm::vec3(-1, 0, 1)), {0, 1, 0}},
               {{0, 0, 1}, {0, 0, 1}},
               {glm::normalize(glm::vec3(0, 1, 1)), {0, 0, 0}}};
  for (const Case& c : cases) {
    glm::vec4 seen = onSphere(c.normal);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(seen[k], c.expected[k], 0.12f) << glm::to_string(c.normal) << " " << glm::to_string(seen);
    }
  }
}

// Glass in front of nothing (no sky drawn): it shows the environment, not black.
TEST_F(ImageLight, GlassOverAnEmptyBackgroundShowsTheEnvironment) {
  app.settings.msaaSamples = 1;
  {
    gltest::CoutCapture quiet;
    createRenderTargets();
  }
  light(environmentImage(16, 8, [](glm::vec3) { return glm::vec3(0.0f, 0.6f, 0.0f); }), false);
  SceneNode node;
  node.mesh = std::make_shared<Mesh>(sphere(surface(0.0f, 0.0f)));
  node.refractive = true;
  scene.nodes.push_back(node);
  scene.refractiveBackShader = std::make_unique<Shader>("assets/shader/refractiveBack.vert",
                                                        "assets/shader/refractiveBack.frag");
  glViewport(0, 0, kSize, kSize);
  drawBackNormals();
  glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  stepCopyScene();
  glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
  drawRefraction();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, app.msaaTarget);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, linear.framebuffer);
  glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, linear.framebuffer);
  for (glm::vec3 n : {glm::vec3(0, 0, 1), glm::normalize(glm::vec3(0.5f, 0.5f, 0.7f))}) {
    glm::vec4 seen = onSphere(n);
    EXPECT_GT(seen.g, 0.3f) << glm::to_string(n) << " " << glm::to_string(seen);
    EXPECT_LT(seen.r, 0.1f) << glm::to_string(n) << " " << glm::to_string(seen);
  }
  glm::vec4 outside = gltest::readPixelFloat(2, 2);
  EXPECT_LT(outside.g, 0.01f);  // nothing drawn beside the glass
  app.msaaTarget.reset();
  delete app.post;
  app.post = nullptr;
}

// The white furnace again with the KHR_materials layers over a white base: each keeps the
// energy it should, so the spheres still show 1 (within 4 %). The transmissive sphere is drawn as
// the frame draws it, after the scene copy, and sees the environment where the copy holds nothing.
TEST_F(ImageLight, LayersInAWhiteFurnaceRenderOne) {
  app.settings.msaaSamples = 1;
  {
    gltest::CoutCapture quiet;
    createRenderTargets();
  }
  light(environmentImage(16, 8, [](glm::vec3) { return glm::vec3(1.0f); }), false);
  struct Case {
    const char* name;
    void (*edit)(Material&);
  } cases[] = {
      {"core alone", [](Material&) {}},
      {"specular layer", [](Material& m) { m.specularFactor = 0.5f; m.specularColorFactor = glm::vec3(1.5f); }},
      {"specular-glossiness", [](Material& m) {
         m.specularGlossiness = true;
         m.specularColorFactor = glm::vec3(0.04f);
         m.glossinessFactor = 0.3f;
       }},
      {"clearcoat", [](Material& m) { m.clearcoatFactor = 1.0f; m.clearcoatRoughnessFactor = 0.2f; }},
      {"white sheen", [](Material& m) { m.sheenColorFactor = glm::vec3(1.0f); m.sheenRoughnessFactor = 0.5f; }},
      {"anisotropic metal", [](Material& m) {
         m.metallicFactor = 1.0f;
         m.roughnessFactor = 0.5f;
         m.anisotropyStrength = 0.8f;
       }},
      {"transmission", [](Material& m) { m.transmissionFactor = 1.0f; m.roughnessFactor = 0.3f; }},
  };
  for (const Case& c : cases) {
    scene.nodes.clear();
    Material m = surface(0.0f, 1.0f);
    c.edit(m);
    SceneNode node;
    node.mesh = std::make_shared<Mesh>(sphere(m));
    scene.nodes.push_back(node);
    glViewport(0, 0, kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, app.msaaTarget);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLitScene();
    stepCopyScene();
    stepTransmission();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, app.msaaTarget);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, linear.framebuffer);
    glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, linear.framebuffer);
    for (glm::vec3 n : {glm::vec3(0, 0, 1), glm::vec3(0.6f, 0.3f, 0.74f), glm::vec3(-0.6f, -0.4f, 0.7f)}) {
      glm::vec4 seen = onSphere(glm::normalize(n));
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(seen[k], 1.0f, 0.04f) << c.name << " at " << glm::to_string(n);
    }
  }
  app.msaaTarget.reset();
  delete app.post;
  app.post = nullptr;
}

// A flat mirror (metal, roughness 0) 4 x 4 m seen obliquely from 4.2 m through an orthographic
// camera, in an environment coloured by direction: the camera's rays are parallel, so every
// pixel of the mirror shows the one mirrored direction of its forward axis, as it would from afar.
// (Rays converging on the camera's position would sweep the mirrored direction across the
// mirror: red would rise towards +x.)
TEST_F(ImageLight, OrthographicViewMirrorsOneDirectionEverywhere) {
  auto environment = [](glm::vec3 d) {
    return glm::vec3(std::max(d.x, 0.0f), std::max(d.y, 0.0f) * 0.5f + 0.1f, std::max(-d.x, 0.0f));
  };
  light(environmentImage(256, 128, environment));
  SceneNode node;
  node.mesh = std::make_shared<Mesh>(boxmesh::ground(2.0f));
  node.mesh->primitives[0].material = surface(1.0f, 0.0f);
  scene.nodes.push_back(node);
  const glm::vec3 eye(0.0f, 3.0f, 3.0f);
  scene.camera->view = glm::lookAt(eye, glm::vec3(0), glm::vec3(0, 1, 0));
  scene.camera->projection = glm::ortho(-2.5f, 2.5f, -2.5f, 2.5f, 0.1f, 20.0f);
  scene.camera->position = eye;
  render();
  glm::vec3 forward = glm::normalize(-eye);
  glm::vec3 expected = environment(glm::reflect(forward, glm::vec3(0, 1, 0)));
  for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1.6f, 0, 0), glm::vec3(-1.6f, 0, 0),
                      glm::vec3(1.5f, 0, -1.5f), glm::vec3(-1.5f, 0, 1.5f)}) {
    glm::vec4 c = scene.camera->projection * scene.camera->view * glm::vec4(p, 1.0f);
    glm::vec2 px = (glm::vec2(c) / c.w * 0.5f + 0.5f) * float(kSize);
    glm::vec4 seen = gltest::readPixelFloat(int(px.x), int(px.y));
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(seen[k], expected[k], 0.05f) << "at " << glm::to_string(p) << ": " << glm::to_string(seen);
  }
}

// The glTF metallic-roughness BRDF worked out by hand, as the format's own notes write it: GGX
// distribution with alpha = roughness^2, the height-correlated Smith visibility, Schlick's Fresnel
// on v.h, and Lambert diffuse weighted by (1 - F)(1 - metallic). Radiance leaving a surface point
// towards v, lit by point lights of `intensity` candela (exposure 1/683: W/sr).
struct HandLight {
  glm::vec3 position;
  float candela;
};
glm::vec3 brdfByHand(glm::vec3 p, glm::vec3 n, glm::vec3 v, glm::vec3 albedo, float metallic,
                     float roughness, const std::vector<HandLight>& lights) {
  glm::vec3 f0 = glm::mix(glm::vec3(0.04f), albedo, metallic);
  float a2 = roughness * roughness * roughness * roughness;
  glm::vec3 out(0.0f);
  for (const HandLight& light : lights) {
    glm::vec3 toLight = light.position - p;
    float d2 = glm::dot(toLight, toLight);
    glm::vec3 l = toLight / std::sqrt(d2);
    float nl = glm::dot(n, l), nv = glm::dot(n, v);
    if (nl <= 0.0f || nv <= 0.0f) continue;
    glm::vec3 h = glm::normalize(l + v);
    float nh = glm::dot(n, h), vh = glm::dot(v, h);
    glm::vec3 f = f0 + (1.0f - f0) * std::pow(1.0f - vh, 5.0f);
    float dd = nh * nh * (a2 - 1.0f) + 1.0f;
    float distribution = a2 / (kPi * dd * dd);
    float visibility = 0.5f / (nl * std::sqrt(nv * nv * (1.0f - a2) + a2) +
                               nv * std::sqrt(nl * nl * (1.0f - a2) + a2));
    glm::vec3 diffuse = (1.0f - f) * (1.0f - metallic) * albedo / kPi;
    glm::vec3 specular = f * (distribution * visibility);
    out += (diffuse + specular) * (light.candela / 683.0f / d2 * nl);
  }
  return out;
}

// The sphere grid's spheres (metallic 0 to 1 x roughness 0.25 to 1, an orange base colour) under
// three point lights, no image light, no shadows: the lit pass's linear light at pixels across
// each sphere matches the BRDF worked out by hand at the point the pixel's ray meets the sphere,
// within 8 % (plus the flat ambient term, 0.03 x base colour, that lights a scene without image
// light). Grazing pixels are left out: there the sphere's facets stray furthest from the true
// sphere the hand's rays meet.
TEST_F(ImageLight, PointLitSpheresMatchTheBrdfWorkedByHand) {
  const std::vector<HandLight> lights = {{{2.0f, 2.0f, 3.0f}, 683.0f * 12.0f},
                                         {{-3.0f, 1.0f, 2.0f}, 683.0f * 8.0f},
                                         {{0.5f, -2.5f, 2.5f}, 683.0f * 6.0f}};
  for (const HandLight& h : lights) {
    auto l = std::make_shared<MPointLight>();
    l->color = glm::vec3(1.0f);
    l->intensity = h.candela;
    l->position = h.position;
    scene.lights.push_back(l);
  }
  scene.pbrShader = std::make_unique<Shader>("assets/shader/texture.vert", "assets/shader/texture_pbr.frag");
  const glm::vec3 albedo(0.9f, 0.45f, 0.2f);
  const glm::vec3 eye(0, 0, 3);
  struct Case {
    float metallic, roughness;
  } cases[] = {{0.0f, 0.25f}, {0.0f, 0.5f}, {0.0f, 1.0f}, {0.5f, 0.5f},
               {1.0f, 0.25f}, {1.0f, 0.5f}, {1.0f, 0.75f}, {1.0f, 1.0f}};
  glm::mat4 inverse = glm::inverse(scene.camera->projection * scene.camera->view);
  for (const Case& c : cases) {
    SCOPED_TRACE("metallic " + std::to_string(c.metallic) + ", roughness " + std::to_string(c.roughness));
    scene.nodes.clear();
    SceneNode node;
    Material m = surface(c.metallic, c.roughness);
    m.baseColorFactor = glm::vec4(albedo, 1.0f);
    node.mesh = std::make_shared<Mesh>(sphere(m));
    scene.nodes.push_back(node);
    render();
    glm::vec3 seenSum(0.0f), expectedSum(0.0f);
    for (int y = 8; y < kSize - 8; y += 3) {
      for (int x = 8; x < kSize - 8; x += 3) {
        glm::vec2 ndc = (glm::vec2(x, y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
        glm::vec4 a = inverse * glm::vec4(ndc, -1.0f, 1.0f), b = inverse * glm::vec4(ndc, 1.0f, 1.0f);
        glm::vec3 o = glm::vec3(a) / a.w, d = glm::normalize(glm::vec3(b) / b.w - o);
        float along = -glm::dot(o, d), miss = glm::dot(o, o) - along * along;
        if (miss > 1.0f) continue;
        glm::vec3 p = o + d * (along - std::sqrt(1.0f - miss));
        glm::vec3 v = glm::normalize(eye - p);
        if (glm::dot(p, v) < 0.5f) continue;
        glm::vec3 expected = brdfByHand(p, p, v, albedo, c.metallic, c.roughness, lights) + 0.03f * albedo;
        glm::vec3 seen = glm::vec3(gltest::readPixelFloat(x, y));
        seenSum += seen;
        expectedSum += expected;
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(seen[k], expected[k], 0.08f * expected[k] + 0.004f)
              << "pixel " << x << ", " << y << " channel " << k;
      }
    }
    // Over the whole face, the means agree within 3 %.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(seenSum[k], expectedSum[k], 0.03f * expectedSum[k]) << k;
  }
}

// The sky behind nothing, in an environment coloured by direction, through a perspective camera
// with a far plane, the same camera with glTF's infinite far plane (no zfar), and an orthographic
// camera: each pixel shows the environment along its own view ray (the orthographic camera's rays
// all run along its forward axis).
TEST_F(ImageLight, SkyAlongEachPixelsRayWhateverTheProjection) {
  auto environment = [](glm::vec3 d) {
    return glm::vec3(std::max(d.x, 0.0f), std::max(d.y, 0.0f) + 0.1f, std::max(d.z, 0.0f));
  };
  light(environmentImage(256, 128, environment));
  const glm::vec3 eye(0.0f), forward = glm::normalize(glm::vec3(1.0f, 0.2f, 0.4f));
  scene.camera->view = glm::lookAt(eye, forward, glm::vec3(0, 1, 0));
  scene.camera->position = eye;
  struct Case {
    const char* what;
    glm::mat4 projection;
    bool orthographic;
  } cases[] = {
      {"perspective with a far plane", glm::perspective(glm::radians(70.0f), 1.0f, 0.1f, 100.0f), false},
      {"perspective without zfar", glm::infinitePerspective(glm::radians(70.0f), 1.0f, 0.1f), false},
      {"orthographic", glm::ortho(-5.0f, 5.0f, -5.0f, 5.0f, 0.1f, 100.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.camera->projection = c.projection;
    render();
    drawSky();
    glm::mat4 inverse = glm::inverse(glm::perspective(glm::radians(70.0f), 1.0f, 0.1f, 100.0f) *
                                     scene.camera->view);
    for (glm::ivec2 px : {glm::ivec2(32, 32), glm::ivec2(4, 6), glm::ivec2(60, 8), glm::ivec2(10, 58),
                          glm::ivec2(55, 50)}) {
      glm::vec2 ndc = (glm::vec2(px) + 0.5f) / float(kSize) * 2.0f - 1.0f;
      glm::vec4 a = inverse * glm::vec4(ndc, -1.0f, 1.0f), b = inverse * glm::vec4(ndc, 1.0f, 1.0f);
      glm::vec3 ray = c.orthographic ? forward : glm::normalize(glm::vec3(b) / b.w - glm::vec3(a) / a.w);
      glm::vec3 expected = environment(ray);
      glm::vec4 seen = gltest::readPixelFloat(px.x, px.y);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(seen[k], expected[k], 0.04f) << "pixel " << px.x << ", " << px.y << ": "
                                                 << glm::to_string(seen);
    }
  }
}

}  // namespace

