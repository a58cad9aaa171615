#pragma once
// The benchmark's generated big scene: a glTF file of 2,000 nodes over a wide field, showing 40
// meshes of 500 triangles each (1,000,000 triangles in all) with 16 materials of four 1024 x 1024
// PNG textures each (64 images), and a sun. Everything is made from fixed numbers: every run
// writes the same bytes.

#include <string>

#include <glm/glm.hpp>

struct BigSceneLayout {
  static constexpr int nodes = 2000;
  static constexpr int columns = 50;  // nodes per row; 40 rows
  static constexpr float spacing = 8.0f;
  static constexpr int meshes = 40;
  static constexpr int rings = 10;     // each mesh a bumpy blob of rings x segments quads
  static constexpr int segments = 25;  // 2 x 10 x 25 = 500 triangles
  static constexpr int materials = 16;
  static constexpr int textureSide = 1024;
  static constexpr int triangles = nodes * 2 * rings * segments;
  static constexpr int textures = materials * 4;
};

// Writes big_scene.gltf, its .bin and its PNG images into `folder` (made if missing) unless a
// complete set from an earlier run is there; returns the path of the .gltf file, or an empty
// string with `error` set. `generated` tells whether the files were written now.
std::string writeBigScene(const std::string& folder, bool& generated, std::string& error);

// Where a camera looking straight down stands for the benchmark's views, in a window of
// `aspect`: over the middle of the field, high enough to see all of it (areaFraction 1); as high,
// moved sideways until a tenth of the field is in view and the rest of the picture is empty
// (areaFraction 0.1, closer false); or over the middle, low enough to see a tenth of the field
// filling the picture (closer true).
struct BigSceneView {
  glm::vec3 eye{0.0f};
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
};
BigSceneView bigSceneView(float areaFraction, bool closer, float aspect);
