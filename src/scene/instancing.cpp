/*
 * Turns the translation, rotation and scale accessors of a glTF node into one matrix per copy, and
 * places boxes and points by those matrices. importInstances checks the accessors first, then
 * composes the matrices, leaves out unusable ones and moves the mirroring copies to the end. A
 * null result means the node is drawn once: silently when the extension is absent, otherwise after
 * a warning. instancedBox and instancedCentre only read the finished matrices and do not depend on
 * their order.
 */
#include "scene/instancing.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <tiny_gltf.h>

#include "scene/gltf_read.h"

namespace {

constexpr const char* kExtension = "EXT_mesh_gpu_instancing";
constexpr const char* kDrawnOnce = "the node is drawn once";

struct Attribute {
  const char* name;
  int type;       // TINYGLTF_TYPE_VEC3 or _VEC4
  bool rotation;  // a quaternion: float, or normalised signed bytes or shorts
};
// The order is relied on: importInstances reads views[0] as translation, views[1] as rotation and
// views[2] as scale, and its loop and array are sized for three entries.
constexpr Attribute kAttributes[] = {
    {"TRANSLATION", TINYGLTF_TYPE_VEC3, false},
    {"ROTATION", TINYGLTF_TYPE_VEC4, true},
    {"SCALE", TINYGLTF_TYPE_VEC3, false},
};

// Floats; translation and scale may also be the signed bytes and shorts (normalised or not) that
// KHR_mesh_quantization allows, a rotation only their normalised form.
bool componentsAllowed(const tinygltf::Accessor& a, bool rotation) {
  switch (a.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return true;
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_SHORT:
      return !rotation || a.normalized;
    default:
      return false;
  }
}

// Serves the refusal warning only; a normalised VEC4 of shorts reads "VEC4 of normalised short".
std::string typeName(const tinygltf::Accessor& a) {
  const char* type = a.type == TINYGLTF_TYPE_SCALAR ? "SCALAR"
                     : a.type == TINYGLTF_TYPE_VEC2 ? "VEC2"
                     : a.type == TINYGLTF_TYPE_VEC3 ? "VEC3"
                     : a.type == TINYGLTF_TYPE_VEC4 ? "VEC4"
                     : a.type == TINYGLTF_TYPE_MAT2 ? "MAT2"
                     : a.type == TINYGLTF_TYPE_MAT3 ? "MAT3"
                     : a.type == TINYGLTF_TYPE_MAT4 ? "MAT4"
                                                    : "unknown type";
  std::string component = a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ? "float"
                          : a.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ? "byte"
                          : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ? "unsigned byte"
                          : a.componentType == TINYGLTF_COMPONENT_TYPE_SHORT ? "short"
                          : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? "unsigned short"
                          : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT ? "unsigned int"
                                                                                    : "unknown component";
  return std::string(type) + " of " + (a.normalized ? "normalised " : "") + component;
}

// The accessor index a member holds, when it is a whole number.
std::optional<int> accessorIndex(const tinygltf::Value& v) {
  if (v.IsInt()) return v.Get<int>();
  if (!v.IsReal()) return std::nullopt;
  double d = v.Get<double>();
  // A real such as 3.0 counts as 3, while 3.5 gives nothing. NaN fails the first test and infinity
  // the second; the range has to be checked before the cast, which is undefined for a double that
  // int cannot hold.
  if (d != std::trunc(d) || !(d > -2147483648.0 && d < 2147483648.0)) return std::nullopt;
  return static_cast<int>(d);
}

bool finite(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

}  // namespace

std::shared_ptr<NodeInstances> importInstances(const tinygltf::Model& model,
                                               const tinygltf::Node& gltfNode,
                                               const std::string& nodeName) {
  auto found = gltfNode.extensions.find(kExtension);
  if (found == gltfNode.extensions.end()) return nullptr;
  const std::string node = "node \"" + nodeName + "\": ";
  // Returns a null pointer so that each failed check can warn and leave in one statement.
  auto refuse = [&](const std::string& why) {
    printWarning(node + why + "; " + kDrawnOnce);
    return nullptr;
  };
  const tinygltf::Value& extension = found->second;
  const tinygltf::Value* attributes = nullptr;
  if (extension.IsObject() && extension.Has("attributes")) attributes = &extension.Get("attributes");
  if (attributes == nullptr || !attributes->IsObject())
    return refuse(std::string(kExtension) + " has no attributes object");

  // The views of the attributes present, in kAttributes order.
  std::optional<AccessorView> views[3];
  // The first attribute present sets the count the others must match; it stays null when the
  // object holds none of the three.
  const char* first = nullptr;
  std::size_t count = 0;
  for (int k = 0; k < 3; ++k) {
    const Attribute& attribute = kAttributes[k];
    if (!attributes->Has(attribute.name)) continue;
    std::string what = std::string("instancing attribute ") + attribute.name;
    std::optional<int> index = accessorIndex(attributes->Get(attribute.name));
    if (!index) return refuse(what + " is not an accessor index");
    // An index out of range has no accessor to inspect, so it skips the type check and is left to
    // viewAccessor.
    if (*index >= 0 && static_cast<std::size_t>(*index) < model.accessors.size()) {
      const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(*index)];
      if (a.type != attribute.type || !componentsAllowed(a, attribute.rotation))
        return refuse(what + " is " + typeName(a) + ", not " +
                      (attribute.rotation ? "VEC4 of float or normalised byte or short"
                                          : "VEC3 of float, byte or short"));
    }
    views[k] = viewAccessor(model, *index, node + what, kDrawnOnce);
    if (!views[k]) return nullptr;  // viewAccessor said why
    if (first == nullptr) {
      first = attribute.name;
      count = views[k]->count;
    } else if (views[k]->count != count) {
      return refuse(what + " has " + std::to_string(views[k]->count) + " entries, " + first + " " +
                    std::to_string(count));
    }
  }
  if (first == nullptr) return refuse(std::string(kExtension) + " has no TRANSLATION, ROTATION or SCALE");
  if (count == 0) return refuse(std::string("instancing attribute ") + first + " has no entries");
  // Checked before the reserve below, so a huge count in the file cannot ask for its memory. It
  // also keeps the count within the 32 bits of mirroredFrom.
  if (count > kMaxInstances)
    return refuse(std::to_string(count) + " instances are more than the " +
                  std::to_string(kMaxInstances) + " a node may have");

  auto instances = std::make_shared<NodeInstances>();
  instances->matrices.reserve(count);
  std::size_t dropped = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // An absent attribute keeps its neutral value, so a node with TRANSLATION alone gets pure
    // translations.
    glm::vec3 t(0.0f), s(1.0f);
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    bool usable = true;
    if (views[0])
      t = glm::vec3(readComponent(*views[0], i, 0), readComponent(*views[0], i, 1),
                    readComponent(*views[0], i, 2));
    if (views[1]) {
      // Stored x, y, z, w. Quantised rotations are a little off unit length: normalised here;
      // a zero quaternion is no rotation.
      glm::quat r(readComponent(*views[1], i, 3), readComponent(*views[1], i, 0),
                  readComponent(*views[1], i, 1), readComponent(*views[1], i, 2));
      float length = glm::length(r);
      // A NaN or infinite length fails both this test and the one for zero. q then stays the
      // identity and the matrix would look fine, which is why `usable` has to carry the failure.
      if (length > 0.0f && std::isfinite(length)) q = r / length;
      else usable = length == 0.0f;
    }
    if (views[2])
      s = glm::vec3(readComponent(*views[2], i, 0), readComponent(*views[2], i, 1),
                    readComponent(*views[2], i, 2));
    // Scale acts first, then rotation, then translation: with scale 2, a quarter turn about z and
    // translation (5, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and finally (5, 2,
    // 0).
    glm::mat4 m = glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(q) *
                  glm::scale(glm::mat4(1.0f), s);
    // Testing the composed matrix also catches finite inputs whose product overflows.
    if (!usable || !finite(m)) {
      ++dropped;
      continue;
    }
    instances->matrices.push_back(m);
  }
  if (instances->matrices.empty())
    return refuse("none of its " + std::to_string(count) + " instances has finite values");
  if (dropped > 0)
    printWarning(node + std::to_string(dropped) + " of its " + std::to_string(count) +
                 " instances have values that are not finite; they are left out");
  // The sign tells mirroring: scale (-1, 1, 1) gives a negative determinant, (-1, -1, 1) a
  // positive one, being a half turn. A flattened copy with determinant 0 counts as not mirroring.
  auto mirrorsNot = [](const glm::mat4& m) { return glm::determinant(glm::mat3(m)) >= 0.0f; };
  // Stable, so file order survives within each group: determinants +, -, +, - leave copies 0, 2,
  // 1, 3 with mirroredFrom 2. Without mirroring copies mirroredFrom equals the count.
  auto split = std::stable_partition(instances->matrices.begin(), instances->matrices.end(), mirrorsNot);
  instances->mirroredFrom = static_cast<std::uint32_t>(split - instances->matrices.begin());
  for (const glm::mat4& m : instances->matrices) instances->translations.grow(glm::vec3(m[3]));
  return instances;
}

Box instancedBox(const NodeInstances& instances, const Box& local) {
  Box out;
  // Leaves before the corners of an empty box enter the arithmetic.
  if (local.empty()) return out;
  glm::vec3 centre = 0.5f * (local.lo + local.hi);
  glm::vec3 extent = 0.5f * (local.hi - local.lo);
  for (const glm::mat4& m : instances.matrices) {
    // The box round a moved box: its centre moved, its half-size through |m|.
    glm::vec3 c(m * glm::vec4(centre, 1.0f));
    glm::mat3 a(m);
    // Absolute values keep the axes' contributions from cancelling. A quarter turn about z takes
    // the half-size (1, 2, 3) to (2, 1, 3), without visiting eight corners.
    glm::vec3 e = glm::abs(a[0]) * extent.x + glm::abs(a[1]) * extent.y + glm::abs(a[2]) * extent.z;
    out.grow(c - e);
    out.grow(c + e);
  }
  return out;
}

// The middle of the extremes, not the mean: copies that put p at x = 0, 1 and 10 give 5. Without
// copies p comes back unchanged.
glm::vec3 instancedCentre(const NodeInstances& instances, const glm::vec3& p) {
  Box box;
  for (const glm::mat4& m : instances.matrices) box.grow(glm::vec3(m * glm::vec4(p, 1.0f)));
  return box.empty() ? p : 0.5f * (box.lo + box.hi);
}
