#pragma once

#include "geometry.h"

#include <string>
#include <utility>
#include <vector>

namespace assetgen {

// What lies round the terrace: it stands on the top of a headland whose slopes fall to the sea
// at y = 0 on three sides and climb to a ridge of hills in the north; a village with lit windows
// sits on the shore below. Units are metres, y up, the terrace centred on the origin.

// Height of the land at (x, z); below 0 it lies under the sea. Under the terrace it stays at
// the plateau just below the deck's skirt.
float landHeight(float x, float z);

// The land as one grid, fine near the terrace and coarser towards the edge (about 600 m out), in
// square tiles (one primitive each); the cells under the terrace are left out so the pool's basin
// stays clear.
std::vector<MeshPart> headland(float terraceHalfX, float terraceHalfZ);

// The sea: flat at y = 0, out to the camera's far plane, in tiles; where the land covers it, left out.
std::vector<MeshPart> sea();

// The village: house walls and roofs ("village_plaster"), lit windows ("village_window").
std::vector<std::pair<MeshPart, std::string>> village();

} // namespace assetgen
