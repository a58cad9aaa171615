#pragma once

#include <vector>

#include <glm/glm.hpp>

// The occlusion kernel and rotation noise, drawn from the process-wide random sequence (no GL here).

// 64 offsets in the +z hemisphere, scaled so that they crowd towards the centre:
// sample i lies within 0.1 + 0.9 * (i/64)^2 of the origin.
std::vector<glm::vec3> makeSsaoKernel();
// 64 unit vectors in the xy plane (z = 0), the 8 x 8 noise texture row by row.
std::vector<glm::vec3> makeSsaoNoise();
