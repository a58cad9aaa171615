#pragma once

#include <array>
#include <vector>

#include <glm/glm.hpp>

// Nine real spherical-harmonic coefficients (bands 0 to 2) of an RGB function on the sphere.
using Sh9 = std::array<glm::vec3, 9>;

// The basis functions at the unit direction d, in the order of the coefficients.
std::array<float, 9> sh9Basis(const glm::vec3& d);

// Projects a cube map given as six faces of size x size RGBA floats (GL face order +X, -X, +Y,
// -Y, +Z, -Z; rows from t = 0) onto the basis, each texel weighted by its solid angle.
Sh9 projectCubeToSh9(const std::vector<std::vector<float>>& faces, int size);

glm::vec3 evaluateSh9(const Sh9& sh, const glm::vec3& d);

// The world direction of the centre of texel (x, y) of a face, by the GL cube-map table.
glm::vec3 cubeTexelDirection(int face, int x, int y, int size);
