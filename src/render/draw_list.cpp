#include "render/draw_list.h"

#include <algorithm>

#include "scene/deform.h"
#include "scene/scene.h"

namespace {

// Shadow and occlusion geometry: opaque and masked triangles, drawn with the alpha cut only.
bool occluders(DrawSet set) {
  return set == DrawSet::Occluders || set == DrawSet::StaticOccluders ||
         set == DrawSet::MovingOccluders;
}

bool wanted(const MeshPrimitive& p, DrawSet set) {
  const Material& m = p.material;
  bool blended = m.alphaMode == AlphaMode::Blend;
  // Points and lines have nothing behind them to show: they draw as the others do.
  bool transmits = isTransmissive(m) && p.shape == PrimitiveShape::Triangles;
  switch (set) {
    case DrawSet::Opaque:
    case DrawSet::Occluders:
    case DrawSet::StaticOccluders:
    case DrawSet::MovingOccluders:
      return !blended && !transmits;
    case DrawSet::Blended:
      return blended && !transmits;
    case DrawSet::Refractive:
      return true;
    case DrawSet::Transmissive:
      return transmits;
  }
  return false;
}

}  // namespace

void collectMeshDraws(const Mesh& mesh, DrawSet set, std::vector<DrawItem>& out,
                      const SceneNode* node) {
  const glm::mat4* model = node != nullptr ? &node->modelMatrix : &mesh.modelMatrix;
  const NodeInstances* instances = node != nullptr ? node->instances.get() : nullptr;
  if (mesh.primitives.empty()) {
    if (set != DrawSet::Blended && set != DrawSet::Transmissive)
      out.push_back(DrawItem{&mesh, nullptr, model, node, deformFeatures(mesh.deform.get()), 0.0f, instances});
    return;
  }
  for (const MeshPrimitive& p : mesh.primitives) {
    if (p.indexCount == 0 || !wanted(p, set)) continue;
    // Points and lines have no surface to shadow, occlude or bend light with.
    if (p.shape != PrimitiveShape::Triangles &&
        (occluders(set) || set == DrawSet::Refractive))
      continue;
    std::uint64_t f = materialFeatures(p.material, p.hasColors, p.hasTangents);
    // Shadows, occlusion geometry and glass use their own programs: only the alpha cut carries.
    if (occluders(set) || set == DrawSet::Refractive) f = maskFeatures(f);
    out.push_back(DrawItem{&mesh, &p, model, node, f | deformFeatures(mesh.deform.get()), 0.0f, instances});
  }
}

void collectDraws(const SceneNode& node, DrawSet set, std::vector<DrawItem>& out) {
  bool take = set == DrawSet::Occluders || (set == DrawSet::StaticOccluders && !node.moves) ||
              (set == DrawSet::MovingOccluders && node.moves) ||
              (!occluders(set) && (set == DrawSet::Refractive) == node.refractive);
  if (node.mesh && take) collectMeshDraws(*node.mesh, set, out, &node);
  for (const SceneNode& child : node.children) collectDraws(child, set, out);
}

void collectDraws(const std::vector<SceneNode>& roots, DrawSet set, std::vector<DrawItem>& out) {
  for (const SceneNode& root : roots) collectDraws(root, set, out);
}

void sortByVariant(std::vector<DrawItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.features < b.features;
  });
}

glm::vec3 drawCentre(const DrawItem& item) {
  glm::vec3 centre = item.primitive != nullptr ? item.primitive->centre : glm::vec3(0.0f);
  // A skinned mesh's vertices are in bind space and a morphing one's move: the deformed box
  // says where it is now.
  const MeshDeform* deform = item.mesh->deform.get();
  if (deform != nullptr && (deform->skin >= 0 || deform->morphUsable) && !deform->worldBounds.empty())
    return 0.5f * (deform->worldBounds.lo + deform->worldBounds.hi);
  if (item.instances != nullptr) centre = instancedCentre(*item.instances, centre);
  return glm::vec3(*item.model * glm::vec4(centre, 1.0f));
}

void sortFrontToBack(std::vector<DrawItem>& items, const glm::vec3& eye) {
  for (DrawItem& item : items) {
    glm::vec3 d = drawCentre(item) - eye;
    item.distance = glm::dot(d, d);
  }
  // A mesh's primitives of different materials stay together at the distance of its nearest one,
  // in their order by variant: layers that share a plane (a window on its wall) keep the order
  // they were drawn in. Primitives that all share one material are pieces of one surface (a
  // terrain cut into tiles): each goes by its own distance, or a tile under the eye would take the
  // whole terrain ahead of what covers it. The collected draws list each node's primitives in a
  // row.
  auto materialOf = [](const DrawItem& item) {
    return item.primitive != nullptr ? item.primitive->materialIndex : -1;
  };
  for (std::size_t first = 0; first < items.size();) {
    std::size_t end = first + 1;
    float nearest = items[first].distance;
    bool oneMaterial = true;
    while (end < items.size() && items[end].mesh == items[first].mesh &&
           items[end].model == items[first].model) {
      nearest = std::min(nearest, items[end].distance);
      oneMaterial = oneMaterial && materialOf(items[end]) == materialOf(items[first]);
      ++end;
    }
    if (!oneMaterial)
      for (std::size_t k = first; k < end; ++k) items[k].distance = nearest;
    first = end;
  }
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.features < b.features;
  });
}

void sortBackToFront(std::vector<DrawItem>& items, const glm::vec3& eye) {
  for (DrawItem& item : items) {
    glm::vec3 d = drawCentre(item) - eye;
    item.distance = glm::dot(d, d);
  }
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.distance > b.distance;
  });
}
