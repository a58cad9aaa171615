#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "camera/mcamera.h"
#include "scene/scene.h"

// Placing the demo at any time: what the animation update writes, captured as loaded, so that a
// jump (a seek, a recording that starts late, a benchmark shot) shows what the demo shows at
// that time, whatever was shown before. No GL.
struct LoadedPose {
  std::vector<SceneNode> nodes;
  std::unique_ptr<MCamera> camera;
  std::vector<MPointLight> lights;  // placements as loaded
  // Morph weights as loaded, per deforming mesh (each node that morphs has its own).
  std::vector<std::pair<std::shared_ptr<MeshDeform>, std::vector<float>>> morphWeights;

  void capture(const Scene& scene);
  void restore(Scene& scene) const;
};

// Poses as the demo has them at `time` after restore(): a channel that ended earlier holds its
// value at its end. The frame at `time` itself samples the rest (one that has not started yet
// holds its first key).
void replayAnimations(Scene& scene, float time);
// The time of the last animation key, 0 without animations.
float animationLength(const Scene& scene);
