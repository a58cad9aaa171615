// The order of the opaque draws: near to far, with a mesh's layers of different materials kept
// together and a surface cut into pieces of one material ordered piece by piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/draw_list.h"
#include "scene/mesh.h"

namespace {

MeshPrimitive piece(float x, int material) {
  MeshPrimitive p;
  p.centre = glm::vec3(x, 0.0f, 0.0f);
  p.materialIndex = material;
  return p;
}

TEST(DrawOrder, NearToFarKeepsLayersTogetherAndPiecesApart) {
  Mesh terrain;  // one material, cut into three tiles
  terrain.primitives = {piece(0.0f, 0), piece(50.0f, 0), piece(100.0f, 0)};
  Mesh house;  // a wall and the window on it, two materials: the wall first
  house.primitives = {piece(30.0f, 1), piece(5.0f, 2)};
  glm::mat4 model(1.0f);
  std::vector<DrawItem> items;
  for (const Mesh* mesh : {&terrain, &house})
    for (const MeshPrimitive& p : mesh->primitives) items.push_back({mesh, &p, &model});

  sortFrontToBack(items, glm::vec3(-1.0f, 0.0f, 0.0f));
  std::vector<float> order;
  for (const DrawItem& item : items) order.push_back(item.primitive->centre.x);
  // The nearest tile, the house at its window's distance (wall, then window), the far tiles.
  EXPECT_EQ(order, (std::vector<float>{0.0f, 30.0f, 5.0f, 50.0f, 100.0f}));
}

}  // namespace
