#pragma once
// The GPU side of skins and morph targets: joint matrices in texture buffers, joints and weights
// as vertex attributes, morphed vertices uploaded again when their weights change.
//
// Skinning vertex buffer, one SkinVertex (48 bytes) per vertex:
//   location 12  JOINTS_0   4 x uint16  (integer attribute)
//   location 13  JOINTS_1   4 x uint16
//   location 14  WEIGHTS_0  4 x float
//   location 15  WEIGHTS_1  4 x float
// Joint matrices: texture unit 33, a samplerBuffer "jointMatrices" of RGBA32F texels, four per
// joint (the matrix's columns), so a skin has as many joints as the buffer holds texels / 4.

#include <vector>

struct Mesh;
struct Scene;
struct SceneNode;
struct Skin;

constexpr int kJointMatrixUnit = 33;

// Once, after the meshes are uploaded: a joint-matrix buffer for every usable skin, and the
// skinning attributes in the vertex array of every skinned mesh in the subtrees.
void uploadSkins(std::vector<Skin>& skins);
void uploadSkinAttributes(SceneNode& node, const std::vector<Skin>& skins);

// Every frame after the animation update: the joint matrices of every usable skin, and the
// vertex lists that a morph blend changed.
void uploadDeformations(Scene& scene);
void uploadDeformations(std::vector<SceneNode>& roots, const std::vector<Skin>& skins);

// Binds the joint matrices of a skinned mesh for the current `program` (nothing for others).
void bindJointMatrices(unsigned int program, const Mesh& mesh);
