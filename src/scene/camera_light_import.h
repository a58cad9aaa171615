#pragma once
// Camera and point-light import from a parsed glTF model.

#include <optional>

#include <glm/glm.hpp>

#include "camera/mcamera.h"
#include "scene/scene.h"

namespace tinygltf {
class Model;
class Node;
}  // namespace tinygltf

// The camera of a node named "Camera", placed by `node.worldMatrix`. Exporters write it in one of
// two layouts: the node carries the camera itself (then `offset` is the identity), or its first
// child carries it together with a fixed rotation, which becomes `offset`. Nothing, with a
// warning, when neither does. `up`, `right` and `forward` are derived from the view.
std::optional<MCamera> importCamera(const SceneNode& node, const tinygltf::Model& model,
                                    const tinygltf::Node& gltfNode);

// The point light of a node whose name matches the light-name pattern, at the translation of
// `node.worldMatrix`. The KHR_lights_punctual reference is taken from the node itself or else from
// its first child; every light type is imported as a point light. Nothing, with a warning, when
// neither carries a reference or the reference names no light of the file.
std::optional<MPointLight> importLight(const SceneNode& node, const tinygltf::Model& model,
                                       const tinygltf::Node& gltfNode);

// A camera for a scene whose file has none: it looks at the box [lo, hi] from the front (+z) and
// slightly above, far enough back to see all of it at the given aspect. An empty box (lo > hi)
// stands for a unit box at the origin.
MCamera framingCamera(const glm::vec3& lo, const glm::vec3& hi, float aspect);
