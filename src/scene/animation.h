#pragma once

struct Scene;

// Samples every clip at `time` (seconds of demo time) and pushes the poses through the node tree
// into model matrices, light positions and the scene camera.
void updateAnimations(Scene& scene, float time);
