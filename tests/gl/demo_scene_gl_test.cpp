// The committed demo scene, loaded through the real importer: the special nodes, lights, camera,
// refractive glass and the clips that drive the four-minute demo.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "gl_context.h"
#include "scene/animation.h"
#include "scene/scene.h"

namespace {

constexpr float kWaterHeight = 13.0f;
constexpr float kDemoSeconds = 240.0f;

using gltest::findNode;

void forEachNode(const std::vector<SceneNode>& nodes, const std::function<void(const SceneNode&)>& visit) {
  for (const SceneNode& n : nodes) {
    visit(n);
    forEachNode(n.children, visit);
  }
}

class DemoScene : public testing::Test {
 protected:
  static void SetUpTestSuite() { scene = std::make_unique<Scene>("assets/models/All/sphere.gltf"); }
  static void TearDownTestSuite() { scene.reset(); }
  static std::unique_ptr<Scene> scene;
};

std::unique_ptr<Scene> DemoScene::scene;

TEST_F(DemoScene, HasWaterPoolCameraAndFiveNamedLights) {
  EXPECT_TRUE(scene->water != nullptr);
  EXPECT_TRUE(scene->pool != nullptr);
  ASSERT_TRUE(scene->camera != nullptr);
  ASSERT_GE(scene->lights.size(), 5u);
  const char* names[] = {"Light", "Light.001", "Light.002", "Light.003", "Light.004"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(scene->lights[i]->name, names[i]);
    EXPECT_GT(scene->lights[i]->intensity, 0.0f);
    EXPECT_GT(scene->lights[i]->color.r + scene->lights[i]->color.g + scene->lights[i]->color.b, 0.5f);
  }
  // Every texture of the scene was found and decoded into a real GL texture.
  EXPECT_GE(scene->textures.size(), 40u);
  for (const SceneTexture& t : scene->textures) EXPECT_NE(t.glName, 0u) << t.sourcePath;
}

TEST_F(DemoScene, GlassIsRefractiveAndTheGemCarriesAnOpaqueCore) {
  const SceneNode* sphere = findNode(scene->nodes, "GlassSphere");
  ASSERT_NE(sphere, nullptr);
  EXPECT_TRUE(sphere->refractive);
  EXPECT_TRUE(sphere->mesh != nullptr);

  const SceneNode* gem = findNode(scene->nodes, "Gem");
  ASSERT_NE(gem, nullptr);
  EXPECT_TRUE(gem->refractive);
  ASSERT_FALSE(gem->children.empty());
  EXPECT_FALSE(gem->children[0].refractive);
  EXPECT_TRUE(gem->children[0].mesh != nullptr);
}

// The props whose primitives each carry their own material: the bench's oak and granite, the
// shrubs' cut-out two-sided leaves, the lantern's glowing glass seen through, the pergola lamp's
// brass, iron and glowing diffuser (the last two given by factors alone).
TEST_F(DemoScene, PropsDrawEachPrimitiveWithItsOwnMaterial) {
  struct Case {
    const char* node;
    std::size_t primitive;
    const char* material;
    AlphaMode alphaMode;
    bool doubleSided;
    bool baseColorMap;
    bool emissiveMap;
    float emission;  // brightest channel of emissiveFactor x strength
  } cases[] = {
      {"Bench.0", 0, "bench_oak", AlphaMode::Opaque, false, true, false, 0.0f},
      {"Bench.0", 1, "bench_granite", AlphaMode::Opaque, false, true, false, 0.0f},
      {"Shrub.0", 0, "foliage", AlphaMode::Mask, true, true, false, 0.0f},
      {"LanternBody", 0, "hammered_brass", AlphaMode::Opaque, false, true, false, 0.0f},
      {"LanternBody", 1, "lantern_glass", AlphaMode::Blend, true, false, true, 3.0f},
      {"PergolaLamp", 0, "hammered_brass", AlphaMode::Opaque, false, true, false, 0.0f},
      {"PergolaLamp", 1, "wrought_iron", AlphaMode::Opaque, false, false, false, 0.0f},
      {"PergolaLamp", 2, "lamp_diffuser", AlphaMode::Opaque, false, false, false, 6.0f},
  };
  // No primitive falls back to the default material: each one names its own.
  int primitives = 0;
  forEachNode(scene->nodes, [&](const SceneNode& n) {
    if (!n.mesh) return;
    for (const MeshPrimitive& p : n.mesh->primitives) {
      ++primitives;
      EXPECT_FALSE(p.material.name.empty()) << n.name << " has a primitive without its material";
    }
  });
  EXPECT_GT(primitives, 20);

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " primitive " + std::to_string(c.primitive));
    const SceneNode* node = findNode(scene->nodes, c.node);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->mesh != nullptr);
    ASSERT_LT(c.primitive, node->mesh->primitives.size());
    const Material& m = node->mesh->primitives[c.primitive].material;
    EXPECT_EQ(m.name, c.material);
    EXPECT_EQ(m.alphaMode, c.alphaMode);
    EXPECT_EQ(m.doubleSided, c.doubleSided);
    EXPECT_EQ(m.baseColor.present(), c.baseColorMap);
    EXPECT_EQ(m.emissive.present(), c.emissiveMap);
    glm::vec3 emission = m.emissiveFactor * m.emissiveStrength;
    EXPECT_NEAR(std::max({emission.r, emission.g, emission.b}), c.emission, 1e-4f);
  }

  // The two bench materials show different textures; the occlusion, roughness and metal of each
  // come from one packed texture.
  const Mesh& bench = *findNode(scene->nodes, "Bench.0")->mesh;
  const Material& oak = bench.primitives[0].material;
  const Material& granite = bench.primitives[1].material;
  EXPECT_NE(oak.baseColor.texture, granite.baseColor.texture);
  EXPECT_EQ(granite.occlusion.texture, granite.metallicRoughness.texture);
  EXPECT_EQ(oak.occlusion.texture, oak.metallicRoughness.texture);
  // The glass is half seen through.
  const Material& glass = findNode(scene->nodes, "LanternBody")->mesh->primitives[1].material;
  EXPECT_GT(glass.baseColorFactor.a, 0.2f);
  EXPECT_LT(glass.baseColorFactor.a, 0.8f);
}

TEST_F(DemoScene, ClipsAreLinearAndCoverTheDemo) {
  ASSERT_GE(scene->animationClips.size(), 5u);
  float start = 1e9f, end = -1e9f;
  for (const auto& [key, clip] : scene->animationClips) {
    for (const ClipChannel& ch : clip.channels) {
      SCOPED_TRACE(clip.name);
      EXPECT_EQ(ch.interpolation, Interpolation::LINEAR);
      // A channel moves the node it targets (the pennant's one clip turns three joints).
      bool inScene = false;
      forEachNode(scene->nodes, [&](const SceneNode& n) { inScene = inScene || n.gltfIndex == ch.targetNode; });
      EXPECT_TRUE(inScene) << "channel target " << ch.targetNode << " is not a node of the scene";
      EXPECT_TRUE(std::is_sorted(ch.times.begin(), ch.times.end(), std::less_equal<float>()) &&
                  std::adjacent_find(ch.times.begin(), ch.times.end()) == ch.times.end())
          << "key times must increase strictly";
      start = std::min(start, ch.startTime);
      end = std::max(end, ch.endTime);
    }
  }
  EXPECT_EQ(start, 0.0f);
  EXPECT_NEAR(end, kDemoSeconds, 1.0f);
}

// Plays the whole demo: the camera dips under the water once, the first two lights and the
// pergola spot stay put while the lantern and the moon move, and the glass sphere floats above
// the water all along.
TEST_F(DemoScene, PlaybackDipsUnderTheWaterAndMovesTheLights) {
  const SceneNode* sphere = findNode(scene->nodes, "GlassSphere");
  ASSERT_NE(sphere, nullptr);
  const float step = 0.25f;
  updateAnimations(*scene, step);
  std::vector<glm::vec3> lightsAtStart;
  for (const auto& light : scene->lights) lightsAtStart.push_back(light->position);

  float underwaterSeconds = 0.0f, firstDip = -1.0f;
  float lowestSphere = 1e9f;
  float moved[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (float t = step; t <= kDemoSeconds; t += step) {
    updateAnimations(*scene, t);
    glm::vec3 eye = scene->camera->position;
    EXPECT_LT(glm::length(eye), 80.0f) << "camera far outside the scene at " << t;
    if (eye.y < kWaterHeight) {
      underwaterSeconds += step;
      if (firstDip < 0.0f) firstDip = t;
    }
    lowestSphere = std::min(lowestSphere, sphere->worldMatrix[3].y);
    for (int i = 0; i < 5; ++i)
      moved[i] = std::max(moved[i], glm::length(scene->lights[i]->position - lightsAtStart[i]));
  }
  EXPECT_GE(underwaterSeconds, 3.0f);
  EXPECT_LE(underwaterSeconds, 20.0f);
  EXPECT_GT(firstDip, 60.0f);
  EXPECT_GT(lowestSphere - 1.1f, kWaterHeight) << "the sphere's bottom dips into the water";
  EXPECT_EQ(moved[0], 0.0f);
  EXPECT_EQ(moved[1], 0.0f);
  EXPECT_GT(moved[2], 5.0f);
  EXPECT_GT(moved[3], 5.0f);
  EXPECT_EQ(moved[4], 0.0f);
}

// The first two lights render their shadows only at demo time 0: everything that moves is out of
// sight below the deck then, so no frozen shadow of it stays behind.
TEST_F(DemoScene, MovingObjectsHideBelowTheDeckAtTimeZero) {
  updateAnimations(*scene, 0.0f);
  for (const char* name : {"GlassSphere", "Gem", "Armillary", "LifeRing", "Light.002"}) {
    const SceneNode* n = findNode(scene->nodes, name);
    ASSERT_NE(n, nullptr) << name;
    EXPECT_LT(n->worldMatrix[3].y, 0.0f) << name;
  }
  updateAnimations(*scene, 0.1f);
  EXPECT_GT(findNode(scene->nodes, "GlassSphere")->worldMatrix[3].y, kWaterHeight);
}

}  // namespace
