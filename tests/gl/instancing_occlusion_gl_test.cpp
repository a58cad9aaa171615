// EXT_mesh_gpu_instancing in the occlusion pass: its geometry buffer holds every copy, with the
// normals an unevenly scaled copy has.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/frame_loop.h"
#include "gl_context.h"
#include "instancing_fixtures.h"
#include "render/ssao_pass.h"
#include "scene/scene.h"

namespace {

using fixture::json;

// A sloped quad (normal (-1, 1, 0) / sqrt 2) copied four times, once as it is, once stretched
// along y, once stretched along x and turned (rotations stored as normalised shorts) and once
// mirrored, on a node squashed along y: with back faces culled as in the demo, the occlusion
// pass's geometry buffer holds each copy where it is, with the normal of the stretched surface
// (the inverse transpose of node x copy, not the normal stretched along) facing the viewer.
TEST(InstancingOcclusionGl, GeometryBufferHoldsEveryCopyWithItsNormal) {
  app = App{};
  app.settings.windowWidth = app.settings.windowHeight = 128;
  Scene scene;
  const std::vector<glm::vec3> t = {{-3, 0, 0}, {0, 0, 0}, {3, 0, 0}, {0, 0, 3}};
  const std::vector<glm::quat> r = {glm::quat(1, 0, 0, 0), glm::quat(1, 0, 0, 0),
                                    glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)),
                                    glm::quat(1, 0, 0, 0)};
  const std::vector<glm::vec3> s = {{1, 1, 1}, {1, 3, 1}, {3, 1, 1}, {-1, 1, 1}};
  const glm::vec3 nodeScale(1, 0.5f, 1), nodeTranslation(0, 2, 0);
  {
    fixture::Gltf g;
    int slope = fixture::quadMesh(g, {{glm::vec3(0), glm::vec3(0, 0, 0.5f), glm::vec3(0.4f, 0.4f, 0)}}, "Slope");
    json node = {{"name", "Slopes"}, {"mesh", slope}, {"translation", {0, 2, 0}}, {"scale", {1, 0.5, 1}}};
    node["extensions"] = fixture::instancingExtension(g, {t, r, s, fixture::kShort});
    g.node(node);
    gltest::CoutCapture quiet;
    scene.loadScene(g.write("instanced_slopes.gltf"));
  }
  scene.camera = std::make_shared<MCamera>();
  scene.camera->orthographic = true;
  scene.camera->xmag = scene.camera->ymag = 5.0f;
  scene.camera->near = 150.0f;
  scene.camera->far = 250.0f;
  scene.camera->updateFromView(glm::lookAt(glm::vec3(0, 200, 0), glm::vec3(0), glm::vec3(0, 0, -1)));
  scene.camera->projection = cameraProjection(*scene.camera, 1.0f);
  scene.freeCamera = std::make_unique<DebugCamera>();
  scene.ssaoPass = std::make_unique<SsaoPass>();
  app.scene = &scene;
  const int half = 64;
  glViewport(0, 0, half, half);
  glEnable(GL_CULL_FACE);
  scene.ssaoPass->geometryPass(activeCamera());
  glDisable(GL_CULL_FACE);

  auto read = [](unsigned int texture) {
    std::vector<float> data(static_cast<std::size_t>(half * half * 3));
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return data;
  };
  std::vector<float> positions = read(scene.ssaoPass->gPosition);
  std::vector<float> normals = read(scene.ssaoPass->gNormal);
  const glm::mat4 view = scene.camera->view;
  const glm::mat4 toWorld = glm::inverse(view);
  const glm::mat4 projection = scene.camera->projection;
  const glm::mat4 node = glm::translate(glm::mat4(1.0f), nodeTranslation) * glm::scale(glm::mat4(1.0f), nodeScale);
  for (std::size_t i = 0; i < t.size(); ++i) {
    glm::mat4 copy = glm::translate(glm::mat4(1.0f), t[i]) * glm::mat4_cast(r[i]) * glm::scale(glm::mat4(1.0f), s[i]);
    glm::mat4 world = node * copy;
    glm::vec3 centre(world * glm::vec4(0, 0, 0, 1));
    glm::vec3 want = glm::normalize(glm::transpose(glm::inverse(glm::mat3(world))) * glm::vec3(-1, 1, 0));
    glm::vec4 clip = projection * view * glm::vec4(centre, 1.0f);
    glm::ivec2 px((glm::vec2(clip) / clip.w * 0.5f + 0.5f) * float(half));
    std::size_t at = static_cast<std::size_t>(px.y * half + px.x) * 3;
    glm::vec3 viewNormal(normals[at], normals[at + 1], normals[at + 2]);
    glm::vec3 viewPosition(positions[at], positions[at + 1], positions[at + 2]);
    std::string what = "copy " + std::to_string(i);
    ASSERT_GT(glm::length(viewNormal), 0.5f) << what << " is in the geometry buffer";
    glm::vec3 got = glm::normalize(glm::mat3(toWorld) * viewNormal);
    EXPECT_GT(glm::dot(got, want), 0.998f) << what << ": normal (" << got.x << ", " << got.y << ", "
                                           << got.z << "), want (" << want.x << ", " << want.y << ", " << want.z << ")";
    glm::vec3 where(toWorld * glm::vec4(viewPosition, 1.0f));
    // Within the steepest copy's slope (1.5) over one texel (10 m over 64 texels).
    EXPECT_NEAR(where.y, centre.y, 0.35f) << what;
  }
  app.scene = nullptr;
  app = App{};
}

}  // namespace
