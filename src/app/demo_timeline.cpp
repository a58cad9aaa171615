/*
 * Brings a scene to any demo time without playing up to it. The pose is captured once after
 * loading, before an animation has changed it; a jump then calls restore, replayAnimations for the
 * target time, and the usual update for the frame itself.
 */
#include "app/demo_timeline.h"

#include <algorithm>

#include "scene/animation.h"
#include "scene/deform.h"

namespace {

void captureWeights(const std::vector<SceneNode>& nodes,
                    std::vector<std::pair<std::shared_ptr<MeshDeform>, std::vector<float>>>& out) {
  for (const SceneNode& node : nodes) {
    // Copying a node copies only the pointer to its deform, so the weights need a copy of their
    // own.
    if (node.mesh && node.mesh->deform && node.mesh->deform->morphUsable)
      out.emplace_back(node.mesh->deform, node.mesh->deform->weights);
    captureWeights(node.children, out);
  }
}

}  // namespace

void LoadedPose::capture(const Scene& scene) {
  nodes = scene.nodes;
  morphWeights.clear();
  captureWeights(scene.nodes, morphWeights);
  camera.reset();
  if (scene.camera) camera = std::make_unique<MCamera>(*scene.camera);
  lights.clear();
  for (const auto& light : scene.lights) lights.push_back(*light);
}

void LoadedPose::restore(Scene& scene) const {
  scene.nodes = nodes;
  if (camera && scene.camera) *scene.camera = *camera;
  // The lights are matched by index, and the smaller count bounds the loop. Only position and
  // direction go back; the other fields keep their present values.
  for (std::size_t i = 0; i < lights.size() && i < scene.lights.size(); ++i) {
    scene.lights[i]->position = lights[i].position;
    scene.lights[i]->direction = lights[i].direction;
  }
  // The deforms are shared with the scene's nodes: their weights go back as loaded too.
  for (const auto& [deform, weights] : morphWeights) deform->weights = weights;
  for (auto& [key, clip] : scene.animationClips) clip.poses.clear();
}

void replayAnimations(Scene& scene, float time) {
  std::vector<float> ends;
  for (const auto& [key, clip] : scene.animationClips) {
    for (const ClipChannel& channel : clip.channels) {
      if (channel.endTime < time) ends.push_back(channel.endTime);
    }
  }
  std::sort(ends.begin(), ends.end());
  // Ascending order lets later ends write over earlier ones, as in the running demo: with ends at
  // 2 and 5 and a time of 7, the scene is updated at 2, then at 5.
  for (float t : ends) updateAnimations(scene, t);
}

float animationLength(const Scene& scene) {
  float length = 0.0f;
  for (const auto& [key, clip] : scene.animationClips) {
    for (const ClipChannel& channel : clip.channels) length = std::max(length, channel.endTime);
  }
  return length;
}
