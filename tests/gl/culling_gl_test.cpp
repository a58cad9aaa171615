// Culling through the demo's own frame (drawFrame): it spares draws and changes no pixel, in
// every view at once (camera, shadow maps of every kind of light, occlusion, both water views,
// glass, blended panes, pool), and a shadow cast from outside the camera's view stays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl_context.h"
#include "render/post_pass.h"
#include "render/view_culling.h"
#include "scene/scene.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A unit cube (-0.5 .. 0.5) with outward faces, as mesh `material`.
int cubeMesh(fixture::Gltf& g, int material) {
  std::vector<float> p, n;
  std::vector<std::uint16_t> idx;
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a) {
    for (float sign : {1.0f, -1.0f}) {
      glm::vec3 normal = sign * glm::vec3(axes[a][0], axes[a][1], axes[a][2]);
      glm::vec3 u = glm::vec3(axes[(a + 1) % 3][0], axes[(a + 1) % 3][1], axes[(a + 1) % 3][2]);
      glm::vec3 w = glm::cross(normal, u);
      auto base = static_cast<std::uint16_t>(p.size() / 3);
      for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
        glm::vec3 v = 0.5f * (normal + c.x * u + c.y * w);
        p.insert(p.end(), {v.x, v.y, v.z});
        n.insert(n.end(), {normal.x, normal.y, normal.z});
      }
      for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(static_cast<std::uint16_t>(base + k));
    }
  }
  return g.add("meshes", {{"primitives", {{{"attributes", {{"POSITION", g.floats(p, "VEC3", 3)},
                                                            {"NORMAL", g.floats(n, "VEC3", 3)}}},
                                           {"indices", g.indices16(idx)},
                                           {"material", material}}}}});
}

void box(fixture::Gltf& g, const std::string& name, int mesh, glm::vec3 at, glm::vec3 size,
         json extras = nullptr) {
  json node = {{"name", name}, {"mesh", mesh}, {"translation", {at.x, at.y, at.z}},
               {"scale", {size.x, size.y, size.z}}};
  if (!extras.is_null()) node["extras"] = extras;
  g.node(node);
}

// The node rotation that turns -Z (where lights and cameras look) to `direction`.
json facing(glm::vec3 direction) {
  glm::vec3 from(0, 0, -1), to = glm::normalize(direction);
  glm::vec3 axis = glm::cross(from, to);
  float s = glm::length(axis);
  if (s < 1e-6f) return {0.0, 0.0, 0.0, 1.0};
  float angle = std::atan2(s, glm::dot(from, to));
  axis /= s;
  float h = std::sin(0.5f * angle);
  return {axis.x * h, axis.y * h, axis.z * h, std::cos(0.5f * angle)};
}

void camera(fixture::Gltf& g, glm::vec3 eye, glm::vec3 direction) {
  int c = g.add("cameras", {{"type", "perspective"},
                            {"perspective", {{"yfov", 0.8}, {"znear", 0.1}, {"zfar", 100.0}}}});
  g.node({{"name", "Camera"}, {"camera", c}, {"translation", {eye.x, eye.y, eye.z}},
          {"rotation", facing(direction)}});
}

void light(fixture::Gltf& g, const std::string& name, const char* type, float intensity,
           glm::vec3 at, glm::vec3 direction) {
  json l = {{"type", type}, {"intensity", intensity}, {"color", {1.0, 1.0, 1.0}}};
  if (std::string(type) == "spot") l["spot"] = {{"innerConeAngle", 0.3}, {"outerConeAngle", 0.6}};
  g.doc["extensions"]["KHR_lights_punctual"]["lights"].push_back(l);
  int index = static_cast<int>(g.doc["extensions"]["KHR_lights_punctual"]["lights"].size()) - 1;
  g.node({{"name", name}, {"translation", {at.x, at.y, at.z}}, {"rotation", facing(direction)},
          {"extensions", {{"KHR_lights_punctual", {{"light", index}}}}}});
  g.doc["extensionsUsed"] = {"KHR_lights_punctual"};
}

struct Frame {
  std::vector<unsigned char> pixels;
  DrawCounts draws;
};

class CullingGl : public testing::Test {
 protected:
  void SetUp() override {
    app = App{};
    app.settings.windowWidth = kWidth;
    app.settings.windowHeight = kHeight;
    app.settings.msaaSamples = 4;
    app.settings.shadowMapSize = 256;
    app.settings.bloom = false;
  }
  void TearDown() override {
    closeScene();
    app = App{};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
  }
  void closeScene() {
    delete app.scene;
    app.scene = nullptr;
    delete app.post;
    app.post = nullptr;
  }
  void load(const fixture::Gltf& g, const std::string& name) {
    closeScene();
    app.settings.scenePath = g.write(name);
    gltest::CoutCapture quiet;
    loadDemoScene();
    createRenderTargets();
    ASSERT_NE(app.scene, nullptr);
  }
  // One frame at `time` (0 draws every shadow map, later ones keep the first two lights' maps),
  // read back from the window.
  Frame render(bool culling, float time = 0.0f) {
    app.flags.culling = culling;
    app.demoTime = time;
    app.deltaTime = 0.0f;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    drawFrame();
    Frame f;
    f.draws = drawCounts;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    f.pixels = gltest::readPixels(kWidth, kHeight);
    return f;
  }
  static void save(const std::string& name, const Frame& f) {
    gltest::writePng(testing::TempDir() + name, kWidth, kHeight, f.pixels);
  }
};

// Every texel of a cube-map array of `cubes` cubes of the shadow maps' size.
std::vector<std::uint16_t> cubeArrayDepths(unsigned int texture, std::size_t cubes) {
  int size = app.settings.shadowMapSize;
  std::vector<std::uint16_t> texels(static_cast<std::size_t>(size * size * 6) * cubes);
  glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, texels.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, 0);
  return texels;
}

// The largest difference of any channel of any pixel.
int largestDifference(const Frame& a, const Frame& b) {
  int most = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return most;
}

int litPixels(const Frame& f) {
  int n = 0;
  for (std::size_t i = 0; i < f.pixels.size(); i += 4)
    if (f.pixels[i] + f.pixels[i + 1] + f.pixels[i + 2] > 30) ++n;
  return n;
}

// 81 boxes over a field of 48 x 48 m, half above the water (y = 13) and half below it, a glass
// box, a blended pane, the pool, two point lights, a spot and a sun; the camera skims the water
// from within the field, so that many boxes lie beside or behind it while the lights and
// the water's mirror view see others (the glowing box high up shows only in the mirror).
TEST_F(CullingGl, TheFrameIsTheSameWhileFewerDrawsAreIssued) {
  fixture::Gltf g;
  int grey = g.add("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0.7, 0.6, 1.0}},
                                                           {"metallicFactor", 0.0}}}});
  int pane = g.add("materials", {{"alphaMode", "BLEND"},
                                 {"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.9, 0.3, 0.5}},
                                                           {"metallicFactor", 0.0}}}});
  int greyCube = cubeMesh(g, grey), paneCube = cubeMesh(g, pane);
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 9; ++k) {
      float y = (i + k) % 2 == 0 ? 14.0f : 11.5f;
      box(g, "Box " + std::to_string(i) + " " + std::to_string(k), greyCube,
          {-24.0f + 6.0f * i, y, -24.0f + 6.0f * k}, {1.6f, 1.6f, 1.6f});
    }
  // A glowing box high over the far end, out of the picture's top: only the water's mirror
  // view shows it.
  int glow = g.add("materials", {{"emissiveFactor", {1.0, 0.9, 0.2}}, {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 20.0}}}}}});
  box(g, "Beacon", cubeMesh(g, glow), {0.0f, 30.0f, -30.0f}, {6.0f, 4.0f, 6.0f});
  box(g, "Glass", greyCube, {-1.5f, 14.5f, 2.0f}, {1.2f, 1.2f, 1.2f}, {{"refractive", 1}});
  box(g, "Pane", paneCube, {1.5f, 14.5f, 3.0f}, {2.0f, 2.0f, 0.1f});
  box(g, "Pool", greyCube, {0.0f, 10.0f, 0.0f}, {20.0f, 0.5f, 20.0f});
  box(g, "Water", greyCube, {0.0f, 13.0f, 0.0f}, {24.0f, 0.01f, 24.0f});
  light(g, "Light.001", "point", 40000.0f, {2, 22, 4}, {0, -1, 0});
  light(g, "Light.002", "spot", 30000.0f, {-4, 20, 8}, {0.2f, -1, -0.5f});
  light(g, "Light.003", "directional", 300.0f, {0, 30, 0}, {0.4f, -1, 0.3f});
  light(g, "Light.004", "point", 20000.0f, {-20, 18, -20}, {0, -1, 0});
  camera(g, {0, 14.5f, 12}, {0, -0.15f, -1});
  ASSERT_NO_FATAL_FAILURE(load(g, "culling_field.gltf"));
  ASSERT_EQ(app.scene->lights.size(), 4u);
  ASSERT_TRUE(app.scene->water);
  ASSERT_TRUE(app.scene->pool);

  for (float time : {0.0f, 0.5f}) {
    SCOPED_TRACE("demo time " + std::to_string(time));
    Frame all = render(false, time);
    Frame culled = render(true, time);
    EXPECT_EQ(all.draws.culled, 0u);
    EXPECT_GT(culled.draws.culled, 0u);
    EXPECT_LT(culled.draws.issued, all.draws.issued);
    // Every view together draws at least the 81 boxes' worth once more than it culls.
    EXPECT_GT(all.draws.issued, 200u);
    EXPECT_GT(litPixels(all), kWidth * kHeight / 4) << "the frame shows the field";
    EXPECT_EQ(largestDifference(all, culled), 0);
    if (HasFailure()) {
      save("culling_all.png", all);
      save("culling_culled.png", culled);
    }
  }

  // The point lights' cube maps drawn a face at a time hold the same depths as those drawn in
  // one layered draw through the geometry stage, texel for texel.
  auto cubeDepths = [&](bool faceDraws) {
    app.flags.shadowFaceDraws = faceDraws;
    render(true, 0.0f);
    app.flags.shadowFaceDraws = true;
    return cubeArrayDepths(app.scene->pointShadow.cubeArray, app.scene->lights.size());
  };
  std::vector<std::uint16_t> layered = cubeDepths(false), byFace = cubeDepths(true);
  std::size_t covered = 0, differing = 0;
  for (std::size_t i = 0; i < layered.size(); ++i) {
    covered += layered[i] < 65535 ? 1 : 0;
    differing += layered[i] != byFace[i] ? 1 : 0;
  }
  EXPECT_GT(covered, layered.size() / 8) << "the maps hold the field";
  EXPECT_EQ(differing, 0u);
}

// A box out of the camera's view between a light and the ground the camera looks at: its
// shadow stays in the picture while the camera's own passes skip the box, for a point light (its
// six faces), a spot and a sun, in the frame that draws the map and in a later one that keeps it.
TEST_F(CullingGl, ABoxOutOfViewKeepsCastingItsShadowIntoIt) {
  struct Case {
    const char* type;
    float intensity;
  } cases[] = {{"point", 300000.0f}, {"spot", 300000.0f}, {"directional", 1500.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (bool withBox : {true, false}) {
      fixture::Gltf g;
      int grey = g.add("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0.8, 0.8, 1.0}},
                                                               {"metallicFactor", 0.0}}}});
      int cube = cubeMesh(g, grey);
      box(g, "Ground", cube, {0, -0.5f, 0}, {60, 1, 60});
      // From the light at (0, 16, -18) through the box at (0, 8, -9) to the ground at the origin.
      if (withBox) box(g, "Blocker", cube, {0, 8, -9}, {3, 3, 3});
      light(g, "Light.001", c.type, c.intensity, {0, 16, -18}, {0, -16, 18});
      // Straight down from 10 m: the ground within 4 m of the origin; the box is far outside.
      camera(g, {0, 10, 0}, {0, -1, 0.0001f});
      ASSERT_NO_FATAL_FAILURE(load(g, std::string("culling_shadow_") + c.type + ".gltf"));
      for (float time : {0.0f, 1.0f}) {
        // Culled last: the later frame keeps the map this one draws.
        Frame all = render(false, time);
        Frame culled = render(true, time);
        EXPECT_EQ(largestDifference(all, culled), 0) << "time " << time;
        // The middle of the picture against a spot 5 m to the side, out of the box's shadow.
        auto brightness = [&](int x, int y) {
          const unsigned char* p = &culled.pixels[static_cast<std::size_t>((y * kWidth + x) * 4)];
          return p[0] + p[1] + p[2];
        };
        int middle = brightness(kWidth / 2, kHeight / 2);
        int side = brightness(kWidth / 2 + 70, kHeight / 2);
        if (withBox) {
          EXPECT_GT(culled.draws.culled, 0u) << "time " << time;
          EXPECT_LT(middle * 3, side) << "time " << time << ": the box's shadow";
        } else {
          EXPECT_GT(middle * 3, side * 2) << "time " << time << ": open ground";
        }
        if (HasFailure()) save(std::string("culling_shadow_") + c.type + ".png", culled);
      }
    }
  }
}

}  // namespace

// Light 2 stands still: it keeps the faces of what no animation moves, copies them into its cube
// each frame and draws only the moving box over them. Light 3 moves and draws its whole cube.
// The spot and the sun past them keep their static depth the same way. Every map, and the
// picture, is the same texel for texel as when every frame draws them whole.
TEST_F(CullingGl, StaticFacesCopiedInHoldTheSameCubesAsWholeDraws) {
  fixture::Gltf g;
  int grey = g.add("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0.8, 0.8, 1.0}},
                                                           {"metallicFactor", 0.0}}}});
  int cube = cubeMesh(g, grey);
  box(g, "Ground", cube, {0, -0.5f, 0}, {40, 1, 40});
  box(g, "Pillar", cube, {3, 2, 0}, {1, 4, 1});
  box(g, "Mover", cube, {-3, 1, 0}, {1.5f, 1.5f, 1.5f});
  int mover = static_cast<int>(g.doc["nodes"].size()) - 1;
  light(g, "Light.001", "point", 20000.0f, {0, 12, 0}, {0, -1, 0});
  light(g, "Light.002", "point", 20000.0f, {8, 10, 8}, {0, -1, 0});
  light(g, "Light.003", "point", 40000.0f, {0, 6, -5}, {0, -1, 0});
  light(g, "Light.004", "point", 40000.0f, {-6, 6, 6}, {0, -1, 0});
  int walker = static_cast<int>(g.doc["nodes"].size()) - 1;
  light(g, "Light.005", "spot", 30000.0f, {-2, 8, 0}, {0, -1, 0});
  light(g, "Light.006", "directional", 200.0f, {0, 30, 0}, {0.3f, -1, 0.2f});
  camera(g, {0, 12, 12}, {0, -1, -1});
  int times = g.floats({0.0f, 1.0f}, "SCALAR", 1);
  g.doc["accessors"][times]["min"] = {0.0};
  g.doc["accessors"][times]["max"] = {1.0};
  int moverPath = g.floats({-3, 1, 0, 2, 1, 4}, "VEC3", 3);
  int walkerPath = g.floats({-6, 6, 6, 6, 6, 6}, "VEC3", 3);
  g.add("animations", {{"name", "Move"},
                       {"samplers", {{{"input", times}, {"output", moverPath}}, {{"input", times}, {"output", walkerPath}}}},
                       {"channels", {{{"sampler", 0}, {"target", {{"node", mover}, {"path", "translation"}}}},
                                     {{"sampler", 1}, {"target", {{"node", walker}, {"path", "translation"}}}}}}});
  ASSERT_NO_FATAL_FAILURE(load(g, "static_faces.gltf"));
  ASSERT_EQ(app.scene->lights.size(), 6u);
  ASSERT_EQ(app.scene->projectedShadow.lightIndices.size(), 2u);

  struct Run {
    std::vector<std::vector<std::uint16_t>> cubes, maps;
    std::vector<Frame> frames;
  };
  int size = app.settings.shadowMapSize;
  std::size_t face = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  auto projectedDepths = [&] {
    std::vector<std::uint16_t> texels(2 * face);
    glBindTexture(GL_TEXTURE_2D_ARRAY, app.scene->projectedShadow.depthArray);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, texels.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return texels;
  };
  auto run = [&](bool cache) {
    app.flags.staticShadowCache = cache;
    Run r;
    for (float time : {0.0f, 0.25f, 0.5f, 1.0f}) {
      r.frames.push_back(render(true, time));
      r.cubes.push_back(cubeArrayDepths(app.scene->pointShadow.cubeArray, 6));
      r.maps.push_back(projectedDepths());
    }
    app.flags.staticShadowCache = true;
    return r;
  };
  Run copied = run(true), whole = run(false);
  auto differing = [&](const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b,
                       std::size_t light) {
    std::size_t n = 0;
    for (std::size_t i = 6 * face * light; i < 6 * face * (light + 1); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  };
  for (std::size_t k = 0; k < copied.cubes.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    for (std::size_t light : {2u, 3u}) EXPECT_EQ(differing(copied.cubes[k], whole.cubes[k], light), 0u) << "light " << light;
    EXPECT_TRUE(copied.maps[k] == whole.maps[k]) << "the spot's and the sun's maps";
    EXPECT_EQ(largestDifference(copied.frames[k], whole.frames[k]), 0);
  }
  // The moving box's shadow moves in the still light's cube; the still light's own faces hold the
  // ground and the pillar, drawn once.
  EXPECT_GT(differing(copied.cubes.front(), copied.cubes.back(), 2), 100u);
  std::size_t sunMoved = 0;
  for (std::size_t i = face; i < 2 * face; ++i) sunMoved += copied.maps.front()[i] != copied.maps.back()[i] ? 1 : 0;
  EXPECT_GT(sunMoved, 100u) << "the box's shadow moves in the sun's map";
  const PointShadowPass& pass = app.scene->pointShadow;
  ASSERT_EQ(pass.staticSlot.size(), 6u);
  ASSERT_GE(pass.staticSlot[2], 0);
  std::vector<std::uint16_t> kept = cubeArrayDepths(pass.staticCubeArray, pass.staticCubes.size());
  std::size_t covered = 0;
  for (std::size_t i = 6 * face * static_cast<std::size_t>(pass.staticSlot[2]); i < 6 * face * static_cast<std::size_t>(pass.staticSlot[2] + 1); ++i)
    covered += kept[i] < 65535 ? 1 : 0;
  EXPECT_GT(covered, face);
}
