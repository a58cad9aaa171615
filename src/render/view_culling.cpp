#include "render/view_culling.h"

#include <algorithm>
#include <cmath>

#include "scene/deform.h"
#include "scene/instancing.h"
#include "scene/mesh.h"

DrawCounts drawCounts;

namespace {

// Scaled to a unit normal, so that the margin of mayBeVisible is a distance; a plane without a
// normal (the far plane of an infinite projection) keeps everything.
glm::vec4 unitPlane(const glm::vec4& p) {
  float length = glm::length(glm::vec3(p));
  if (!(length > 1e-20f)) return glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  return p / length;
}

}  // namespace

ViewVolume viewVolumeOf(const glm::mat4& m) {
  auto row = [&m](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  glm::vec4 x = row(0), y = row(1), z = row(2), w = row(3);
  return ViewVolume{{unitPlane(w + x), unitPlane(w - x), unitPlane(w + y), unitPlane(w - y),
                     unitPlane(w + z), unitPlane(w - z)}};
}

ViewVolume viewVolumeOfBox(const Box& box) {
  if (box.empty()) return ViewVolume{};
  return ViewVolume{{glm::vec4(1, 0, 0, -box.lo.x), glm::vec4(-1, 0, 0, box.hi.x),
                     glm::vec4(0, 1, 0, -box.lo.y), glm::vec4(0, -1, 0, box.hi.y),
                     glm::vec4(0, 0, 1, -box.lo.z), glm::vec4(0, 0, -1, box.hi.z)}};
}

ViewVolume portalVolume(const glm::vec3& eye, const Box& window) {
  ViewVolume keepAll;
  keepAll.planes.fill(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  float h = window.lo.y;
  float side = eye.y - h;
  if (window.empty() || !(std::fabs(side) > 1e-3f) || !(window.hi.x > window.lo.x) ||
      !(window.hi.z > window.lo.z))
    return keepAll;
  glm::vec3 corners[4] = {{window.lo.x, h, window.lo.z},
                          {window.hi.x, h, window.lo.z},
                          {window.hi.x, h, window.hi.z},
                          {window.lo.x, h, window.hi.z}};
  glm::vec3 middle = 0.5f * (corners[0] + corners[2]);
  ViewVolume volume = keepAll;
  for (int k = 0; k < 4; ++k) {
    glm::vec3 a = corners[k], b = corners[(k + 1) % 4];
    glm::vec3 n = glm::normalize(glm::cross(b - a, eye - a));
    // Inwards: towards the middle of the window.
    if (glm::dot(n, middle - a) < 0.0f) n = -n;
    volume.planes[static_cast<std::size_t>(k)] = glm::vec4(n, -glm::dot(n, a));
  }
  // Beyond the window: on the side of its plane away from the eye.
  float away = side > 0.0f ? -1.0f : 1.0f;
  volume.planes[4] = glm::vec4(0.0f, away, 0.0f, -away * h);
  return volume;
}

bool mayBeVisible(const ViewVolume& volume, const Box& box) {
  if (box.empty()) return true;
  for (const glm::vec4& plane : volume.planes) {
    // The corner farthest along the plane's normal: when even it is outside, all of the box is.
    glm::vec3 n(plane);
    glm::vec3 corner(n.x >= 0.0f ? box.hi.x : box.lo.x, n.y >= 0.0f ? box.hi.y : box.lo.y,
                     n.z >= 0.0f ? box.hi.z : box.lo.z);
    float distance = glm::dot(n, corner) + plane.w;
    // A margin for the rounding of this sum and of the GPU's own transform: a box that only
    // touches the view is kept. NaN compares false and keeps the box too.
    float scale = std::fabs(plane.w) + std::fabs(n.x * corner.x) + std::fabs(n.y * corner.y) +
                  std::fabs(n.z * corner.z);
    if (distance < -(1e-5f * scale + 1e-6f)) return false;
  }
  return true;
}

glm::ivec4 screenPixels(const glm::mat4& viewProjection, const Box& box, int width, int height,
                        int margin) {
  glm::ivec4 all(0, 0, width, height);
  if (box.empty()) return all;
  glm::vec2 lo(1e30f), hi(-1e30f);
  for (int k = 0; k < 8; ++k) {
    glm::vec4 c = viewProjection * glm::vec4((k & 1) ? box.hi.x : box.lo.x, (k & 2) ? box.hi.y : box.lo.y,
                                             (k & 4) ? box.hi.z : box.lo.z, 1.0f);
    if (!(c.w > 1e-4f)) return all;
    glm::vec2 ndc = glm::vec2(c) / c.w;
    lo = glm::min(lo, ndc);
    hi = glm::max(hi, ndc);
  }
  auto toPixels = [](float ndc, int size) { return (ndc * 0.5f + 0.5f) * static_cast<float>(size); };
  float x0 = std::floor(toPixels(std::max(lo.x, -1.0f), width)) - static_cast<float>(margin);
  float y0 = std::floor(toPixels(std::max(lo.y, -1.0f), height)) - static_cast<float>(margin);
  float x1 = std::ceil(toPixels(std::min(hi.x, 1.0f), width)) + static_cast<float>(margin);
  float y1 = std::ceil(toPixels(std::min(hi.y, 1.0f), height)) + static_cast<float>(margin);
  int ix0 = std::clamp(static_cast<int>(x0), 0, width), iy0 = std::clamp(static_cast<int>(y0), 0, height);
  int ix1 = std::clamp(static_cast<int>(x1), 0, width), iy1 = std::clamp(static_cast<int>(y1), 0, height);
  return glm::ivec4(ix0, iy0, std::max(ix1 - ix0, 0), std::max(iy1 - iy0, 0));
}

bool spotMayReach(const glm::vec3& apex, const glm::vec3& axis, float outerAngle, float range,
                  const Box& box) {
  if (box.empty()) return true;
  glm::vec3 centre = 0.5f * (box.lo + box.hi);
  float radius = 0.5f * glm::length(box.hi - box.lo);
  glm::vec3 v = centre - apex;
  float distance = glm::length(v);
  // Wholly behind the apex (a cone narrower than a half space lights nothing there).
  bool behind = outerAngle < 1.57f;
  for (int corner = 0; corner < 8 && behind; ++corner) {
    glm::vec3 p((corner & 1) ? box.hi.x : box.lo.x, (corner & 2) ? box.hi.y : box.lo.y,
                (corner & 4) ? box.hi.z : box.lo.z);
    behind = glm::dot(p - apex, axis) < 0.0f;
  }
  if (behind) return false;
  if (distance <= radius) return true;  // the apex is inside the sphere
  if (std::isfinite(range) && distance - radius >= range) return false;
  // The angle between the axis and the centre, less the angle the sphere spans from the apex.
  float off = std::acos(std::clamp(glm::dot(v, axis) / distance, -1.0f, 1.0f));
  float spread = std::asin(std::min(radius / distance, 1.0f));
  return off - spread <= outerAngle + 1e-3f;
}

Box drawWorldBox(const DrawItem& item) {
  const MeshDeform* deform = item.mesh != nullptr ? item.mesh->deform.get() : nullptr;
  if (deform != nullptr && deform->skin >= 0) {
    // Joints place a skinned mesh; one drawn rigid for want of its skin's upload has no box.
    return deform->skinBound ? deform->worldBounds : Box{};
  }
  // A morphing mesh's vertex list holds the blended shape: the box moved by the node with it.
  if (deform != nullptr && deform->morphUsable) return deform->worldBounds;
  if (item.primitive == nullptr || item.model == nullptr) return Box{};
  // A node's instanced copies: the box round every copy of the primitive, placed by the node.
  if (item.instances != nullptr)
    return transformedBox(instancedBox(*item.instances, item.primitive->bounds), *item.model);
  return transformedBox(item.primitive->bounds, *item.model);
}

void cullDraws(std::vector<DrawItem>& items, const ViewVolume& volume) {
  std::size_t before = items.size();
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const DrawItem& item) {
                               return !mayBeVisible(volume, drawWorldBox(item));
                             }),
              items.end());
  drawCounts.culled += before - items.size();
}
