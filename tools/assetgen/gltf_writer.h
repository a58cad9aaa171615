#pragma once

#include "geometry.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

// Texture indices into GltfDocument::images; -1 means the role is empty. Factors left at their
// glTF defaults are not written.
struct GltfMaterial {
    std::string name;
    int color = -1;
    int metalRough = -1;
    int occlusion = -1;
    int normal = -1;
    int emissive = -1;
    glm::vec4 baseColorFactor{1.0f};
    float metallicFactor = 1.0f;
    float roughnessFactor = 1.0f;
    glm::vec3 emissiveFactor{0.0f};
    float emissiveStrength = 1.0f;  // above 1 written as KHR_materials_emissive_strength
    std::string alphaMode = "OPAQUE";  // OPAQUE, MASK or BLEND
    float alphaCutoff = 0.5f;          // MASK only
    bool doubleSided = false;
    // Further material extensions, each its name and its JSON object as written
    // (for example {"KHR_materials_clearcoat", "{\"clearcoatFactor\": 1}"}).
    std::vector<std::pair<std::string, std::string>> extensions;
};

// Displacements of one morph target, one per vertex of the primitive; normals may be left empty.
struct GltfMorphTarget {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
};

struct GltfPrimitive {
    MeshPart part;
    int material = -1;
    // Skinned primitives: four joints (indices into the skin's joint list) and weights per vertex.
    std::vector<glm::u8vec4> joints;
    std::vector<glm::vec4> weights;
    std::vector<GltfMorphTarget> targets;
};

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;
    std::vector<float> weights;  // default morph weights, one per target
};

struct GltfSkin {
    std::string name;
    std::vector<int> joints;
    std::vector<glm::mat4> inverseBindMatrices;
};

struct GltfNode {
    std::string name;
    std::optional<glm::vec3> translation;
    std::optional<glm::quat> rotation;
    std::optional<glm::vec3> scale;
    int mesh = -1;
    int camera = -1;
    int light = -1;  // index into the KHR_lights_punctual list
    int skin = -1;
    bool refractive = false;
    std::vector<int> children;
};

struct GltfLight {
    std::string name;
    glm::vec3 color;
    float intensity;  // candela
    // Spot lights: inner and outer cone angles in radians from the light's -Z axis. A light
    // without a cone is a point light.
    std::optional<glm::vec2> cone;
};

struct GltfCamera {
    std::string name;
    float yfov;
    float znear;
    float zfar;
    float aspectRatio;
};

// One LINEAR channel; values hold 3 floats per key for translation and scale, 4 (x, y, z, w)
// for rotation, one per morph target for "weights".
struct GltfChannel {
    int node = -1;
    std::string path;
    std::vector<float> times;
    std::vector<float> values;
};

struct GltfAnimation {
    std::string name;
    std::vector<GltfChannel> channels;
};

struct GltfDocument {
    std::vector<std::string> images;  // URIs; texture i uses image i
    std::vector<int> clampedImages;   // textures sampled clamped to their edges, not repeated
    std::vector<GltfMaterial> materials;
    std::vector<GltfMesh> meshes;
    std::vector<GltfNode> nodes;
    std::vector<int> roots;
    std::vector<GltfLight> lights;
    std::vector<GltfCamera> cameras;
    std::vector<GltfAnimation> animations;
    std::vector<GltfSkin> skins;
};

// Serialises the document as glTF 2.0 text with one external buffer named `binUri`; the
// buffer bytes are returned in `binary`.
std::string writeGltf(const GltfDocument& doc, const std::string& binUri, std::vector<uint8_t>& binary);

// Shortest decimal text that reads back as the same float.
std::string formatFloat(float value);

} // namespace assetgen
