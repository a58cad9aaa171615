#pragma once

#include <map>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

struct AnimationClip;
struct ClipChannel;
struct NodePose;
struct Scene;
struct SceneNode;
namespace tinygltf {
class Model;
struct Animation;
}

// Imports the glTF animations that scene.choice picks into `scene.animationClips`, keyed by their
// index in the file: by default one per node that an animation's first channel targets (the file's
// first for that node), else the one chosen or all. Sets scene.playedClips. The last step of the
// scene build.
void loadAnimations(Scene& scene, const tinygltf::Model& model);
// Sets SceneNode::moves over the scene's nodes from its clips and skins.
void markMovingNodes(Scene& scene);
// One glTF animation as a clip: its channels with key times and values, no poses yet. Channels whose
// data cannot be read (indices or byte ranges outside the file's arrays) are dropped with a warning.
AnimationClip makeAnimationClip(const tinygltf::Model& model, const tinygltf::Animation& animation);

// Samples every clip at `time` (seconds of demo time; a channel whose keys start later holds its
// first key, one that has ended keeps its last pose), pushes the poses through the node tree
// into model matrices, light positions and the scene camera, then updates the skins and morphs
// (updateDeformations).
void updateAnimations(Scene& scene, float time);
// Writes the channel's value at `time` into the pose of its target node in `clip`.
void sampleChannel(AnimationClip& clip, const ClipChannel& channel, float time);
// Applies every clip's pose for this node (each channel moves the node it targets), recomposes
// the world matrices of the posed nodes and everything below them, and walks the children.
void animateNode(SceneNode& node, const std::map<int, AnimationClip>& clips,
                 const glm::mat4& parentWorld);
// Takes the parts the pose carries (transform and morph weights), recomposes the world matrix and
// refreshes the subtree.
void applyPose(SceneNode& node, const NodePose& pose, const glm::mat4& parentWorld);
// Recomposes parent x translation x rotation x scale and pushes it to the mesh, light or camera,
// for this node and its whole subtree.
void refreshNodeTransform(SceneNode& node, const glm::mat4& parentWorld);

// Shortest-path spherical interpolation; keys closer than the dot limit 0.99999988 are mixed
// linearly without normalising.
glm::quat slerpShortest(const glm::quat& a, const glm::quat& b, float factor);
