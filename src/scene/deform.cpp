/*
 * Does the processor's share of mesh deformation: blending morph targets into a vertex list, and
 * bounding or evaluating skinned vertices. activeTargets picks the indices that blendAttribute
 * sums, and both must get the same weights list. jointBoxesOf boxes the undeformed vertices per
 * joint, and skinnedBounds moves those boxes by the current matrices, so a new pose needs no pass
 * over the vertices.
 */
#include "scene/deform.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::vector<std::size_t> activeTargets(const std::vector<float>& weights) {
  std::vector<std::size_t> active;
  // Non-finite weights are left out because a NaN would break the strict ordering that the sort
  // below relies on.
  for (std::size_t t = 0; t < weights.size(); ++t)
    if (weights[t] != 0.0f && std::isfinite(weights[t])) active.push_back(t);
  if (active.size() > kMaxActiveTargets) {
    std::stable_sort(active.begin(), active.end(), [&](std::size_t a, std::size_t b) {
      return std::fabs(weights[a]) > std::fabs(weights[b]);
    });
    active.resize(kMaxActiveTargets);
    std::sort(active.begin(), active.end());
  }
  return active;
}

void blendAttribute(const std::vector<glm::vec3>& base, const std::vector<glm::vec3>& deltas,
                    std::size_t vertexCount, const std::vector<float>& weights,
                    const std::vector<std::size_t>& active, std::vector<glm::vec3>& out) {
  // `out` must not be `base` itself: assign may not read from the vector it fills.
  out.assign(base.begin(), base.end());
  if (deltas.empty()) return;
  for (std::size_t t : active) {
    const glm::vec3* d = deltas.data() + t * vertexCount;
    float w = weights[t];
    for (std::size_t v = 0; v < vertexCount; ++v) out[v] += w * d[v];
  }
}

std::vector<Box> jointBoxesOf(const std::vector<glm::vec3>& positions,
                              const std::vector<SkinVertex>& skin, std::size_t jointCount) {
  std::vector<Box> boxes(jointCount);
  std::size_t n = std::min(positions.size(), skin.size());
  for (std::size_t v = 0; v < n; ++v) {
    const SkinVertex& s = skin[v];
    for (int k = 0; k < 4; ++k) {
      // Unused influences are zero in both fields, so without the weight test they would all
      // stretch joint 0's box.
      if (s.weights0[k] != 0.0f && s.joints0[k] < jointCount) boxes[s.joints0[k]].grow(positions[v]);
      if (s.weights1[k] != 0.0f && s.joints1[k] < jointCount) boxes[s.joints1[k]].grow(positions[v]);
    }
  }
  return boxes;
}

Box skinnedBounds(const std::vector<Box>& jointBoxes, const std::vector<glm::mat4>& jointMatrices) {
  Box out;
  std::size_t n = std::min(jointBoxes.size(), jointMatrices.size());
  for (std::size_t j = 0; j < n; ++j) out.grow(transformedBox(jointBoxes[j], jointMatrices[j]));
  return out;
}

glm::vec3 skinPoint(const SkinVertex& s, const std::vector<glm::mat4>& jointMatrices,
                    const glm::vec3& p) {
  glm::mat4 sum(0.0f);
  for (int k = 0; k < 4; ++k) {
    // at() throws std::out_of_range for a weighted joint past the matrices, where jointBoxesOf
    // skips such a joint.
    if (s.weights0[k] != 0.0f) sum += s.weights0[k] * jointMatrices.at(s.joints0[k]);
    if (s.weights1[k] != 0.0f) sum += s.weights1[k] * jointMatrices.at(s.joints1[k]);
  }
  return glm::vec3(sum * glm::vec4(p, 1.0f));
}
