#pragma once

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "camera/debug_camera.h"
#include "camera/mcamera.h"
#include "render/environment.h"
#include "render/gl_object.h"
#include "render/point_shadow_pass.h"
#include "render/projected_shadow_pass.h"
#include "render/shader.h"
#include "render/ssao_pass.h"
#include "render/water_surface.h"
#include "scene/instancing.h"
#include "scene/mesh.h"
#include "scene/scene_choice.h"
#include "scene/skin.h"

// The three KHR_lights_punctual kinds; the codes are the ones the lit shaders see.
enum class LightType : int { Point = 0, Spot = 1, Directional = 2 };

// One punctual light. Point and spot intensities are candela, a directional light's is lux.
struct MPointLight {
  std::string name;
  LightType type = LightType::Point;
  glm::vec3 color{0.0f};
  glm::vec3 position{0.0f};
  // Where a spot or directional light shines, world space, unit length: the -Z axis of the node
  // that references the light.
  glm::vec3 direction{0.0f, 0.0f, -1.0f};
  float intensity = 1.0f;
  // Distance at which a point or spot light has faded out; infinite when the file gives none.
  float range = std::numeric_limits<float>::infinity();
  float innerConeAngle = 0.0f;        // spot only, radians from the axis
  float outerConeAngle = 0.7853982f;  // spot only; pi / 4 is the extension's default
  // The referencing node's rotation relative to the light's node, when a named light node's
  // first child carries the reference (the exporters' layout); identity otherwise.
  glm::mat4 offset{1.0f};
  // The shadow maps of all lights share one cube-map array (render/point_shadow_pass.h): these
  // name the array, the framebuffer that draws into it and this light's cube in it.
  unsigned int shadowFramebuffer = 0;
  unsigned int depthCubeMap = 0;
  int shadowLayer = -1;  // cube index in the array; -1: no shadow map
  // The far plane its shadow map was last drawn with (render/shadow_faces.h, shadowReach).
  float shadowFar = 200.0f;
};

struct SceneNode {
  int gltfIndex = -1;
  std::string name;
  // Nodes that show the same glTF mesh share one imported and uploaded Mesh; a mesh that skins
  // or morphs is copied per node, since its skin, weights and deformed vertices are the node's.
  std::shared_ptr<Mesh> mesh;
  // What the mesh is drawn with: the world matrix, or the identity for a skinned mesh (its
  // joints place it).
  glm::mat4 modelMatrix{1.0f};
  // The copies of the mesh that EXT_mesh_gpu_instancing places inside the node (each drawn at
  // modelMatrix x its own matrix); empty for a node that shows its mesh once.
  std::shared_ptr<NodeInstances> instances;
  std::shared_ptr<MPointLight> light;  // empty unless this is a light node
  std::shared_ptr<MCamera> camera;     // empty unless this is the camera node
  bool refractive = false;
  int skin = -1;  // glTF skin index of the node's mesh, -1 for none
  // Moved or deformed by an animation (it or an ancestor is a channel's target, its morph weights
  // are animated, or a joint of its skin moves); set by loadAnimations.
  bool moves = false;
  glm::mat4 worldMatrix{1.0f};
  glm::mat4 translationMatrix{1.0f};
  glm::mat4 rotationMatrix{1.0f};
  glm::mat4 scaleMatrix{1.0f};
  std::vector<SceneNode> children;

  // Scene walks: each draws the meshes of its kind in this subtree, a node before its children,
  // and leaves program 0 current.
  void drawOpaqueNodes(unsigned int program, const std::vector<SceneTexture>& textures) const;
  void drawAllNodeGeometry(unsigned int program) const;
  void drawRefractiveNodes(unsigned int program, const std::vector<SceneTexture>& textures) const;
  void drawRefractiveBackFaces(unsigned int program) const;
};

// The pool basin: a mesh drawn with its own program; `underWaterProgram` fills what lies under
// the water from the water's refraction view (drawLitScene).
struct PoolMesh : Mesh {
  std::unique_ptr<Shader> program;
  std::unique_ptr<Shader> underWaterProgram;
};

enum class Interpolation : int { STEP = 0, LINEAR = 1, CUBICSPLINE = 2 };

struct ClipChannel {
  std::optional<std::vector<glm::vec3>> translations;
  std::optional<std::vector<glm::quat>> rotations;
  std::optional<std::vector<glm::vec3>> scales;
  std::optional<std::vector<float>> weights;  // morph weights, weightCount per value
  std::size_t weightCount = 0;
  Interpolation interpolation = Interpolation::LINEAR;
  int targetNode = -1;
  float startTime = 0.0f;
  float endTime = 0.0f;
  std::vector<float> times;
};

struct NodePose {
  std::optional<glm::mat4> translation;
  std::optional<glm::mat4> rotation;
  std::optional<glm::mat4> scale;
  std::optional<std::vector<float>> weights;
};

struct AnimationClip {
  std::map<int, NodePose> poses;
  std::vector<ClipChannel> channels;
  std::string name;
};

namespace tinygltf {
class Model;
}

// The one scene of the process, built once at start-up.
struct Scene {
  std::vector<SceneNode> nodes;
  std::vector<SceneTexture> textures;
  std::vector<std::shared_ptr<MPointLight>> lights;
  std::map<int, AnimationClip> animationClips;
  std::vector<Skin> skins;
  std::unique_ptr<Shader> pbrShader;
  // Depth alone with the lit programs' vertex stage: the water views' depth pre-pass.
  std::unique_ptr<Shader> depthShader;
  std::unique_ptr<Shader> refractiveShader;
  std::unique_ptr<Shader> refractiveBackShader;
  std::unique_ptr<DebugCamera> freeCamera;
  std::shared_ptr<MCamera> camera;
  PointShadowPass pointShadow;
  ProjectedShadowPass projectedShadow;
  std::unique_ptr<SsaoPass> ssaoPass;
  std::unique_ptr<PoolMesh> pool;
  std::unique_ptr<WaterSurface> water;
  // Image light and the sky program that draws it; both empty without an environment.
  std::unique_ptr<EnvironmentLight> environment;
  std::unique_ptr<Shader> skyShader;
  // The glass's frame targets; the app owns them (they follow the window's size).
  unsigned int sceneCopyColor = 0;
  // Transmissive materials read the copy's mip chain through this (made at their first draw).
  GlSampler sceneCopySampler;
  unsigned int backNormalsTarget = 0;
  unsigned int backNormalsTexture = 0;
  // World bounds of every mesh as loaded (lo > hi when there is none); the directional shadow
  // maps cover them.
  glm::vec3 boundsMin{std::numeric_limits<float>::infinity()};
  glm::vec3 boundsMax{-std::numeric_limits<float>::infinity()};

  // Builds the programs and pass objects and loads the glTF file at `path`.
  // The scene, clips and variant of the file to show; set before the load.
  SceneChoice choice;
  // Names the clips chosen on the command line for the HUD; empty for the file's default.
  std::string playedClips;

  explicit Scene(const std::string& path, const SceneChoice& choice = {});
  // An empty scene with nothing loaded and no GL objects; for tests that assemble a scene by hand.
  Scene();

  void loadScene(const std::string& path);
  // `file` names the file in ERROR lines.
  void buildScene(const tinygltf::Model& model, const std::string& file = "the scene file");

  void drawOpaqueScene(unsigned int program) const;
  void drawSceneGeometry(unsigned int program) const;
};
