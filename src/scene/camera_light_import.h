#pragma once
// Camera and point-light import from a parsed glTF model.

#include <optional>

#include <glm/glm.hpp>

#include "camera/mcamera.h"
#include "scene/scene.h"

namespace tinygltf {
class Model;
class Node;
class Value;
}  // namespace tinygltf

// The camera of a node named "Camera" or of any node that carries a camera, placed by
// `node.worldMatrix`. Exporters write it in one of two layouts: the node carries the camera itself
// (then `offset` is the identity), or its first child carries it together with a fixed rotation,
// which becomes `offset`. Nothing, with a warning, when neither does. Perspective cameras keep
// their znear and zfar (an infinite far plane without zfar), orthographic ones their xmag, ymag,
// znear and zfar; values that make no picture are replaced with a warning. The projection is for
// a square target until `fitToWindow`; `up`, `right` and `forward` are derived from the view.
std::optional<MCamera> importCamera(const SceneNode& node, const tinygltf::Model& model,
                                    const tinygltf::Node& gltfNode);

// The light of a node whose name matches the light-name pattern or that carries a
// KHR_lights_punctual reference, at the translation of `node.worldMatrix`. The reference is taken
// from the node itself or else from its first child, whose rotation then becomes the light's
// `offset`. Nothing, with a warning, when neither carries a reference or the reference names no
// light of the file.
std::optional<MPointLight> importLight(const SceneNode& node, const tinygltf::Model& model,
                                       const tinygltf::Node& gltfNode);

// True when the node itself carries a KHR_lights_punctual reference.
bool carriesLight(const tinygltf::Node& gltfNode);

// Fills type, name, colour, intensity, range and cone from light `index` of the file's light list
// (the glTF defaults where a member is missing). A negative intensity or range, a cone with an
// outer angle outside 0 .. pi / 2 or an inner angle not below it, and an unknown type each give
// one WARNING line naming the light and the nearest valid value, which is used.
void readLightDefinition(const tinygltf::Value& definition, int index, MPointLight& light);

// Position and direction of the light for the world matrix of its node: the translation, and
// the -Z axis of the node turned by the light's `offset`.
void placeLight(MPointLight& light, const glm::mat4& worldMatrix);

// A camera for a scene whose file has none: it looks at the box [lo, hi] from the front (+z) and
// slightly above, far enough back to see all of it at the given aspect. An empty box (lo > hi)
// stands for a unit box at the origin.
MCamera framingCamera(const glm::vec3& lo, const glm::vec3& hi, float aspect);
