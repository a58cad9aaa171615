/*
 * Turns the cameras and lights that glTF nodes carry into the scene's own camera and light values,
 * and builds a stand-alone camera that frames a given box. Both imports look at the node itself
 * first and then at its first child, whose rotation alone is kept as an offset. File values are
 * checked and replaced with a printed warning before a projection or a later step uses them; a
 * broken reference yields no object. World placement comes last, because it multiplies the node's
 * world matrix by that offset, and placeLight runs again whenever animation moves the node.
 */
#include "scene/camera_light_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <tiny_gltf.h>

#include "scene/gltf_read.h"

namespace {

// Serves three limits: the depth given to an orthographic camera with a bad zfar, the bound a
// perspective near plane must stay under, and the least far distance of the framing camera.
constexpr float kSceneFar = 1000.0f;
// Used when the file's camera gives no usable perspective values.
constexpr float kDefaultYfov = 0.8f;
constexpr float kDefaultNear = 0.1f;

// Siblings after the first are not searched. An index outside the node array gives null, the same
// answer as no children. The pointer refers into `model`, so it lasts only as long as the model's
// node array is left alone.
const tinygltf::Node* firstChild(const tinygltf::Model& model, const tinygltf::Node& node) {
  if (node.children.empty()) return nullptr;
  int c = node.children.front();
  if (c < 0 || static_cast<std::size_t>(c) >= model.nodes.size()) return nullptr;
  return &model.nodes[static_cast<std::size_t>(c)];
}

// A JSON number as an integer, a real truncated toward zero; nothing for other values or numbers
// outside the int range.
std::optional<int> integerOf(const tinygltf::Value& v) {
  if (v.IsInt()) return v.Get<int>();
  if (!v.IsReal()) return std::nullopt;
  double d = std::trunc(v.Get<double>());
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too;
  // casting such a value to int would be undefined. Truncation comes first, so 2.9 becomes 2 and
  // -0.5 becomes 0.
  if (!(d > -2147483648.0 && d < 2147483648.0)) return std::nullopt;
  return static_cast<int>(d);
}

// The node's own rotation as a matrix; its translation and scale are not part of the offset.
glm::mat4 rotationOf(const tinygltf::Node& node) {
  // A node without a full quaternion counts as unrotated. glTF stores x, y, z, w while glm's
  // constructor takes w first, hence r[3] in front.
  if (node.rotation.size() < 4) return glm::mat4(1.0f);
  const std::vector<double>& r = node.rotation;
  return glm::mat4_cast(glm::quat(static_cast<float>(r[3]), static_cast<float>(r[0]),
                                  static_cast<float>(r[1]), static_cast<float>(r[2])));
}

// A number as a message shows it.
std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

const tinygltf::Value* lightReference(const tinygltf::Node& node) {
  auto it = node.extensions.find("KHR_lights_punctual");
  return it == node.extensions.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<MCamera> importCamera(const SceneNode& node, const tinygltf::Model& model,
                                    const tinygltf::Node& gltfNode) {
  std::cout << "Loading camera..." << std::endl;
  int cameraIndex = gltfNode.camera;
  glm::mat4 offset(1.0f);
  // The node's own camera wins and leaves the offset as identity. Only when it has none is the
  // child asked, so that a parent turned by animation still carries the child's fixed turn.
  if (cameraIndex == -1) {
    const tinygltf::Node* child = firstChild(model, gltfNode);
    if (child != nullptr && child->camera != -1) {
      cameraIndex = child->camera;
      offset = rotationOf(*child);
    }
  }
  if (cameraIndex == -1) {
    printWarning("node \"" + gltfNode.name +
                 "\" carries no camera, nor does its first child; no camera imported");
    return std::nullopt;
  }
  if (cameraIndex < 0 || static_cast<std::size_t>(cameraIndex) >= model.cameras.size()) {
    printWarning("node \"" + gltfNode.name + "\" names the missing camera " +
                 std::to_string(cameraIndex) + "; no camera imported");
    return std::nullopt;
  }
  const tinygltf::Camera& cam = model.cameras[static_cast<std::size_t>(cameraIndex)];
  std::string what = cam.name.empty() ? "camera " + std::to_string(cameraIndex)
                                      : "camera \"" + cam.name + "\"";

  MCamera camera;
  camera.offset = offset;
  if (cam.type == "orthographic") {
    camera.orthographic = true;
    camera.xmag = static_cast<float>(cam.orthographic.xmag);
    camera.ymag = static_cast<float>(cam.orthographic.ymag);
    camera.near = static_cast<float>(cam.orthographic.znear);
    camera.far = static_cast<float>(cam.orthographic.zfar);
    // A zero magnification would collapse the picture: the other side's is taken (square).
    if (camera.xmag == 0.0f || camera.ymag == 0.0f) {
      // The magnitude is taken without its sign for the zero side only: xmag 0 with ymag -2 gives
      // xmag 2 and leaves ymag at -2. When both are zero, both become 1. The warning precedes the
      // assignments so that it shows the file's values.
      float mag = camera.xmag != 0.0f ? camera.xmag : camera.ymag != 0.0f ? camera.ymag : 1.0f;
      printWarning(what + " has xmag " + number(camera.xmag) + " and ymag " + number(camera.ymag) +
                   "; " + number(std::fabs(mag)) + " used for the zero one");
      if (camera.xmag == 0.0f) camera.xmag = std::fabs(mag);
      if (camera.ymag == 0.0f) camera.ymag = std::fabs(mag);
    }
    // The negated form also catches NaN and equal planes, which would give a zero depth range.
    // With znear 5 and zfar 5 the far plane moves to 1005.
    if (!(camera.far > camera.near)) {
      printWarning(what + " has zfar " + number(camera.far) + " not beyond znear " +
                   number(camera.near) + "; " + number(camera.near + kSceneFar) + " used");
      camera.far = camera.near + kSceneFar;
    }
  } else {
    camera.yfov = static_cast<float>(cam.perspective.yfov);
    camera.near = static_cast<float>(cam.perspective.znear);
    // One bad value replaces both: a yfov of 0.6 with a znear of 0 becomes 0.8 with 0.1. The upper
    // limit stays just short of pi, where the tangent of the half angle grows without bound. NaN
    // fails the test as well.
    if (!(camera.yfov > 0.0f && camera.yfov < 3.14f && camera.near > 0.0f &&
          camera.near < kSceneFar)) {
      printWarning(what + " has no usable perspective field of view and near plane; defaults used");
      camera.yfov = kDefaultYfov;
      camera.near = kDefaultNear;
    }
    // No zfar: an infinite far plane, as glTF defines it.
    camera.far = std::numeric_limits<float>::infinity();
    float zfar = static_cast<float>(cam.perspective.zfar);
    // Compared with the near plane after its repair. A zfar of 0 stands for an absent one and
    // keeps the infinite plane silently; 0.05 against a near plane of 0.1 keeps it too, but with a
    // warning.
    if (zfar > camera.near) {
      camera.far = zfar;
    } else if (cam.perspective.zfar != 0.0) {
      printWarning(what + " has zfar " + number(zfar) + " not beyond znear " + number(camera.near) +
                   "; no far plane used");
    }
  }
  // The projection is built from the camera's fields, so it has to follow all the repairs above.
  // The file's own aspect ratio is not read; 1 is set here.
  camera.aspect = 1.0f;
  camera.projection = cameraProjection(camera, 1.0f);
  // Deriving the axes here lets a camera that no animation moves be mirrored for the water.
  camera.updateFromView(glm::inverse(node.worldMatrix * offset));
  return camera;
}

// The position is the translation column of the node's matrix, so a child's own translation plays
// no part. The direction is the local -z axis, along which glTF lights shine, turned by the
// child's offset and then by the node; its w of 0 keeps translation out.
void placeLight(MPointLight& light, const glm::mat4& worldMatrix) {
  light.position = glm::vec3(worldMatrix[3]);
  glm::vec3 axis(worldMatrix * light.offset * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
  // A node scaled to nothing keeps the last direction it had.
  if (glm::dot(axis, axis) > 1e-20f) light.direction = glm::normalize(axis);
}

void readLightDefinition(const tinygltf::Value& definition, int index, MPointLight& light) {
  // The glTF defaults for a definition without them: a white point light at intensity 1.
  light.color = glm::vec3(1.0f);
  light.intensity = 1.0f;
  // Returning here leaves a usable light with the defaults just set, rather than failing the
  // import.
  if (!definition.IsObject()) return;
  // Object members arrive sorted by key, so "range" and "spot" come before "type". They are only
  // remembered in the loop and read once the type is known.
  const tinygltf::Value* spot = nullptr;
  const tinygltf::Value* range = nullptr;
  std::string type = "point";
  for (const auto& [key, value] : definition.Get<tinygltf::Value::Object>()) {
    if (key == "intensity" && value.IsNumber()) {
      light.intensity = static_cast<float>(value.GetNumberAsDouble());
    } else if (key == "name" && value.IsString()) {
      light.name = value.Get<std::string>();
    } else if (key == "type" && value.IsString()) {
      type = value.Get<std::string>();
    } else if (key == "spot") {
      spot = &value;
    } else if (key == "range") {
      range = &value;
    } else if (value.IsArray()) {
      // The only array of a light definition is its colour.
      for (int c = 0; c < 3; ++c) {
        // An array with fewer than three entries yields a null value for the rest, which turns
        // into 0: [1, 0.5] becomes (1, 0.5, 0).
        const tinygltf::Value& e = value.Get(c);
        light.color[c] = e.IsNumber() ? static_cast<float>(e.GetNumberAsDouble()) : 0.0f;
      }
    }
  }
  std::string what = light.name.empty() ? "light " + std::to_string(index)
                                        : "light \"" + light.name + "\"";
  // Takes the replacement by value, so passing another field of the same light is fine. It warns
  // first, then overwrites the field.
  auto fix = [&](const std::string& problem, float& field, float valid) {
    printWarning(what + " " + problem + "; " + number(valid) + " used");
    field = valid;
  };

  if (type == "spot") {
    light.type = LightType::Spot;
  } else if (type == "directional") {
    light.type = LightType::Directional;
  } else if (type != "point") {
    printWarning(what + " has the unknown type \"" + type + "\"; a point light used");
  }
  if (light.intensity < 0.0f) fix("has a negative intensity", light.intensity, 0.0f);
  // A sun has no range; the extension says to ignore one.
  if (range != nullptr && range->IsNumber() && light.type != LightType::Directional) {
    light.range = static_cast<float>(range->GetNumberAsDouble());
    if (light.range < 0.0f) fix("has a negative range", light.range, 0.0f);
  }
  // Cone angles are read and checked for spot lights alone; other types leave with those fields
  // untouched.
  if (light.type != LightType::Spot) return;
  if (spot != nullptr && spot->IsObject()) {
    for (const auto& [key, value] : spot->Get<tinygltf::Value::Object>()) {
      if (!value.IsNumber()) continue;
      float angle = static_cast<float>(value.GetNumberAsDouble());
      if (key == "innerConeAngle") light.innerConeAngle = angle;
      else if (key == "outerConeAngle") light.outerConeAngle = angle;
    }
  }
  // The outer angle is settled before the inner one is compared with it. An outer angle of 1.8
  // with an inner of 1.7 ends with both at 1.5707964. A file's exact pi / 2 rounds to this same
  // float and passes without a warning.
  const float halfPi = 1.5707964f;
  if (light.outerConeAngle > halfPi)
    fix("has an outer cone angle above pi / 2", light.outerConeAngle, halfPi);
  if (light.outerConeAngle < 0.0f) fix("has a negative outer cone angle", light.outerConeAngle, 0.0f);
  if (light.innerConeAngle < 0.0f) fix("has a negative inner cone angle", light.innerConeAngle, 0.0f);
  // Equal angles give a hard cone edge (the falloff keeps a minimum width).
  if (light.innerConeAngle > 0.0f && light.innerConeAngle >= light.outerConeAngle)
    fix("has an inner cone angle not below its outer one", light.innerConeAngle,
        light.outerConeAngle);
}

std::optional<MPointLight> importLight(const SceneNode& node, const tinygltf::Model& model,
                                       const tinygltf::Node& gltfNode) {
  std::cout << "Loading light " << gltfNode.name << std::endl;
  auto skip = [&](const std::string& why) {
    printWarning("node \"" + gltfNode.name + "\" " + why + "; no light imported");
    return std::nullopt;
  };
  MPointLight light;
  const tinygltf::Value* reference = lightReference(gltfNode);
  if (reference == nullptr) {
    const tinygltf::Node* child = firstChild(model, gltfNode);
    if (child != nullptr) {
      reference = lightReference(*child);
      // Set before it is known whether the child has a light; if it has none, the whole light is
      // dropped below.
      light.offset = rotationOf(*child);
    }
  }
  if (reference == nullptr || !reference->IsObject() || reference->Keys().empty())
    return skip("carries no light, nor does its first child");
  // The reference is {"light": i}; its first member is taken whatever its key.
  const auto& members = reference->Get<tinygltf::Value::Object>();
  std::optional<int> index = integerOf(members.begin()->second);
  if (!index) return skip("has a light reference that is not a number");

  const tinygltf::Value* list = nullptr;
  auto top = model.extensions.find("KHR_lights_punctual");
  // The emptiness test guards begin() on the member map. As with the reference, the first member
  // is taken as the light list whatever its key, and the index is then checked against its length.
  if (top != model.extensions.end() && top->second.IsObject() && !top->second.Keys().empty())
    list = &top->second.Get<tinygltf::Value::Object>().begin()->second;
  if (list == nullptr || !list->IsArray() || *index < 0 ||
      static_cast<std::size_t>(*index) >= list->ArrayLen())
    return skip("names the missing light " + std::to_string(*index));

  readLightDefinition(list->Get(*index), *index, light);
  // Needs light.offset, set above when the light came from the child, and gives the light a place
  // even if no animation ever moves it.
  placeLight(light, node.worldMatrix);
  return light;
}

// Looks at the node alone, unlike importLight, which also accepts a light on the first child.
bool carriesLight(const tinygltf::Node& gltfNode) { return lightReference(gltfNode) != nullptr; }

MCamera framingCamera(const glm::vec3& lo, const glm::vec3& hi, float aspect) {
  glm::vec3 center(0.0f);
  float radius = 1.0f;
  // An empty box, with lo above hi, keeps the unit sphere round the origin. Otherwise the sphere
  // has half the box's diagonal as radius, with a floor so that a single point still gives a
  // nonzero distance.
  if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) {
    center = (lo + hi) * 0.5f;
    radius = std::max(glm::length(hi - lo) * 0.5f, 1e-3f);
  }
  if (!(aspect > 0.0f)) aspect = 1.0f;
  MCamera camera;
  camera.yfov = kDefaultYfov;
  camera.aspect = aspect;
  // The narrower of the two half-angles has to hold the bounding sphere.
  float halfAngle = std::min(camera.yfov * 0.5f, std::atan(std::tan(camera.yfov * 0.5f) * aspect));
  // A sphere fits a cone of half-angle a from radius / sin(a) away; the factor adds a tenth as
  // margin. Radius 1 at aspect 1 uses 0.4 and gives about 2.82; at aspect 0.5 the horizontal
  // half-angle of about 0.208 takes over and gives about 5.32.
  float distance = radius / std::sin(halfAngle) * 1.1f;
  glm::vec3 eye = center + glm::normalize(glm::vec3(0.0f, 0.3f, 1.0f)) * distance;
  // The distance is at least 1.1 radii, so this stays positive and in front of the sphere. At
  // radius 0.001 and aspect 1 it drops to about 0.0009, where the default of 0.1 would cut the
  // object away. The far plane grows the same way for large scenes.
  camera.near = std::min(kDefaultNear, 0.5f * (distance - radius));
  camera.far = std::max(kSceneFar, 2.0f * (distance + radius));
  camera.projection = cameraPerspective(camera.yfov, aspect, camera.near, camera.far);
  camera.updateFromView(glm::lookAt(eye, center, glm::vec3(0.0f, 1.0f, 0.0f)));
  return camera;
}
