#pragma once

#include "gltf_writer.h"

#include <string>
#include <vector>

namespace assetgen {

// The scene's deforming elements: a pennant on a pole at the pool's south-west corner, waved by
// a chain of four skinned joints, and a water lily on the pool whose petals open and close
// through a morph target. Adds their materials, meshes, nodes, skin and animations to `doc` and
// their root nodes to `roots`; `problems` receives a line for every mesh check that fails.
void addDeformingElements(GltfDocument& doc, std::vector<int>& roots, std::vector<std::string>& problems);

} // namespace assetgen
