#include "scene/animation.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "scene/camera_light_import.h"
#include "scene/deform.h"
#include "scene/scene.h"
#include "scene/skin.h"

namespace {

void warn(const tinygltf::Animation& animation, std::size_t channel, const std::string& what) {
  std::cout << "WARNING: animation \"" << animation.name << "\" channel " << channel << ": " << what
            << std::endl;
}

// One component at `p` as a float; integer types are the normalised ones glTF allows for
// animation outputs.
float readComponent(const unsigned char* p, int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      return std::max(static_cast<float>(static_cast<std::int8_t>(*p)) / 127.0f, -1.0f);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return static_cast<float>(*p) / 255.0f;
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return std::max(static_cast<float>(v) / 32767.0f, -1.0f);
    }
    default: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<float>(v) / 65535.0f;
    }
  }
}

// Reads every element of accessor `index` as `components` floats. Returns an error text (empty on
// success) when the accessor, its buffer view or its buffer is missing, or when its bytes reach
// past the view or the buffer: a malformed file must not make us read outside its data.
std::string readFloats(const tinygltf::Model& model, int index, int components,
                       std::vector<float>& out) {
  out.clear();
  if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) {
    return "accessor " + std::to_string(index) + " does not exist";
  }
  const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(index)];
  if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type)) != components) {
    return "accessor " + std::to_string(index) + " has the wrong element type";
  }
  std::size_t componentSize = 0;
  switch (accessor.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: componentSize = 4; break;
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: componentSize = 1; break;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: componentSize = 2; break;
    default: return "accessor " + std::to_string(index) + " has an unreadable component type";
  }
  if (accessor.count == 0) return "";
  if (accessor.bufferView < 0 ||
      static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size()) {
    return "accessor " + std::to_string(index) + " has no buffer view";
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
  if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
    return "buffer view " + std::to_string(accessor.bufferView) + " has no buffer";
  }
  const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
  std::size_t elementSize = componentSize * static_cast<std::size_t>(components);
  std::size_t stride = view.byteStride != 0 ? view.byteStride : elementSize;
  // Compare before adding and divide instead of multiplying, so that no huge offset, length or
  // count from the file can wrap around.
  bool viewFits = view.byteLength <= data.size() && view.byteOffset <= data.size() - view.byteLength &&
                  accessor.byteOffset <= view.byteLength;
  std::size_t viewEnd = viewFits ? view.byteOffset + view.byteLength : 0;
  std::size_t start = viewFits ? view.byteOffset + accessor.byteOffset : 0;
  bool fits = viewFits && stride >= elementSize && elementSize <= viewEnd - start &&
              accessor.count - 1 <= (viewEnd - start - elementSize) / stride;
  if (!fits) return "accessor " + std::to_string(index) + " reaches outside its buffer";
  out.resize(accessor.count * static_cast<std::size_t>(components));
  for (std::size_t e = 0; e < accessor.count; ++e) {
    const unsigned char* element = data.data() + start + e * stride;
    for (int c = 0; c < components; ++c) {
      out[e * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] =
          readComponent(element + static_cast<std::size_t>(c) * componentSize, accessor.componentType);
    }
  }
  return "";
}

std::vector<glm::vec3> toVec3(const std::vector<float>& f) {
  std::vector<glm::vec3> v(f.size() / 3);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = glm::vec3(f[3 * i], f[3 * i + 1], f[3 * i + 2]);
  return v;
}

std::vector<glm::quat> toQuat(const std::vector<float>& f) {
  std::vector<glm::quat> q(f.size() / 4);
  // glTF stores x, y, z, w; glm::quat's constructor takes w first.
  for (std::size_t i = 0; i < q.size(); ++i) {
    q[i] = glm::quat(f[4 * i + 3], f[4 * i], f[4 * i + 1], f[4 * i + 2]);
  }
  return q;
}

// The keys that bracket `time`: i0 <= i1 and the factor between them. At or past the last key (and,
// for a file whose min disagrees with its data, before the first) both are the same key, so the
// factor never divides by a zero key interval.
struct KeySpan {
  std::size_t i0 = 0;
  std::size_t i1 = 0;
  float factor = 0.0f;
  float interval = 0.0f;
};

KeySpan findKeys(const std::vector<float>& times, std::size_t keyCount, float time) {
  KeySpan span;
  std::size_t c = 0;
  while (c < keyCount && !(times[c] > time)) ++c;
  if (c == 0 || c >= keyCount) {
    span.i0 = span.i1 = c == 0 ? 0 : keyCount - 1;
    return span;
  }
  span.i0 = c - 1;
  span.i1 = c;
  span.interval = times[span.i1] - times[span.i0];
  if (span.interval > 0.0f) span.factor = (time - times[span.i0]) / span.interval;
  return span;
}

// Hermite spline over glTF's cubic-spline triplets (in-tangent, value, out-tangent per key), the
// tangents scaled by the key interval.
template <typename T>
T cubicSpline(const std::vector<T>& values, const KeySpan& k) {
  const T& v0 = values[3 * k.i0 + 1];
  if (k.i0 == k.i1) return v0;
  const T& b0 = values[3 * k.i0 + 2];
  const T& a1 = values[3 * k.i1];
  const T& v1 = values[3 * k.i1 + 1];
  float s = k.factor, s2 = s * s, s3 = s2 * s, td = k.interval;
  return (2.0f * s3 - 3.0f * s2 + 1.0f) * v0 + td * (s3 - 2.0f * s2 + s) * b0 +
         (-2.0f * s3 + 3.0f * s2) * v1 + td * (s3 - s2) * a1;
}

template <typename T>
T linearMix(const std::vector<T>& values, const KeySpan& k) {
  return (values[k.i1] - values[k.i0]) * k.factor + values[k.i0];
}

// The number of morph targets of the mesh that glTF node `node` shows (its first primitive's
// count), or nothing when the node has no mesh.
std::optional<std::size_t> targetCountOf(const tinygltf::Model& model, int node) {
  if (node < 0 || static_cast<std::size_t>(node) >= model.nodes.size()) return std::nullopt;
  int mesh = model.nodes[static_cast<std::size_t>(node)].mesh;
  if (mesh < 0 || static_cast<std::size_t>(mesh) >= model.meshes.size()) return std::nullopt;
  const tinygltf::Mesh& m = model.meshes[static_cast<std::size_t>(mesh)];
  return m.primitives.empty() ? 0 : m.primitives[0].targets.size();
}

// Morph weights at `time`: `count` values per key (three groups of them per key for a cubic
// spline: in-tangents, values, out-tangents).
void sampleWeights(const ClipChannel& channel, const KeySpan& k, std::vector<float>& out) {
  const std::vector<float>& w = *channel.weights;
  std::size_t n = channel.weightCount;
  out.resize(n);
  if (channel.interpolation == Interpolation::CUBICSPLINE) {
    const float* v0 = &w[(3 * k.i0 + 1) * n];
    if (k.i0 == k.i1) {
      std::copy_n(v0, n, out.begin());
      return;
    }
    const float* b0 = &w[(3 * k.i0 + 2) * n];
    const float* a1 = &w[(3 * k.i1) * n];
    const float* v1 = &w[(3 * k.i1 + 1) * n];
    float s = k.factor, s2 = s * s, s3 = s2 * s, td = k.interval;
    for (std::size_t i = 0; i < n; ++i)
      out[i] = (2.0f * s3 - 3.0f * s2 + 1.0f) * v0[i] + td * (s3 - 2.0f * s2 + s) * b0[i] +
               (-2.0f * s3 + 3.0f * s2) * v1[i] + td * (s3 - s2) * a1[i];
    return;
  }
  const float* a = &w[k.i0 * n];
  const float* b = &w[k.i1 * n];
  for (std::size_t i = 0; i < n; ++i) out[i] = (b[i] - a[i]) * k.factor + a[i];
}

void pushWorldMatrix(SceneNode& node) {
  if (node.mesh) {
    node.modelMatrix = node.worldMatrix;
  } else if (node.light) {
    placeLight(*node.light, node.worldMatrix);
  } else if (node.camera) {
    node.camera->updateFromView(glm::inverse(node.worldMatrix * node.camera->offset));
  }
}

}  // namespace

glm::quat slerpShortest(const glm::quat& a, const glm::quat& bIn, float factor) {
  glm::vec4 va(a.x, a.y, a.z, a.w), vb(bIn.x, bIn.y, bIn.z, bIn.w);
  float d = glm::dot(va, vb);
  if (d < 0.0f) {
    vb = -vb;
    d = -d;
  }
  glm::vec4 r;
  if (d > 0.99999988f) {
    r = va + factor * (vb - va);
  } else {
    float theta = std::acos(d);
    r = (std::sin((1.0f - factor) * theta) * va + std::sin(factor * theta) * vb) / std::sin(theta);
  }
  return glm::quat(r.w, r.x, r.y, r.z);
}

AnimationClip makeAnimationClip(const tinygltf::Model& model, const tinygltf::Animation& animation) {
  AnimationClip clip;
  for (std::size_t ci = 0; ci < animation.channels.size(); ++ci) {
    const tinygltf::AnimationChannel& source = animation.channels[ci];
    if (source.sampler < 0 || static_cast<std::size_t>(source.sampler) >= animation.samplers.size()) {
      warn(animation, ci, "sampler " + std::to_string(source.sampler) + " does not exist");
      continue;
    }
    const tinygltf::AnimationSampler& sampler =
        animation.samplers[static_cast<std::size_t>(source.sampler)];
    ClipChannel channel;
    std::vector<float> floats;
    std::string error = readFloats(model, sampler.input, 1, floats);
    if (!error.empty() || floats.empty()) {
      warn(animation, ci, error.empty() ? "no key times" : error);
      continue;
    }
    channel.times = floats;

    if (sampler.interpolation == "LINEAR") {
      channel.interpolation = Interpolation::LINEAR;
    } else if (sampler.interpolation == "STEP") {
      channel.interpolation = Interpolation::STEP;
    } else if (sampler.interpolation == "CUBICSPLINE") {
      channel.interpolation = Interpolation::CUBICSPLINE;
    } else {
      warn(animation, ci, "unknown interpolation \"" + sampler.interpolation + "\", using LINEAR");
      channel.interpolation = Interpolation::LINEAR;
    }

    // The range comes from the accessor's min and max; a file without them gets the keys' range.
    const tinygltf::Accessor& input = model.accessors[static_cast<std::size_t>(sampler.input)];
    auto [lo, hi] = std::minmax_element(channel.times.begin(), channel.times.end());
    channel.startTime = input.minValues.empty() ? *lo : static_cast<float>(input.minValues[0]);
    channel.endTime = input.maxValues.empty() ? *hi : static_cast<float>(input.maxValues[0]);
    channel.targetNode = source.target_node;

    const std::string& path = source.target_path;
    int components = path == "rotation" ? 4 : 3;
    if (path == "translation" || path == "rotation" || path == "scale") {
      error = readFloats(model, sampler.output, components, floats);
      if (!error.empty()) {
        warn(animation, ci, error);
        continue;
      }
      if (path == "translation") channel.translations = toVec3(floats);
      if (path == "rotation") channel.rotations = toQuat(floats);
      if (path == "scale") channel.scales = toVec3(floats);
    } else if (path == "weights") {
      std::optional<std::size_t> targets = targetCountOf(model, source.target_node);
      std::string name = "weights of node " + std::to_string(source.target_node);
      if (!targets || *targets == 0) {
        warn(animation, ci, name + ": the node has no mesh with morph targets");
        continue;
      }
      error = readFloats(model, sampler.output, 1, floats);
      std::size_t perKey =
          *targets * (channel.interpolation == Interpolation::CUBICSPLINE ? 3 : 1);
      if (error.empty() && floats.size() != channel.times.size() * perKey)
        error = name + ": " + std::to_string(floats.size()) + " values for " +
                std::to_string(channel.times.size()) + " keys of " + std::to_string(perKey);
      if (!error.empty()) {
        warn(animation, ci, error);
        continue;
      }
      channel.weights = std::move(floats);
      channel.weightCount = *targets;
    }
    clip.channels.push_back(std::move(channel));
  }
  clip.name = animation.name;
  return clip;
}

void loadAnimations(Scene& scene, const tinygltf::Model& model) {
  const SceneChoice& choice = scene.choice;
  std::set<int> animatedNodes;
  for (std::size_t a = 0; a < model.animations.size(); ++a) {
    const tinygltf::Animation& animation = model.animations[a];
    int index = static_cast<int>(a);
    if (choice.clips == ClipChoice::One && index != choice.clip) continue;
    if (animation.channels.empty()) {
      std::cout << "WARNING: animation \"" << animation.name << "\" has no channels" << std::endl;
      continue;
    }
    // By default the first animation of a node wins: files that hold one clip per object play
    // all of them, and a character's further clips wait to be chosen.
    int node = animation.channels[0].target_node;
    if (choice.clips == ClipChoice::Default && !animatedNodes.insert(node).second) continue;
    scene.animationClips.emplace(index, makeAnimationClip(model, animation));
  }
  scene.playedClips.clear();
  if (choice.clips == ClipChoice::One) {
    bool known = choice.clip >= 0 && static_cast<std::size_t>(choice.clip) < model.animations.size();
    std::string name = known ? model.animations[static_cast<std::size_t>(choice.clip)].name : "";
    scene.playedClips = "clip: " + (name.empty() ? std::to_string(choice.clip) : name);
  } else if (choice.clips == ClipChoice::All) {
    // Their names, as many as fit on the HUD's line.
    std::string names;
    for (const auto& [index, clip] : scene.animationClips)
      names += (names.empty() ? "" : ", ") + (clip.name.empty() ? std::to_string(index) : clip.name);
    if (names.size() > 48) names = names.substr(0, 45) + "...";
    scene.playedClips = "clips: " + (names.empty() ? std::string("none") : names);
  }
  markMovingNodes(scene);
}

namespace {

// Marks the nodes that a transform channel moves, with their subtrees; `moving` records them by
// glTF index (for the skins' joints).
void markMoved(SceneNode& node, const std::set<int>& moved, bool parentMoves,
               std::vector<bool>& moving) {
  node.moves = parentMoves || moved.count(node.gltfIndex) != 0;
  if (node.gltfIndex >= 0) {
    std::size_t i = static_cast<std::size_t>(node.gltfIndex);
    if (i >= moving.size()) moving.resize(i + 1, false);
    moving[i] = node.moves;
  }
  for (SceneNode& child : node.children) markMoved(child, moved, node.moves, moving);
}

// Meshes whose weights are animated, and skinned meshes with a moving joint.
void markDeformed(SceneNode& node, const std::set<int>& morphed, const std::vector<bool>& moving,
                  const std::vector<Skin>& skins) {
  if (morphed.count(node.gltfIndex) != 0) node.moves = true;
  const MeshDeform* d = node.mesh && node.mesh->deform ? node.mesh->deform.get() : nullptr;
  if (d != nullptr && d->skin >= 0 && static_cast<std::size_t>(d->skin) < skins.size()) {
    for (int joint : skins[static_cast<std::size_t>(d->skin)].joints) {
      if (joint >= 0 && static_cast<std::size_t>(joint) < moving.size() &&
          moving[static_cast<std::size_t>(joint)])
        node.moves = true;
    }
  }
  for (SceneNode& child : node.children) markDeformed(child, morphed, moving, skins);
}

}  // namespace

void markMovingNodes(Scene& scene) {
  std::set<int> moved, morphed;
  for (const auto& [key, clip] : scene.animationClips) {
    for (const ClipChannel& channel : clip.channels) {
      (channel.weights ? morphed : moved).insert(channel.targetNode);
    }
  }
  std::vector<bool> moving;
  for (SceneNode& root : scene.nodes) markMoved(root, moved, false, moving);
  for (SceneNode& root : scene.nodes) markDeformed(root, morphed, moving, scene.skins);
}

void sampleChannel(AnimationClip& clip, const ClipChannel& channel, float time) {
  NodePose& pose = clip.poses[channel.targetNode];
  std::size_t perKey = channel.interpolation == Interpolation::CUBICSPLINE ? 3 : 1;
  std::size_t valueCount = channel.translations ? channel.translations->size()
                           : channel.rotations  ? channel.rotations->size()
                           : channel.scales     ? channel.scales->size()
                           : channel.weights && channel.weightCount > 0
                               ? channel.weights->size() / channel.weightCount
                               : 0;
  // A file may give fewer values than key times: only keys with a value take part.
  std::size_t keyCount = std::min(channel.times.size(), valueCount / perKey);
  if (keyCount == 0) return;
  KeySpan k = findKeys(channel.times, keyCount, time);
  if (channel.interpolation == Interpolation::STEP) k.i1 = k.i0;

  auto vec3At = [&](const std::vector<glm::vec3>& v) {
    return channel.interpolation == Interpolation::CUBICSPLINE ? cubicSpline(v, k) : linearMix(v, k);
  };
  if (channel.translations) {
    pose.translation = glm::translate(glm::mat4(1.0f), vec3At(*channel.translations));
  } else if (channel.scales) {
    pose.scale = glm::scale(glm::mat4(1.0f), vec3At(*channel.scales));
  } else if (channel.rotations) {
    const std::vector<glm::quat>& q = *channel.rotations;
    glm::quat r;
    if (channel.interpolation == Interpolation::CUBICSPLINE) {
      r = glm::normalize(cubicSpline(q, k));
    } else {
      r = slerpShortest(q[k.i0], q[k.i1], k.factor);
    }
    pose.rotation = glm::mat4_cast(r);
  } else if (channel.weights) {
    if (!pose.weights) pose.weights.emplace();
    sampleWeights(channel, k, *pose.weights);
  }
}

void refreshNodeTransform(SceneNode& node, const glm::mat4& parentWorld) {
  node.worldMatrix = parentWorld * node.translationMatrix * node.rotationMatrix * node.scaleMatrix;
  pushWorldMatrix(node);
  for (SceneNode& child : node.children) refreshNodeTransform(child, node.worldMatrix);
}

namespace {

// Takes the parts the pose carries into the node's local matrices and morph weights.
void takePose(SceneNode& node, const NodePose& pose) {
  if (pose.translation) node.translationMatrix = *pose.translation;
  if (pose.rotation) node.rotationMatrix = *pose.rotation;
  if (pose.scale) node.scaleMatrix = *pose.scale;
  if (pose.weights && node.mesh && node.mesh->deform && node.mesh->deform->morphUsable) {
    std::vector<float>& weights = node.mesh->deform->weights;
    std::copy_n(pose.weights->begin(), std::min(weights.size(), pose.weights->size()),
                weights.begin());
  }
}

// One walk down the tree: a node is recomposed when it or an ancestor was posed, once, so a rig
// of many animated joints costs one matrix product per node.
void animateSubtree(SceneNode& node, const std::map<int, AnimationClip>& clips,
                    const glm::mat4& parentWorld, bool ancestorMoved) {
  bool posed = false;
  for (const auto& entry : clips) {
    auto pose = entry.second.poses.find(node.gltfIndex);
    if (pose == entry.second.poses.end()) continue;
    takePose(node, pose->second);
    posed = true;
  }
  bool moved = posed || ancestorMoved;
  if (moved) {
    node.worldMatrix = parentWorld * node.translationMatrix * node.rotationMatrix * node.scaleMatrix;
    pushWorldMatrix(node);
  }
  for (SceneNode& child : node.children) animateSubtree(child, clips, node.worldMatrix, moved);
}

}  // namespace

void applyPose(SceneNode& node, const NodePose& pose, const glm::mat4& parentWorld) {
  takePose(node, pose);
  refreshNodeTransform(node, parentWorld);
}

void animateNode(SceneNode& node, const std::map<int, AnimationClip>& clips,
                 const glm::mat4& parentWorld) {
  animateSubtree(node, clips, parentWorld, false);
}

void updateAnimations(Scene& scene, float time) {
  // Before its first key a channel holds that key's value (findKeys gives the first key there),
  // as glTF viewers and 3-D packages play it; past its last key the pose keeps what it last took.
  for (auto& [key, clip] : scene.animationClips) {
    for (const ClipChannel& channel : clip.channels) {
      if (time <= channel.endTime) sampleChannel(clip, channel, time);
    }
  }
  for (SceneNode& root : scene.nodes) animateNode(root, scene.animationClips, glm::mat4(1.0f));
  updateDeformations(scene);
}
