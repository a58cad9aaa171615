#pragma once

struct Scene;
namespace tinygltf {
class Model;
}

// Imports every glTF animation of `model` into `scene.animationClips`, keyed by the node that the
// animation's first channel targets (the first animation in the file wins). The last step of the
// scene build.
void loadAnimations(Scene& scene, const tinygltf::Model& model);

// Samples every clip at `time` (seconds of demo time) and pushes the poses through the node tree
// into model matrices, light positions and the scene camera.
void updateAnimations(Scene& scene, float time);
