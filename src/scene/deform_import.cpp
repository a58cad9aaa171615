/*
 * Collects joint influences and morph displacements primitive by primitive in a DeformImport, then
 * turns them into one MeshDeform. appendPrimitiveDeform grows the lists and reads the new vertices
 * into their ends; unindexPrimitiveDeform, where a primitive needs it, must run before the next
 * append because it rewrites the last vertices. finishDeform checks and normalises the weights and
 * moves the lists out of the import, which is spent afterwards. Skinning and morphing fail
 * separately: skinBroken or morphBroken, once set, gives up that part for the whole mesh and
 * leaves the other alone.
 */
#include "scene/deform_import.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <tiny_gltf.h>

#include "scene/gltf_read.h"

namespace {

// Weight sums further from 1 than this are reported; closer ones are the rounding of 8- and
// 16-bit weights and are renormalised silently.
constexpr float kWeightSumTolerance = 0.01f;

// Indexed by the set number in readSkin: set 0 fills joints0 and weights0, set 1 fills joints1 and
// weights1.
const char* const kJointNames[2] = {"JOINTS_0", "JOINTS_1"};
const char* const kWeightNames[2] = {"WEIGHTS_0", "WEIGHTS_1"};

// The view of attribute `name` when it has exactly `vertexCount` elements of `components`
// components, else nothing (with a warning that ends in `consequence`, unless the attribute is
// simply absent).
std::optional<AccessorView> attributeView(const tinygltf::Model& model,
                                          const std::map<std::string, int>& attributes,
                                          const std::string& name, std::size_t vertexCount,
                                          int components, const std::string& where,
                                          const std::string& consequence, bool& broken) {
  auto it = attributes.find(name);
  // An absent attribute leaves `broken` as it was, which is how callers tell it from a faulty one.
  // The flag is only ever set here, so it must come in as false.
  if (it == attributes.end()) return std::nullopt;
  std::optional<AccessorView> view =
      viewAccessor(model, it->second, where + " " + name + " (" + consequence + ")");
  if (!view) {
    broken = true;
    return std::nullopt;
  }
  // Callers index the view by vertex and component without further checks, so both counts have to
  // match exactly.
  if (view->count != vertexCount || view->components != components) {
    printWarning(where + ": " + name + " has " + std::to_string(view->count) + " elements of " +
                 std::to_string(view->components) + " components for " +
                 std::to_string(vertexCount) + " vertices; " + consequence);
    broken = true;
    return std::nullopt;
  }
  return view;
}

void readSkin(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
              std::size_t vertexCount, const std::string& where, DeformImport& build) {
  // The new entries start with zero weights and keep them if this primitive has no joints. In a
  // mesh where another primitive is skinned, those zeros make finishDeform drop the skin, since
  // such vertices have no weight sum to divide by.
  std::size_t first = build.skinVertices.size();
  build.skinVertices.resize(first + vertexCount);
  for (int set = 0; set < 2; ++set) {
    bool broken = false;
    const std::string rigid = "the mesh is drawn without its skin";
    std::optional<AccessorView> joints = attributeView(
        model, primitive.attributes, kJointNames[set], vertexCount, 4, where, rigid, broken);
    // Once a fault is found, the remaining checks of the set are passed over, so a primitive gets
    // one warning about its skin and not several.
    std::optional<AccessorView> weights =
        broken ? std::nullopt
               : attributeView(model, primitive.attributes, kWeightNames[set], vertexCount, 4,
                               where, rigid, broken);
    if (!broken && joints && joints->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        joints->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      printWarning(where + ": " + kJointNames[set] + " is not unsigned bytes or shorts; " + rigid);
      broken = true;
    }
    if (!broken && weights && weights->componentType != TINYGLTF_COMPONENT_TYPE_FLOAT &&
        weights->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        weights->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      printWarning(where + ": " + kWeightNames[set] + " is not floats or normalised integers; " +
                   rigid);
      broken = true;
    }
    if (!broken && joints.has_value() != weights.has_value()) {
      printWarning(where + ": " + kJointNames[set] + " and " + kWeightNames[set] +
                   " do not come as a pair; " + rigid);
      broken = true;
    }
    if (broken) {
      build.skinBroken = true;
      return;
    }
    // The pair check above means that the weights are absent here too. The loop still goes on to
    // the second set.
    if (!joints) continue;
    build.anySkin = true;
    // Joint numbers are plain integers whatever the accessor's normalised flag says; integer
    // weights are normalised by definition.
    joints->normalized = false;
    weights->normalized = true;
    for (std::size_t v = 0; v < vertexCount; ++v) {
      SkinVertex& s = build.skinVertices[first + v];
      glm::u16vec4& j = set == 0 ? s.joints0 : s.joints1;
      glm::vec4& w = set == 0 ? s.weights0 : s.weights1;
      for (int k = 0; k < 4; ++k) {
        // Only unsigned bytes and shorts get this far, so the number fits 16 bits. Whether the
        // joint exists in the skin is not checked here.
        j[k] = static_cast<std::uint16_t>(readComponent(*joints, v, k));
        w[k] = readComponent(*weights, v, k);
      }
    }
  }
}

// Every target's displacement of `name` into `deltas` (sized by the caller), for the vertices
// from `first` on.
void readTargets(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                 const char* name, std::size_t first, std::size_t vertexCount,
                 const std::string& where, DeformImport& build, std::vector<glm::vec3>& deltas,
                 bool& any) {
  for (std::size_t t = 0; t < primitive.targets.size(); ++t) {
    bool broken = false;
    std::optional<AccessorView> view =
        attributeView(model, primitive.targets[t], name, vertexCount, 3,
                      where + " target " + std::to_string(t),
                      "the mesh is drawn without its morph targets", broken);
    // Targets already read stay in the lists, but morphBroken keeps finishDeform from handing them
    // on.
    if (broken) {
      build.morphBroken = true;
      return;
    }
    // A target may leave out an attribute that others move; its block then stays zero.
    if (!view) continue;
    any = true;
    // The list is made when the first target with this attribute turns up, at full size for all
    // targets and all vertices so far. Earlier primitives that lacked the attribute thereby get
    // zero displacements.
    if (deltas.empty()) deltas.assign(build.morph.targetCount * build.vertexCount, glm::vec3(0.0f));
    std::vector<float> f = readFloats(*view, 3);
    // With 10 vertices in the mesh so far, 4 of them new, `first` is 6 and target 2 writes from 2
    // x 10 + 6 = 26 on.
    glm::vec3* out = deltas.data() + t * build.vertexCount + first;
    for (std::size_t v = 0; v < vertexCount; ++v)
      out[v] = glm::vec3(f[3 * v], f[3 * v + 1], f[3 * v + 2]);
  }
}

}  // namespace

void appendPrimitiveDeform(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                           std::size_t vertexCount, const std::string& where, DeformImport& build) {
  // Taken before the count grows, this is where the primitive's own vertices begin.
  std::size_t first = build.vertexCount;
  // Grow every list first, so that a primitive without a part leaves zeros there.
  build.vertexCount += vertexCount;
  readSkin(model, primitive, vertexCount, where, build);

  // Every primitive of a mesh has the same targets; the first one sets their number.
  if (build.primitiveCount++ == 0) {
    // The count stays fixed from here on, because it sets the number of blocks in each
    // displacement list.
    build.morph.targetCount = primitive.targets.size();
    build.anyTargets = !primitive.targets.empty();
  } else if (primitive.targets.size() != build.morph.targetCount) {
    printWarning(where + " has " + std::to_string(primitive.targets.size()) +
                 " morph targets where the mesh's first primitive has " +
                 std::to_string(build.morph.targetCount) +
                 "; the mesh is drawn without its morph targets");
    build.morphBroken = true;
  }
  MorphTargets& m = build.morph;
  // Each list holds targets x vertices displacements; the file's size bounds neither number.
  if (!build.morphBroken && m.targetCount > 0 && build.vertexCount > kMaxMorphDisplacements / m.targetCount) {
    // The test divides the limit, so that targets x vertices cannot overflow, and needs a non-zero
    // target count for it. With 64 targets the quotient is 262144: that many vertices pass, one
    // more does not.
    printWarning(where + " takes the mesh to " + std::to_string(m.targetCount) + " morph targets of " +
                 std::to_string(build.vertexCount) + " vertices, more than " +
                 std::to_string(kMaxMorphDisplacements) +
                 " displacements; the mesh is drawn without its morph targets");
    build.morphBroken = true;
  }
  if (build.morphBroken) {
    // The old displacements no longer fit the grown vertex count and will not be used. The count
    // itself is still kept in step, because later primitives are appended all the same.
    m.positionDeltas.clear();
    m.normalDeltas.clear();
    m.tangentDeltas.clear();
    m.vertexCount = build.vertexCount;
    return;
  }
  // Re-lay the lists for the grown vertex count: target t's block starts at t x vertexCount.
  std::size_t oldCount = m.vertexCount;
  // With 2 targets, 3 old vertices and 2 new ones, target 1's block moves from index 3 to index 5.
  // Entries 3, 4, 8 and 9 stay zero for the new primitive. An empty list stays empty until a
  // target fills it.
  auto relay = [&](std::vector<glm::vec3>& deltas) {
    if (deltas.empty()) return;
    std::vector<glm::vec3> grown(m.targetCount * build.vertexCount, glm::vec3(0.0f));
    for (std::size_t t = 0; t < m.targetCount; ++t)
      std::copy_n(deltas.begin() + static_cast<std::ptrdiff_t>(t * oldCount), oldCount,
                  grown.begin() + static_cast<std::ptrdiff_t>(t * build.vertexCount));
    deltas.swap(grown);
  };
  // This has to come before readTargets, which writes with the new block length.
  relay(m.positionDeltas);
  relay(m.normalDeltas);
  relay(m.tangentDeltas);
  m.vertexCount = build.vertexCount;
  if (build.morphBroken || primitive.targets.size() != m.targetCount) return;
  bool any = false;
  for (auto [name, deltas] : {std::pair{"POSITION", &m.positionDeltas},
                              std::pair{"NORMAL", &m.normalDeltas},
                              std::pair{"TANGENT", &m.tangentDeltas}}) {
    // A fault in one attribute ends the reading of the others, so the primitive warns once.
    if (!build.morphBroken)
      readTargets(model, primitive, name, first, vertexCount, where, build, *deltas, any);
  }
}

void unindexPrimitiveDeform(DeformImport& build, std::size_t fileVertices,
                            const std::vector<std::uint32_t>& corners) {
  // With 10 vertices, 4 of them from this primitive, and 6 corners, `first` is 6 and the new count
  // is 12. A corner value of 2 reads old vertex 8. Corner values must be below fileVertices.
  std::size_t first = build.vertexCount - fileVertices;
  std::size_t count = first + corners.size();
  if (build.skinVertices.size() == build.vertexCount) {
    // Corners may repeat and come in any order, so the new entries are built apart from the old
    // ones; writing in place could overwrite a vertex that a later corner still needs.
    std::vector<SkinVertex> tail(corners.size());
    for (std::size_t k = 0; k < corners.size(); ++k) tail[k] = build.skinVertices[first + corners[k]];
    build.skinVertices.resize(first);
    build.skinVertices.insert(build.skinVertices.end(), tail.begin(), tail.end());
  }
  MorphTargets& m = build.morph;
  auto relay = [&](std::vector<glm::vec3>& deltas) {
    // Lists that were never filled or were cleared do not have the full size and are left as they
    // are.
    if (deltas.size() != m.targetCount * build.vertexCount) return;
    std::vector<glm::vec3> out(m.targetCount * count, glm::vec3(0.0f));
    for (std::size_t t = 0; t < m.targetCount; ++t) {
      const glm::vec3* in = deltas.data() + t * build.vertexCount;
      glm::vec3* to = out.data() + t * count;
      // Vertices of earlier primitives keep their place within the block, though the block itself
      // may start elsewhere: with counts 10 and 12, target 1 moves from index 10 to 12.
      std::copy_n(in, first, to);
      for (std::size_t k = 0; k < corners.size(); ++k) to[first + k] = in[first + corners[k]];
    }
    deltas.swap(out);
  };
  relay(m.positionDeltas);
  relay(m.normalDeltas);
  relay(m.tangentDeltas);
  // The counts change only now because the steps above still find the old blocks by the old count.
  build.vertexCount = count;
  m.vertexCount = count;
  // Later primitives are added behind this range and leave the vertices before them in place, so
  // it stays valid.
  build.flatRanges.push_back({first, corners.size()});
}

std::shared_ptr<MeshDeform> finishDeform(const tinygltf::Mesh& mesh, DeformImport& build,
                                         const std::vector<MeshVertex>& vertices,
                                         const std::vector<MeshVertexExtra>& extras) {
  // A mesh whose joints or targets failed still gets a record, so null means that it had neither.
  if (!build.anySkin && !build.skinBroken && !build.anyTargets && !build.morphBroken) return nullptr;
  auto deform = std::make_shared<MeshDeform>();
  deform->meshName = mesh.name;
  std::string label = "mesh \"" + mesh.name + "\"";

  if (build.anySkin && !build.skinBroken) {
    bool reported = false;
    for (SkinVertex& s : build.skinVertices) {
      // Negative weights count as 0 and must go before the sum, or they would cancel positive
      // ones.
      s.weights0 = glm::max(s.weights0, glm::vec4(0.0f));
      s.weights1 = glm::max(s.weights1, glm::vec4(0.0f));
      float sum = s.weights0.x + s.weights0.y + s.weights0.z + s.weights0.w + s.weights1.x +
                  s.weights1.y + s.weights1.z + s.weights1.w;
      // Written as !(sum > 0) so that a NaN fails as well. A single such vertex costs the whole
      // mesh its skin.
      if (!(sum > 0.0f) || !std::isfinite(sum)) {
        build.skinBroken = true;
        printWarning(label + " has vertices without joint weights; drawn without its skin");
        break;
      }
      if (std::fabs(sum - 1.0f) > kWeightSumTolerance && !reported) {
        printWarning(label + " has joint weights that do not sum to 1; renormalised");
        build.weightsRenormalised = reported = true;
      }
      // Weights 0.5, 0.25, 0.75 and -0.5 are clamped to a sum of 1.5 and become 1/3, 1/6, 1/2 and
      // 0. The division is done for sums within the tolerance too.
      s.weights0 /= sum;
      s.weights1 /= sum;
    }
  }
  if (build.skinBroken) {
    // Each cause has said so where it was found.
    deform->skinReported = true;
  } else if (build.anySkin) {
    deform->skinVertices = std::move(build.skinVertices);
  }

  MorphTargets& m = build.morph;
  if (build.anyTargets && !build.morphBroken) {
    m.defaultWeights.assign(m.targetCount, 0.0f);
    if (!mesh.weights.empty() && mesh.weights.size() != m.targetCount)
      printWarning(label + " gives " + std::to_string(mesh.weights.size()) + " weights for " +
                   std::to_string(m.targetCount) + " morph targets; missing ones are 0");
    // Three file weights for five targets leave the last two at 0; seven would have the last two
    // ignored.
    for (std::size_t t = 0; t < m.targetCount && t < mesh.weights.size(); ++t)
      m.defaultWeights[t] = static_cast<float>(mesh.weights[t]);
    // `m` is emptied by this move, so the lines below read from deform->morph.
    deform->morph = std::move(m);
    deform->morphUsable = true;
    deform->weights = deform->morph.defaultWeights;
  }
  deform->flatRanges = build.flatRanges;
  // The undisplaced positions and normals are kept for a mesh that is only skinned, too.
  deform->basePositions.resize(vertices.size());
  deform->baseNormals.resize(vertices.size());
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    deform->basePositions[v] = vertices[v].position;
    deform->baseNormals[v] = vertices[v].normal;
  }
  // Tangents are kept only when a target moves them. The sizes must agree because extras are
  // matched to vertices by index; otherwise baseTangents stays empty.
  if (deform->morphUsable && !deform->morph.tangentDeltas.empty() && extras.size() == vertices.size()) {
    deform->baseTangents.resize(extras.size());
    for (std::size_t v = 0; v < extras.size(); ++v) deform->baseTangents[v] = extras[v].tangent;
  }
  return deform;
}

std::vector<float> startWeights(const std::vector<double>& nodeWeights, const MorphTargets& morph,
                                const std::string& nodeName) {
  if (nodeWeights.empty()) return morph.defaultWeights;
  if (nodeWeights.size() != morph.targetCount)
    printWarning("node \"" + nodeName + "\" gives " + std::to_string(nodeWeights.size()) +
                 " weights for " + std::to_string(morph.targetCount) +
                 " morph targets; missing ones are 0");
  // A short node list is not filled up from the mesh's defaults: defaults of 1 and 1 with a node
  // list of just 0.5 give 0.5 and 0.
  std::vector<float> weights(morph.targetCount, 0.0f);
  for (std::size_t t = 0; t < morph.targetCount && t < nodeWeights.size(); ++t)
    weights[t] = static_cast<float>(nodeWeights[t]);
  return weights;
}
