#include "deforming.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDemoLength = 240.0f;
constexpr float kDeckTop = 13.4f;
constexpr float kWaterLevel = 13.0f;

// The pennant: hoisted at the top of a 4.2 m pole near the pool's south-west corner, 1.8 m long
// and 0.9 m high, flying towards +x. Its joints sit every 0.45 m along it.
const glm::vec3 kPoleFoot{-9.6f, kDeckTop, 6.6f};
constexpr float kPoleHeight = 4.2f;
constexpr float kFlagLength = 1.8f;
constexpr float kFlagHeight = 0.9f;
constexpr int kFlagJoints = 4;
constexpr float kJointSpacing = kFlagLength / kFlagJoints;
constexpr int kFlagColumns = 16;
constexpr int kFlagRows = 6;

// The lily floats near the pool's north-west corner.
const glm::vec3 kLilyCentre{-6.4f, kWaterLevel + 0.02f, -3.3f};
constexpr int kPetals = 8;

int addMaterial(GltfDocument& doc, GltfMaterial m) {
    doc.materials.push_back(std::move(m));
    return static_cast<int>(doc.materials.size() - 1);
}

int materialNamed(const GltfDocument& doc, const std::string& name, std::vector<std::string>& problems) {
    for (size_t i = 0; i < doc.materials.size(); ++i)
        if (doc.materials[i].name == name) return static_cast<int>(i);
    problems.push_back("unknown material " + name);
    return 0;
}

int addMesh(GltfDocument& doc, const std::string& name, std::vector<GltfPrimitive> primitives,
            std::vector<std::string>& problems) {
    for (const GltfPrimitive& p : primitives) {
        std::string fault = checkPart(p.part);
        if (!fault.empty()) problems.push_back("mesh " + name + ": " + fault);
    }
    doc.meshes.push_back({name, std::move(primitives), {}});
    return static_cast<int>(doc.meshes.size() - 1);
}

int addNode(GltfDocument& doc, GltfNode n) {
    doc.nodes.push_back(std::move(n));
    return static_cast<int>(doc.nodes.size() - 1);
}

// How far joint k (k = 1 .. 3) of the pennant is turned about the vertical at time t: a wave
// running from the hoist to the fly, growing towards the free end, with a slower gust on top.
float flagAngle(int k, float t) {
    float gust = 0.6f + 0.4f * std::sin(kTwoPi * t / 23.0f);
    float travelling = std::sin(kTwoPi * t / 1.6f - 1.1f * static_cast<float>(k));
    return (0.12f + 0.07f * static_cast<float>(k)) * gust * travelling;
}

// The pennant in its bind pose (flat in the plane z = pole's z, facing +z) with its joints and
// weights: each vertex follows the two joints on either side of it, by its distance along.
GltfPrimitive flagCloth(int material) {
    GltfPrimitive p;
    p.material = material;
    glm::vec3 hoist = kPoleFoot + glm::vec3(0.06f, kPoleHeight - 0.1f, 0.0f);
    for (int r = 0; r <= kFlagRows; ++r) {
        for (int c = 0; c <= kFlagColumns; ++c) {
            float u = static_cast<float>(c) / kFlagColumns, v = static_cast<float>(r) / kFlagRows;
            float along = u * kFlagLength;
            // A swallow-tailed pennant: it narrows towards the fly.
            float half = 0.5f * kFlagHeight * (1.0f - 0.45f * u);
            float y = -0.5f * kFlagHeight + (v - 0.5f) * 2.0f * half;
            p.part.vertices.push_back({hoist + glm::vec3(along, y, 0.0f), {0.0f, 0.0f, 1.0f}, {u, v}});
            float s = std::min(along / kJointSpacing, static_cast<float>(kFlagJoints - 1));
            int k = std::min(static_cast<int>(s), kFlagJoints - 2);
            float f = s - static_cast<float>(k);
            // A slot without weight names joint 0, as glTF asks.
            glm::vec4 w(1.0f - f, f, 0.0f, 0.0f);
            p.joints.push_back(glm::u8vec4(w.x > 0.0f ? k : 0, w.y > 0.0f ? k + 1 : 0, 0, 0));
            p.weights.push_back(w);
        }
    }
    for (int r = 0; r < kFlagRows; ++r) {
        for (int c = 0; c < kFlagColumns; ++c) {
            uint32_t a = static_cast<uint32_t>(r * (kFlagColumns + 1) + c), b = a + 1;
            uint32_t d = a + kFlagColumns + 1, e = d + 1;
            p.part.indices.insert(p.part.indices.end(), {a, b, e, a, e, d});
        }
    }
    return p;
}

void addFlag(GltfDocument& doc, std::vector<int>& roots, std::vector<std::string>& problems) {
    GltfMaterial cloth;
    cloth.name = "pennant_cloth";
    cloth.baseColorFactor = {0.62f, 0.06f, 0.05f, 1.0f};
    cloth.metallicFactor = 0.0f;
    cloth.roughnessFactor = 0.85f;
    cloth.doubleSided = true;
    int clothMaterial = addMaterial(doc, cloth);

    MeshPart pole;
    addTube(pole, {0.0f, 0.0f, 0.0f}, {0.0f, kPoleHeight, 0.0f}, 0.045f, 16, 1.0f);
    addSphere(pole, {0.0f, kPoleHeight + 0.05f, 0.0f}, 0.07f, 8, 16, 1.0f, 1.0f);
    GltfPrimitive polePrimitive;
    polePrimitive.part = std::move(pole);
    polePrimitive.material = materialNamed(doc, "wrought_iron", problems);
    GltfNode poleNode;
    poleNode.name = "PennantPole";
    poleNode.mesh = addMesh(doc, "PennantPole", {std::move(polePrimitive)}, problems);
    poleNode.translation = kPoleFoot;
    int poleIndex = addNode(doc, poleNode);
    roots.push_back(poleIndex);

    // The joint chain hangs from the pole: the first joint at the hoist, each next one 0.45 m on.
    GltfSkin skin;
    skin.name = "PennantRig";
    int parent = poleIndex;
    glm::vec3 world = kPoleFoot;
    std::vector<int> joints;
    for (int k = 0; k < kFlagJoints; ++k) {
        GltfNode joint;
        joint.name = "PennantJoint." + std::to_string(k);
        glm::vec3 local = k == 0 ? glm::vec3(0.06f, kPoleHeight - 0.1f, 0.0f) : glm::vec3(kJointSpacing, 0.0f, 0.0f);
        joint.translation = local;
        world += local;
        int index = addNode(doc, joint);
        doc.nodes[static_cast<size_t>(parent)].children.push_back(index);
        skin.joints.push_back(index);
        skin.inverseBindMatrices.push_back(glm::translate(glm::mat4(1.0f), -world));
        joints.push_back(index);
        parent = index;
    }
    doc.skins.push_back(skin);

    // The skinned mesh's own node stays at the origin: glTF ignores its transform.
    GltfNode flag;
    flag.name = "Pennant";
    flag.mesh = addMesh(doc, "Pennant", {flagCloth(clothMaterial)}, problems);
    flag.skin = static_cast<int>(doc.skins.size() - 1);
    roots.push_back(addNode(doc, flag));

    GltfAnimation wave;
    wave.name = "PennantWave";
    const float step = 0.2f;
    for (int k = 1; k < kFlagJoints; ++k) {
        GltfChannel ch;
        ch.node = joints[static_cast<size_t>(k)];
        ch.path = "rotation";
        for (int i = 0; i * step <= kDemoLength + 1e-3f; ++i) {
            float t = static_cast<float>(i) * step;
            glm::quat q = glm::angleAxis(flagAngle(k, t), glm::vec3(0.0f, 1.0f, 0.0f));
            ch.times.push_back(t);
            ch.values.insert(ch.values.end(), {q.x, q.y, q.z, q.w});
        }
        wave.channels.push_back(std::move(ch));
    }
    doc.animations.push_back(std::move(wave));
}

// One petal as a small curved blade from the flower's centre: its base at radius `base`, its
// length `length`, raised `tilt` radians from lying flat, turned `azimuth` about the vertical.
// Positions and normals relative to the lily's centre.
void petal(MeshPart& part, float azimuth, float tilt, float base, float length, float width) {
    const int along = 4, across = 2;
    uint32_t first = static_cast<uint32_t>(part.vertices.size());
    glm::mat4 turn = glm::rotate(glm::mat4(1.0f), azimuth, glm::vec3(0.0f, 1.0f, 0.0f));
    for (int i = 0; i <= along; ++i) {
        float s = static_cast<float>(i) / along;
        // The blade cups slightly: the tip rises a little more than the base.
        float angle = tilt + 0.25f * s;
        glm::vec3 dir(std::cos(angle), std::sin(angle), 0.0f);
        glm::vec3 normal(-std::sin(angle), std::cos(angle), 0.0f);
        float w = width * std::sin(kPi * (0.15f + 0.75f * s)) * (1.0f - 0.6f * s * s);
        for (int j = 0; j <= across; ++j) {
            float z = (static_cast<float>(j) / across - 0.5f) * w;
            glm::vec3 p = glm::vec3(base, 0.0f, 0.0f) + dir * (length * s) + glm::vec3(0.0f, 0.0f, z);
            part.vertices.push_back({glm::vec3(turn * glm::vec4(p, 1.0f)),
                                     glm::normalize(glm::vec3(turn * glm::vec4(normal, 0.0f))),
                                     {static_cast<float>(j) / across, s}});
        }
    }
    for (int i = 0; i < along; ++i) {
        for (int j = 0; j < across; ++j) {
            uint32_t a = first + static_cast<uint32_t>(i * (across + 1) + j), b = a + 1;
            uint32_t c = a + across + 1, d = c + 1;
            part.indices.insert(part.indices.end(), {a, d, c, a, b, d});
        }
    }
}

// The flower at openness 0 (closed bud) or 1 (open): two rings of petals.
MeshPart lilyFlower(float openness) {
    MeshPart part;
    for (int ring = 0; ring < 2; ++ring) {
        float closedTilt = ring == 0 ? 1.25f : 1.4f;
        float openTilt = ring == 0 ? 0.12f : 0.55f;
        float tilt = closedTilt + (openTilt - closedTilt) * openness;
        for (int k = 0; k < kPetals; ++k) {
            float azimuth = kTwoPi * (static_cast<float>(k) + 0.5f * static_cast<float>(ring)) / kPetals;
            petal(part, azimuth, tilt, 0.03f, ring == 0 ? 0.26f : 0.2f, ring == 0 ? 0.11f : 0.09f);
        }
    }
    return part;
}

// The pad: a flat disc with a notch, facing up.
MeshPart lilyPad() {
    MeshPart part;
    const int segments = 28;
    const float radius = 0.55f, notch = 0.35f;
    part.vertices.push_back({{0.0f, -0.01f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.5f, 0.5f}});
    for (int i = 0; i <= segments; ++i) {
        float a = notch * 0.5f + (kTwoPi - notch) * static_cast<float>(i) / segments;
        glm::vec3 p(radius * std::cos(a), -0.01f, radius * std::sin(a));
        part.vertices.push_back({p, {0.0f, 1.0f, 0.0f}, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
    }
    for (uint32_t i = 1; i <= static_cast<uint32_t>(segments); ++i) part.indices.insert(part.indices.end(), {0, i + 1, i});
    return part;
}

// How open the lily is at time t: it opens and closes slowly, three times over the demo.
float lilyOpenness(float t) { return 0.5f - 0.5f * std::cos(kTwoPi * t / 80.0f); }

void addLily(GltfDocument& doc, std::vector<int>& roots, std::vector<std::string>& problems) {
    GltfMaterial petals;
    petals.name = "lily_petal";
    petals.baseColorFactor = {0.95f, 0.78f, 0.86f, 1.0f};
    petals.metallicFactor = 0.0f;
    petals.roughnessFactor = 0.6f;
    petals.doubleSided = true;
    int petalMaterial = addMaterial(doc, petals);
    GltfMaterial pad;
    pad.name = "lily_pad";
    pad.baseColorFactor = {0.10f, 0.32f, 0.09f, 1.0f};
    pad.metallicFactor = 0.0f;
    pad.roughnessFactor = 0.45f;
    int padMaterial = addMaterial(doc, pad);

    MeshPart closed = lilyFlower(0.0f), open = lilyFlower(1.0f);
    GltfPrimitive flower;
    flower.part = closed;
    flower.material = petalMaterial;
    GltfMorphTarget opening;
    for (size_t i = 0; i < closed.vertices.size(); ++i) {
        opening.positions.push_back(open.vertices[i].position - closed.vertices[i].position);
        opening.normals.push_back(open.vertices[i].normal - closed.vertices[i].normal);
    }
    flower.targets.push_back(std::move(opening));
    std::string fault = checkPart(open);
    if (!fault.empty()) problems.push_back("mesh WaterLily (open): " + fault);

    GltfNode padNode;
    padNode.name = "LilyPad";
    GltfPrimitive padPrimitive;
    padPrimitive.part = lilyPad();
    padPrimitive.material = padMaterial;
    padNode.mesh = addMesh(doc, "LilyPad", {std::move(padPrimitive)}, problems);
    padNode.translation = kLilyCentre;
    int padIndex = addNode(doc, padNode);
    roots.push_back(padIndex);

    GltfNode lily;
    lily.name = "WaterLily";
    lily.mesh = addMesh(doc, "WaterLily", {std::move(flower)}, problems);
    doc.meshes.back().weights = {0.0f};
    int lilyIndex = addNode(doc, lily);
    doc.nodes[static_cast<size_t>(padIndex)].children.push_back(lilyIndex);

    GltfChannel ch;
    ch.node = lilyIndex;
    ch.path = "weights";
    for (int i = 0; i <= static_cast<int>(kDemoLength); ++i) {
        float t = static_cast<float>(i);
        ch.times.push_back(t);
        ch.values.push_back(lilyOpenness(t));
    }
    doc.animations.push_back({"LilyOpening", {std::move(ch)}});
}

} // namespace

void addDeformingElements(GltfDocument& doc, std::vector<int>& roots, std::vector<std::string>& problems) {
    addFlag(doc, roots, problems);
    addLily(doc, roots, problems);
}

} // namespace assetgen
