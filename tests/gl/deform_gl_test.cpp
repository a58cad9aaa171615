// Skinned and morphing meshes as a viewer sees them: fixtures shaped as exporters write them,
// loaded through the real scene loader, animated and uploaded by the frame's animation step, drawn
// by the lit pass into a 64 x 64 target and by the shadow pass into a light's cube map; the cases
// read pixels and shadow texels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "deform_fixtures.h"
#include "gl_context.h"
#include "render/deform_gpu.h"
#include "render/lit_pass.h"
#include "render/point_shadow_pass.h"
#include "render/shadow_faces.h"
#include "scene/animation.h"
#include "scene/scene.h"

namespace {

using fixture::json;

constexpr int kSize = 64;

// A white, non-metallic, fully rough material for every primitive of the fixture.
void matte(fixture::Gltf& g) {
  g.doc["materials"] = json::array({{{"pbrMetallicRoughness", {{"metallicFactor", 0.0}}}}});
  for (auto& mesh : g.doc["meshes"])
    for (auto& p : mesh["primitives"]) p["material"] = 0;
}

struct DeformGl : testing::Test {
  std::unique_ptr<Scene> scene;
  gltest::Target target;

  // Builds the scene from the fixture as the demo does, with one light at `light` (shadow cube
  // maps of 64 texels) and a camera at `eye` looking at `centre`. The light is the scene's light
  // `lightIndex`, after dark ones far away: from index 2 on its shadow map is drawn every frame
  // with everything, the first two draw theirs in the first frame with what does not move.
  void load(fixture::Gltf g, const std::string& name, glm::vec3 light, glm::vec3 eye,
            glm::vec3 centre, int lightIndex = 0) {
    app = App{};
    app.settings.shadowMapSize = 64;
    app.flags.ssao = false;
    app.flags.shadowMode = 1;
    matte(g);
    {
      gltest::CoutCapture quiet;
      // The scene build of the demo without its occlusion pass: the occlusion kernel would draw
      // from the process-wide random sequence that later tests expect untouched.
      scene = std::make_unique<Scene>();
      scene->pointShadow.program = std::make_unique<Shader>(
          "assets/shader/pointShadow.vert", "assets/shader/pointShadow.frag",
          "assets/shader/pointShadow.geom");
      scene->loadScene(g.write(name));
      scene->pbrShader =
          std::make_unique<Shader>("assets/shader/texture.vert", "assets/shader/texture_pbr.frag");
      // Shader builds report as "ERROR::..."; the fixtures' only warning is the missing camera.
      EXPECT_EQ(quiet.text().find("ERROR"), std::string::npos) << quiet.text();
    }
    auto l = std::make_shared<MPointLight>();
    l->color = glm::vec3(1.0f);
    l->intensity = 20000.0f;
    l->position = light;
    scene->lights.clear();
    for (int i = 0; i < lightIndex; ++i) {
      auto dark = std::make_shared<MPointLight>();
      dark->intensity = 0.0f;
      dark->position = glm::vec3(1000.0f);
      scene->lights.push_back(dark);
    }
    scene->lights.push_back(l);
    scene->pointShadow.createShadowMaps(scene->lights);
    scene->camera = std::make_shared<MCamera>();
    scene->camera->view = glm::lookAt(eye, centre, glm::vec3(0, 1, 0));
    scene->camera->projection = glm::perspective(glm::radians(40.0f), 1.0f, 0.1f, 100.0f);
    scene->camera->position = eye;
    app.scene = scene.get();
    target = gltest::makeTarget(kSize, kSize);
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    app.scene = nullptr;
  }

  // The frame's steps that matter here: animation (with the upload of joints and morphs), the
  // light's shadow map, the lit pass. Every light's shadow map is drawn, or with `demoSchedule`
  // those the demo draws at `time` (the first two lights only at 0).
  void frame(float time, bool demoSchedule = false) {
    updateAnimations(*scene, time);
    uploadDeformations(*scene);
    app.demoTime = demoSchedule ? time : 0.0f;
    renderShadowMaps(*scene);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawLitScene();
  }
  // Brightness of the pixel where the world point p lands.
  int at(glm::vec3 p) const {
    glm::vec4 c = scene->camera->projection * scene->camera->view * glm::vec4(p, 1.0f);
    glm::vec2 px = (glm::vec2(c) / c.w * 0.5f + 0.5f) * float(kSize);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    return gltest::readPixel(int(px.x), int(px.y)).g;
  }
  // What the light's cube map stores (distance over the far plane) in the -z face's texel that
  // sees the world point p, and the distance along that texel's centre ray to the plane z = 0
  // where the strip lies, over the far plane.
  struct ShadowTexel {
    float stored = 0.0f;
    float stripPlane = 0.0f;
  };
  ShadowTexel shadowTexel(glm::vec3 p) const {
    const MPointLight& lit = *scene->lights.back();
    glm::vec3 light = lit.position;
    glm::vec3 d = p - light;
    EXPECT_LT(d.z, -std::max(std::fabs(d.x), std::fabs(d.y)));
    // Light i's faces are layers 6 i .. 6 i + 5 of the shadow cube-map array; -z is the last.
    std::vector<float> layers(64 * 64 * 6 * scene->lights.size());
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, scene->pointShadow.cubeArray);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_DEPTH_COMPONENT, GL_FLOAT, layers.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, 0);
    const float* depth = layers.data() + static_cast<std::size_t>(6 * lit.shadowLayer + 5) * 64 * 64;
    // -z face: s from -x, t from -y (OpenGL's cube-map face selection table).
    int ix = int(0.5f * (d.x / d.z + 1.0f) * 64), iy = int(0.5f * (d.y / d.z + 1.0f) * 64);
    float sc = 2.0f * (float(ix) + 0.5f) / 64 - 1.0f, tc = 2.0f * (float(iy) + 0.5f) / 64 - 1.0f;
    glm::vec3 ray(-sc, -tc, -1.0f);
    return {depth[static_cast<std::size_t>(iy * 64 + ix)],
            glm::length(ray) * light.z / lit.shadowFar};
  }
};

// The strip stands at the origin (its node's own (5, 5, 5) ignored), lit from (0, 1, 4). With Tip
// turned 90 degrees its upper rows lie at x -1 .. -0.5, y 0.5 .. 1.5; straight, they stand at
// x -0.5 .. 0.5 up to y = 2. Each place is drawn and throws its shadow only in its own pose, into
// the map of a light drawn every frame.
TEST_F(DeformGl, BentStripTipInTheLitPassAndTheShadowMap) {
  fixture::BentStrip strip;
  strip.bendTip(90.0f);
  load(strip.g, "bent_strip_gl.gltf", {0, 1, 4}, {0, 1, 6}, {0, 1, 0}, keptShadowMaps);
  const glm::vec3 straightTip(0.0f, 1.8f, 0.0f), bentTip(-0.75f, 1.0f, 0.0f);
  struct Case {
    float time;
    bool straight;
  } cases[] = {{0.0f, true}, {1.0f, false}, {0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("t = " + std::to_string(c.time));
    frame(c.time);
    glm::vec3 drawn = c.straight ? straightTip : bentTip;
    glm::vec3 empty = c.straight ? bentTip : straightTip;
    EXPECT_GT(at(drawn), 60);
    EXPECT_LT(at(empty), 10);
    EXPECT_LT(at({5, 5, 5}), 10);
    ShadowTexel caster = shadowTexel(drawn);
    EXPECT_NEAR(caster.stored, caster.stripPlane, 3.0f / 65535.0f);  // 16-bit depth
    EXPECT_EQ(shadowTexel(empty).stored, 1.0f);  // nothing between the light and the far plane
  }
}

// The cube's +x face sits at x = 0.5 + weight: weights from the mesh, or from a weights channel.
TEST_F(DeformGl, MorphCubeFaceWhereTheWeightsPutIt) {
  struct Case {
    const char* what;
    double meshWeight;
    const char* interpolation;  // empty: no animation
    std::vector<float> times, values;
    float time;
    float weight;
  } cases[] = {
      {"weight 0", 0.0, "", {}, {}, 0.0f, 0.0f},
      {"weight 0.5", 0.5, "", {}, {}, 0.0f, 0.5f},
      {"weight 1", 1.0, "", {}, {}, 0.0f, 1.0f},
      {"STEP holds the earlier key", 0.0, "STEP", {0, 1, 2}, {0, 1, 0.5f}, 0.9f, 0.0f},
      {"STEP takes the key at its time", 0.0, "STEP", {0, 1, 2}, {0, 1, 0.5f}, 1.5f, 1.0f},
      // Hermite from 0 (out-tangent 2) to 1 over one second, at s = 0.5: 0.25 + 0.5 = 0.75.
      {"CUBICSPLINE", 0.0, "CUBICSPLINE", {0, 1}, {0, 0, 2, 0, 1, 0}, 0.5f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::MorphCube cube(1, {c.meshWeight});
    if (*c.interpolation != '\0') cube.animateWeights(c.times, c.values, c.interpolation);
    load(cube.g, "morph_cube_gl.gltf", {0.5f, 0, 6}, {0.5f, 0, 6}, {0.5f, 0, 0});
    frame(c.time);
    float edge = 0.5f + c.weight;
    // Front face at z = 0.5: lit up to the moved edge, background past it.
    EXPECT_GT(at({edge - 0.15f, 0.0f, 0.5f}), 60) << "inside the edge at x = " << edge;
    EXPECT_LT(at({edge + 0.15f, 0.0f, 0.5f}), 10) << "outside the edge at x = " << edge;
    // The -x face never moves.
    EXPECT_GT(at({-0.38f, 0.0f, 0.5f}), 60);
    EXPECT_LT(at({-0.62f, 0.0f, 0.5f}), 10);
  }
}

// The strip's skeleton hangs under a node stretched four times along x, and Root turns it 45
// degrees about y: the strip's plane runs along (4, 0, -1), so its true normal is (1, 0, 4) / sqrt 17
// (the joint matrix itself would tilt the normal to (4, 0, 1)). A light along the true normal lights
// it; a light in its plane leaves it dark (a normal through the joint matrix has those two the
// other way round).
TEST_F(DeformGl, SkinnedNormalsStaySquareUnderAStretchedJoint) {
  const glm::vec3 centre(0.0f, 1.0f, 0.0f);
  const glm::vec3 trueNormal = glm::normalize(glm::vec3(1, 0, 4));
  const glm::vec3 inPlane = glm::normalize(glm::vec3(-4, 0, 1));
  struct Case {
    const char* what;
    glm::vec3 towardsLight;
    bool lit;
  } cases[] = {
      {"light along the true normal", glm::normalize(trueNormal + 0.3f * inPlane), true},
      {"light in the strip's plane", glm::normalize(inPlane + 0.02f * trueNormal), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::BentStrip strip;
    auto& roots = strip.g.doc["scenes"][0]["nodes"];
    for (auto& r : roots)
      if (r == strip.rootNode) r = static_cast<int>(strip.g.doc["nodes"].size());
    strip.g.node({{"name", "Stretch"}, {"scale", {4, 1, 1}}, {"children", {strip.rootNode}}}, false);
    float h = 0.5f * 3.14159265f / 4.0f;
    strip.g.doc["nodes"][strip.rootNode]["rotation"] = {0.0, std::sin(h), 0.0, std::cos(h)};
    load(strip.g, "stretched_strip_gl.gltf", centre + 4.0f * c.towardsLight,
         centre + 6.0f * trueNormal, centre);
    frame(0.0f);
    for (float y : {0.6f, 1.0f, 1.4f}) {
      int seen = at({0.0f, y, 0.0f});
      if (c.lit) EXPECT_GT(seen, 60) << "at y " << y;
      else EXPECT_LT(seen, 20) << "at y " << y;
    }
  }
}

// The cube of two targets with normal and tangent displacements, grown from weight 0 (t = 0) to
// full weight (t = 1) with the demo's shadow schedule: the light, the first of the scene, draws
// its shadow map in the first frame only. At full weight the +x face has moved in to x = 0.2,
// behind where it stood in that frame, and faces the light: it is lit, and evenly so.
TEST_F(DeformGl, MorphedFaceIsLitEvenlyAtFullWeight) {
  fixture::TiltCube cube({0.0, 0.0});
  cube.growToFullWeight();
  load(cube.g, "tilt_cube_gl.gltf", {4, 0.2f, 0.3f}, {4, 0, 0}, {0, 0, 0});
  frame(0.0f, true);
  EXPECT_GT(at({0.5f, 0.0f, 0.0f}), 60) << "the +x face at weight 0";
  frame(1.0f, true);
  std::vector<int> face;
  for (float y : {-0.3f, 0.0f, 0.3f})
    for (float z : {-0.3f, 0.0f, 0.3f}) face.push_back(at({0.2f, y, z}));
  int lo = *std::min_element(face.begin(), face.end());
  int hi = *std::max_element(face.begin(), face.end());
  EXPECT_GT(lo, 60) << "the +x face at full weight, darkest point";
  EXPECT_LT(hi - lo, hi / 5) << "the +x face at full weight: from " << lo << " to " << hi;
}

// A roof of two slopes whose ridge vertices the file shares, without normals: glTF draws it flat.
// The west slope faces the light at (-3, 3, 0) and is lit brightly and evenly; the east slope
// turns away and stays dark; both as bright as the same roof given its face normals.
TEST_F(DeformGl, PrimitiveWithoutNormalsIsLitFlat) {
  const std::vector<float> ridge = {-1, 0, 1, -1, 0, -1, 0, 1, -1, 0, 1, 1, 1, 0, -1, 1, 0, 1};
  const std::vector<std::uint16_t> slopes = {0, 3, 2, 0, 2, 1, 3, 5, 4, 3, 4, 2};
  auto roof = [&](bool withNormals) {
    fixture::Gltf g;
    fixture::json attributes;
    if (withNormals) {
      // Every corner its own vertex, with its slope's normal.
      std::vector<float> p, n;
      for (std::size_t k = 0; k < slopes.size(); ++k) {
        std::size_t v = slopes[k];
        p.insert(p.end(), {ridge[3 * v], ridge[3 * v + 1], ridge[3 * v + 2]});
        float side = k < 6 ? -1.0f : 1.0f;
        n.insert(n.end(), {side * std::sqrt(0.5f), std::sqrt(0.5f), 0.0f});
      }
      attributes = {{"POSITION", g.floats(p, "VEC3", 3)}, {"NORMAL", g.floats(n, "VEC3", 3)}};
      g.add("meshes", {{"name", "Roof"}, {"primitives", {{{"attributes", attributes}}}}});
    } else {
      attributes = {{"POSITION", g.floats(ridge, "VEC3", 3)}};
      g.add("meshes", {{"name", "Roof"},
                       {"primitives", {{{"attributes", attributes}, {"indices", g.indices16(slopes)}}}}});
    }
    g.doc["accessors"][0]["min"] = {-1.0, 0.0, -1.0};
    g.doc["accessors"][0]["max"] = {1.0, 1.0, 1.0};
    g.node({{"name", "Roof"}, {"mesh", 0}});
    return g;
  };
  const glm::vec3 west[] = {{-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.5f},
                            {-0.25f, 0.75f, 0.0f}, {-0.75f, 0.25f, 0.0f}};
  const glm::vec3 east(0.5f, 0.5f, 0.0f);
  std::vector<int> reference;
  for (bool withNormals : {true, false}) {
    SCOPED_TRACE(withNormals ? "face normals given" : "no normals");
    load(roof(withNormals), "roof_gl.gltf", {-3, 3, 0}, {0, 4, 3}, {0, 0.4f, 0});
    frame(0.0f);
    std::vector<int> lit;
    for (const glm::vec3& p : west) lit.push_back(at(p));
    int lo = *std::min_element(lit.begin(), lit.end());
    int hi = *std::max_element(lit.begin(), lit.end());
    EXPECT_GT(lo, 100) << "the slope facing the light";
    EXPECT_LE(hi - lo, 12) << "evenly lit, from " << lo << " to " << hi;
    EXPECT_LT(at(east), lo / 4) << "the slope turned away";
    if (withNormals) reference = lit;
    else
      for (std::size_t k = 0; k < lit.size(); ++k) EXPECT_NEAR(lit[k], reference[k], 6) << k;
  }
}

// Points and lines (glTF modes 0 to 3) draw in the lit pass, without normals in their material's
// colour, as glTF viewers draw them; they cast no shadow and the shadow pass takes them without a
// GL error. A segment list across the view, a strip up its right side, a loop round its left and
// two points; the view's middle between them stays black.
TEST_F(DeformGl, PointsAndLinesAreDrawn) {
  fixture::Gltf g;
  int segment = g.floats({-1.0f, 0.3f, 0.0f, 1.0f, 0.3f, 0.0f}, "VEC3", 3);
  int strip = g.floats({0.7f, -0.8f, 0.0f, 0.7f, 0.0f, 0.0f, 0.7f, 0.8f, 0.0f}, "VEC3", 3);
  int loop = g.floats({-0.9f, -0.9f, 0.0f, -0.5f, -0.9f, 0.0f, -0.5f, -0.5f, 0.0f, -0.9f, -0.5f, 0.0f},
                      "VEC3", 3);
  int points = g.floats({0.3f, -0.6f, 0.0f, -0.3f, -0.2f, 0.0f}, "VEC3", 3);
  json prims = json::array();
  for (auto [accessor, mode] : {std::pair{segment, 1}, {strip, 3}, {loop, 2}, {points, 0}})
    prims.push_back({{"attributes", {{"POSITION", accessor}}}, {"mode", mode}});
  g.add("meshes", {{"name", "Wires"}, {"primitives", prims}});
  g.node({{"name", "Wires"}, {"mesh", 0}});
  load(g, "wires_gl.gltf", {0, 0, 3}, {0, 0, 3.5f}, {0, 0, 0});
  frame(0.0f);
  auto brightest = [&](glm::vec3 p) {
    glm::vec4 c = scene->camera->projection * scene->camera->view * glm::vec4(p, 1.0f);
    glm::ivec2 px = glm::ivec2((glm::vec2(c) / c.w * 0.5f + 0.5f) * float(kSize));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    int most = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) most = std::max(most, gltest::readPixel(px.x + dx, px.y + dy).g);
    return most;
  };
  const struct {
    const char* what;
    glm::vec3 p;
  } drawn[] = {{"the segment", {0.0f, 0.3f, 0.0f}}, {"the segment's end", {-0.8f, 0.3f, 0.0f}},
               {"the strip", {0.7f, -0.4f, 0.0f}},  {"the strip's second part", {0.7f, 0.5f, 0.0f}},
               {"the loop's closing side", {-0.9f, -0.7f, 0.0f}}, {"the loop's top", {-0.7f, -0.5f, 0.0f}},
               {"a point", {0.3f, -0.6f, 0.0f}},    {"the other point", {-0.3f, -0.2f, 0.0f}}};
  for (const auto& d : drawn) EXPECT_GT(brightest(d.p), 150) << d.what;
  EXPECT_LT(brightest({0.2f, -0.1f, 0.0f}), 10) << "between them";
  EXPECT_LT(brightest({-0.7f, -0.7f, 0.0f}), 10) << "inside the loop";
}

}  // namespace
