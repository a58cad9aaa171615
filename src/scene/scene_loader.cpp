#include <memory>
#include <string>

#include "scene/scene.h"

Scene::Scene() = default;

Scene::Scene(const std::string& path) {
  pointShadow.program = std::make_unique<Shader>(
      "assets/shader/pointShadow.vert", "assets/shader/pointShadow.frag",
      "assets/shader/pointShadow.geom");
  loadScene(path);
  pbrShader = std::make_unique<Shader>("assets/shader/texture.vert",
                                       "assets/shader/texture_pbr.frag");
  refractiveShader = std::make_unique<Shader>("assets/shader/refractive.vert",
                                              "assets/shader/refractive.frag");
  refractiveBackShader = std::make_unique<Shader>("assets/shader/refractiveBack.vert",
                                                  "assets/shader/refractiveBack.frag");
  ssaoPass = std::make_unique<SsaoPass>();
}

void Scene::loadScene(const std::string&) {}

void Scene::buildScene(const tinygltf::Model&) {}
