#include "scene.h"

#include "deforming.h"
#include "surroundings.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;

// Layout in metres, y up. The water plane sits at y = 13 inside a basin cut into the deck.
constexpr float kWaterY = 13.0f;
constexpr float kDeckY = 13.4f;
constexpr float kFloorY = 9.0f;
constexpr float kPoolHalfX = 8.0f;
constexpr float kPoolHalfZ = 5.0f;
constexpr float kTerraceHalfX = 20.0f;
constexpr float kTerraceHalfZ = 14.5f;
constexpr float kColumnRowZ = 8.5f;
constexpr float kColumnTopY = kDeckY + 5.0f;
constexpr float kColumnXs[] = {-10.0f, -5.0f, 0.0f, 5.0f, 10.0f};
constexpr float kBeamBottomY = kColumnTopY + 0.6f;
constexpr float kBeamTopY = kBeamBottomY + 0.35f;

const glm::vec3 kGemRest{13.0f, 15.3f, 0.0f};
const glm::vec3 kArmillaryCentre{-13.0f, 15.45f, 0.0f};
// The pergola lamp hangs from the beam at x = 2.5 over the north deck, its light 1.4 m below
// the beam.
constexpr float kPergolaLampDrop = 1.4f;
const glm::vec3 kPergolaLamp{2.5f, kBeamBottomY - kPergolaLampDrop, -6.8f};

// Blender writes its lamps as nodes whose child turns -Z down; the importer expects the same
// fixed child orientation for lights and the camera: -90 degrees about x.
const glm::quat kDownOrientation = glm::angleAxis(-kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));

float wave(float t, float period, float phase = 0.0f) { return std::sin(kTwoPi * t / period + phase); }

// Animated placements, shared by the animation channels and the camera that follows them.
glm::vec3 sphereCentre(float t) {
    return {-2.5f + 0.6f * wave(t, 47.0f), 14.75f + 0.28f * wave(t, 6.3f) + 0.08f * wave(t, 2.9f, 1.0f),
            0.8f + 0.5f * wave(t, 61.0f, 1.0f)};
}
glm::quat sphereSpin(float t) { return glm::angleAxis(0.35f * t, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f))); }

glm::vec3 gemCentre(float t) { return kGemRest + glm::vec3(0.0f, 0.12f * wave(t, 5.0f), 0.0f); }
glm::quat gemSpin(float t) {
    return glm::angleAxis(0.6f * t, glm::vec3(0.0f, 1.0f, 0.0f)) *
           glm::angleAxis(0.15f * wave(t, 9.0f), glm::vec3(1.0f, 0.0f, 0.0f));
}

glm::quat armillaryTurn(float t) { return glm::angleAxis(0.25f * t, glm::vec3(0.0f, 1.0f, 0.0f)); }
glm::quat armillaryInnerTurn(float t) {
    return glm::angleAxis(0.8f * t, glm::normalize(glm::vec3(1.0f, 0.0f, 1.0f))) *
           glm::angleAxis(kPi / 4.0f, glm::vec3(0.0f, 0.0f, 1.0f));
}

glm::vec3 lanternPosition(float t) {
    float a = kTwoPi * t / 60.0f;
    return {10.5f * std::cos(a), 16.2f + 0.3f * wave(t, 7.0f), 6.6f * std::sin(a)};
}
glm::quat lanternSpin(float t) { return glm::angleAxis(1.2f * t, glm::vec3(0.0f, 1.0f, 0.0f)); }
glm::vec3 lanternScale(float t) { return glm::vec3(1.0f + 0.12f * wave(t, 4.0f)); }

glm::vec3 moonPosition(float t) {
    return {6.0f * wave(t, 90.0f), 21.5f + 0.5f * wave(t, 45.0f), 3.0f * wave(t, 45.0f, 0.5f)};
}

glm::vec3 ringPosition(float t) {
    float a = kTwoPi * t / 120.0f;
    return {5.5f * std::cos(a), kWaterY + 0.03f + 0.04f * wave(t, 3.1f), 3.2f * std::sin(a)};
}
glm::quat ringTilt(float t) {
    return glm::angleAxis(-0.15f * t, glm::vec3(0.0f, 1.0f, 0.0f)) *
           glm::angleAxis(0.06f * wave(t, 3.7f), glm::vec3(1.0f, 0.0f, 0.0f)) *
           glm::angleAxis(0.05f * wave(t, 4.3f, 2.0f), glm::vec3(0.0f, 0.0f, 1.0f));
}

struct Builder {
    GltfDocument doc;
    std::map<std::string, int> materialIndex;
    std::vector<std::string>& problems;

    explicit Builder(std::vector<std::string>& p) : problems(p) {}

    int image(const std::string& uri) {
        doc.images.push_back(uri);
        return static_cast<int>(doc.images.size() - 1);
    }

    int material(const std::string& name) {
        auto it = materialIndex.find(name);
        if (it == materialIndex.end()) {
            problems.push_back("unknown material " + name);
            return 0;
        }
        return it->second;
    }

    int mesh(const std::string& name, std::vector<std::pair<MeshPart, std::string>> parts) {
        GltfMesh m;
        m.name = name;
        for (auto& [part, materialName] : parts) {
            std::string fault = checkPart(part);
            if (!fault.empty()) problems.push_back("mesh " + name + ": " + fault);
            m.primitives.push_back({std::move(part), material(materialName)});
        }
        doc.meshes.push_back(std::move(m));
        return static_cast<int>(doc.meshes.size() - 1);
    }

    int node(GltfNode n) {
        doc.nodes.push_back(std::move(n));
        return static_cast<int>(doc.nodes.size() - 1);
    }

    int meshNode(const std::string& name, int meshIndex, glm::vec3 translation) {
        GltfNode n;
        n.name = name;
        n.mesh = meshIndex;
        n.translation = translation;
        return node(n);
    }

    void child(int parent, int childIndex) { doc.nodes[parent].children.push_back(childIndex); }
};

void addMaterials(Builder& b, const std::vector<TextureSetFiles>& sets) {
    auto image = [&](const std::string& uri) { return uri.empty() ? -1 : b.image(uri); };
    auto add = [&](const GltfMaterial& m) {
        b.doc.materials.push_back(m);
        b.materialIndex[m.name] = static_cast<int>(b.doc.materials.size() - 1);
    };
    for (const TextureSetFiles& s : sets) {
        GltfMaterial m;
        m.name = s.name;
        m.color = image(s.color);
        m.metalRough = image(s.metalRough);
        m.occlusion = image(s.occlusion);
        m.normal = image(s.normal);
        // A packed set: one texture serves occlusion (R) and roughness and metal (G, B).
        if (!s.orm.empty()) m.metalRough = m.occlusion = b.image(s.orm);
        m.emissive = image(s.emissive);
        add(m);
    }

    // Leaf cards: cut out along the leaves' alpha, seen from both sides, clamped at the card's edge.
    GltfMaterial& foliage = b.doc.materials[b.material("foliage")];
    foliage.alphaMode = "MASK";
    foliage.doubleSided = true;
    for (int i : {foliage.color, foliage.metalRough, foliage.occlusion, foliage.normal}) b.doc.clampedImages.push_back(i);

    // The lantern's chimney: frosted glass, half seen through, glowing warm. It scatters no lamp
    // light of its own (black base colour): the light sits right at its mouth and would burn it
    // white; its colour is all in the glow.
    GltfMaterial& chimney = b.doc.materials[b.material("lantern_glass")];
    chimney.baseColorFactor = {0.0f, 0.0f, 0.0f, 0.55f};
    chimney.metallicFactor = 0.0f;
    chimney.roughnessFactor = 0.1f;
    chimney.emissiveFactor = glm::vec3(1.0f);
    chimney.emissiveStrength = 3.0f;
    chimney.alphaMode = "BLEND";
    chimney.doubleSided = true;

    // Plain materials that need no texture: a dielectric of this colour and roughness, glowing
    // with `glow` x `strength` where it has a glow.
    auto plain = [&](const char* name, glm::vec4 color, float roughness, glm::vec3 glow = glm::vec3(0.0f),
                     float strength = 1.0f) -> GltfMaterial& {
        GltfMaterial m;
        m.name = name;
        m.baseColorFactor = color;
        m.metallicFactor = 0.0f;
        m.roughnessFactor = roughness;
        m.emissiveFactor = glow;
        m.emissiveStrength = strength;
        add(m);
        return b.doc.materials.back();
    };
    plain("lamp_diffuser", {1.0f, 0.97f, 0.9f, 1.0f}, 0.4f, {1.0f, 0.8f, 0.56f}, 6.0f);
    // The sea below the headland: dark, smooth water whose small waves (the pool's ripple map,
    // stretched) catch the moon and the sky.
    int ripples = b.doc.materials[b.material("water")].normal;
    plain("sea", {0.012f, 0.03f, 0.042f, 1.0f}, 0.16f).normal = ripples;
    plain("village_plaster", {0.5f, 0.46f, 0.4f, 1.0f}, 0.9f);
    plain("village_roof", {0.42f, 0.17f, 0.09f, 1.0f}, 0.8f);
    // Lit windows and the pool's lamps: their colour is all glow.
    plain("village_window", {0.0f, 0.0f, 0.0f, 1.0f}, 0.3f, {1.0f, 0.7f, 0.38f}, 5.0f);
    plain("pool_lamp", {0.0f, 0.0f, 0.0f, 1.0f}, 0.2f, {0.75f, 0.92f, 1.0f}, 8.0f);
    plain("terracotta", {0.52f, 0.25f, 0.13f, 1.0f}, 0.75f);
    // The bench seats' oak under a clear lacquer.
    b.doc.materials[b.material("bench_oak")].extensions.push_back(
        {"KHR_materials_clearcoat", "{\"clearcoatFactor\": 1, \"clearcoatRoughnessFactor\": 0.06}"});
    // Teal velvet cushions: the sheen lights their edges at grazing angles.
    plain("velvet", {0.03f, 0.16f, 0.18f, 1.0f}, 0.85f)
        .extensions.push_back(
            {"KHR_materials_sheen", "{\"sheenColorFactor\": [0.45, 0.75, 0.75], \"sheenRoughnessFactor\": 0.45}"});
    // Thick green-tinted glass: clear at the thin rim, deeper green where the light crosses more glass.
    GltfMaterial& tinted = plain("tinted_glass", glm::vec4(1.0f), 0.04f);
    tinted.extensions.push_back({"KHR_materials_transmission", "{\"transmissionFactor\": 1}"});
    tinted.extensions.push_back({"KHR_materials_volume", "{\"thicknessFactor\": 0.05, \"attenuationDistance\": "
                                                         "0.12, \"attenuationColor\": [0.3, 0.72, 0.55]}"});
    tinted.extensions.push_back({"KHR_materials_ior", "{\"ior\": 1.52}"});
    // Heat-tinted steel for the armillary's inner ring: a thin oxide film colours its highlights.
    GltfMaterial tempered;
    tempered.name = "tempered_steel";
    tempered.baseColorFactor = {0.62f, 0.62f, 0.64f, 1.0f};
    tempered.metallicFactor = 1.0f;
    tempered.roughnessFactor = 0.22f;
    tempered.extensions.push_back({"KHR_materials_iridescence",
                                   "{\"iridescenceFactor\": 1, \"iridescenceIor\": 1.8, "
                                   "\"iridescenceThicknessMaximum\": 480}"});
    add(tempered);
    GltfMaterial iron;
    iron.name = "wrought_iron";
    iron.baseColorFactor = {0.06f, 0.06f, 0.065f, 1.0f};
    iron.metallicFactor = 0.9f;
    iron.roughnessFactor = 0.55f;
    add(iron);
}

glm::mat4 translation(glm::vec3 t) { return glm::translate(glm::mat4(1.0f), t); }

// Horizontal rectangle facing up, UVs in metres times `uvPerMetre`, u along x and v along z.
void addGroundRect(MeshPart& part, float x0, float x1, float z0, float z1, float y, float uvPerMetre, float cell) {
    int nu = std::max(1, static_cast<int>(std::round((x1 - x0) / cell)));
    int nv = std::max(1, static_cast<int>(std::round((z1 - z0) / cell)));
    auto uv = [&](float x, float z) { return glm::vec2(x, z) * uvPerMetre; };
    addGridQuad(part, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {x0, y, z0}, uv(x0, z1), uv(x1, z1), uv(x1, z0),
                uv(x0, z0), nu, nv);
}

// A vertical rectangle from (a.x, a.z) to (b.x, b.z); for the direction (dx, dz) from a to b its
// front normal is (-dz, 0, dx).
void addWallRect(MeshPart& part, glm::vec2 a, glm::vec2 b, float y0, float y1, float uvPerMetre, float cell) {
    float length = glm::length(b - a);
    int nu = std::max(1, static_cast<int>(std::round(length / cell)));
    int nv = std::max(1, static_cast<int>(std::round((y1 - y0) / cell)));
    glm::vec3 p0{a.x, y0, a.y}, p1{b.x, y0, b.y}, p2{b.x, y1, b.y}, p3{a.x, y1, a.y};
    // u along the wall, v downwards.
    auto uv = [&](float s, float y) { return glm::vec2(s, -y) * uvPerMetre; };
    addGridQuad(part, p0, p1, p2, p3, uv(0.0f, y0), uv(length, y0), uv(length, y1), uv(0.0f, y1), nu, nv);
}

MeshPart poolBasin() {
    MeshPart part;
    const float x = kPoolHalfX, z = kPoolHalfZ;
    addGroundRect(part, -x, x, -z, z, kFloorY, 1.0f, 1.0f);
    // Inner walls face the water: walk the rim clockwise seen from above so each wall's front
    // points into the pool.
    addWallRect(part, {-x, -z}, {x, -z}, kFloorY, kDeckY, 1.0f, 1.0f);
    addWallRect(part, {x, -z}, {x, z}, kFloorY, kDeckY, 1.0f, 1.0f);
    addWallRect(part, {x, z}, {-x, z}, kFloorY, kDeckY, 1.0f, 1.0f);
    addWallRect(part, {-x, z}, {-x, -z}, kFloorY, kDeckY, 1.0f, 1.0f);
    return part;
}

MeshPart waterSurface() {
    MeshPart part;
    addGroundRect(part, -kPoolHalfX, kPoolHalfX, -kPoolHalfZ, kPoolHalfZ, kWaterY, 0.25f, 0.5f);
    return part;
}

// The deck round the pool as five primitives (its four sides and the outer skirt): each keeps a
// box of its own, so views and lights that miss a side skip it.
std::vector<MeshPart> terraceDeck() {
    std::vector<MeshPart> parts(5);
    const float X = kTerraceHalfX, Z = kTerraceHalfZ, x = kPoolHalfX, z = kPoolHalfZ;
    const float s = 0.5f, cell = 4.0f;
    addGroundRect(parts[0], -X, X, -Z, -z, kDeckY, s, cell);
    addGroundRect(parts[1], -X, X, z, Z, kDeckY, s, cell);
    addGroundRect(parts[2], -X, -x, -z, z, kDeckY, s, cell);
    addGroundRect(parts[3], x, X, -z, z, kDeckY, s, cell);
    // Outer skirt, facing away from the terrace.
    const float bottom = kDeckY - 1.2f;
    addWallRect(parts[4], {-X, Z}, {X, Z}, bottom, kDeckY, s, cell);
    addWallRect(parts[4], {X, Z}, {X, -Z}, bottom, kDeckY, s, cell);
    addWallRect(parts[4], {X, -Z}, {-X, -Z}, bottom, kDeckY, s, cell);
    addWallRect(parts[4], {-X, -Z}, {-X, Z}, bottom, kDeckY, s, cell);
    return parts;
}

MeshPart poolCoping() {
    MeshPart part;
    const float w = 0.45f, top = kDeckY + 0.1f, x = kPoolHalfX, z = kPoolHalfZ;
    addBox(part, {-x - w, kDeckY, -z - w}, {x + w, top, -z}, 0.5f, false);
    addBox(part, {-x - w, kDeckY, z}, {x + w, top, z + w}, 0.5f, false);
    addBox(part, {-x - w, kDeckY, -z}, {-x, top, z}, 0.5f, false);
    addBox(part, {x, kDeckY, -z}, {x + w, top, z}, 0.5f, false);
    return part;
}

MeshPart terraceWalls() {
    MeshPart part;
    const float X = kTerraceHalfX, Z = kTerraceHalfZ, t = 0.4f, h = 0.9f, gap = 2.0f;
    const float y0 = kDeckY, y1 = kDeckY + h, capTop = y1 + 0.12f, o = 0.06f;
    // Caps overhang the walls; the short sides' caps stop where the long sides' caps begin.
    auto wall = [&](glm::vec3 lo, glm::vec3 hi, float capTrimZ) {
        addBox(part, lo, {hi.x, y1, hi.z}, 0.5f, false);
        addBox(part, {lo.x - o, y1, lo.z - o + capTrimZ}, {hi.x + o, capTop, hi.z + o - capTrimZ}, 0.5f, true);
    };
    // Long sides with an opening in the middle, short sides closed.
    wall({-X, y0, -Z}, {-gap, y1, -Z + t}, 0.0f);
    wall({gap, y0, -Z}, {X, y1, -Z + t}, 0.0f);
    wall({-X, y0, Z - t}, {-gap, y1, Z}, 0.0f);
    wall({gap, y0, Z - t}, {X, y1, Z}, 0.0f);
    wall({-X, y0, -Z + t}, {-X + t, y1, Z - t}, 2.0f * o);
    wall({X - t, y0, -Z + t}, {X, y1, Z - t}, 2.0f * o);
    return part;
}

// A Doric-like column standing on the origin, 5 m tall.
MeshPart column() {
    MeshPart part;
    addBox(part, {-0.5f, 0.0f, -0.5f}, {0.5f, 0.25f, 0.5f}, 0.5f, false);
    std::vector<ProfilePoint> profile = {
        {0.44f, 0.25f, 0, 0, true}, {0.44f, 0.33f},  {0.40f, 0.40f},  {0.36f, 0.44f, 0, 0, true},
        {0.34f, 0.50f, 0, 0, true}, {0.33f, 1.5f},   {0.32f, 2.5f},   {0.30f, 3.5f},
        {0.28f, 4.40f},             {0.30f, 4.50f, 0, 0, true}, {0.38f, 4.62f}, {0.46f, 4.75f},
        {0.0f, 4.75f, 0, 0, true},
    };
    addLathe(part, profile, 32, 2.0f, 0.5f);
    addBox(part, {-0.52f, 4.75f, -0.52f}, {0.52f, 5.0f, 0.52f}, 0.5f, true);
    return part;
}

// A box whose every face spans the whole texture square.
void addFittedBox(MeshPart& part, glm::vec3 lo, glm::vec3 hi) {
    size_t first = part.vertices.size();
    addBox(part, lo, hi, 1.0f, false);
    for (size_t f = first; f < part.vertices.size(); f += 4) {
        glm::vec2 lo2(1e9f), hi2(-1e9f);
        for (size_t k = f; k < f + 4; ++k) {
            lo2 = glm::min(lo2, part.vertices[k].uv);
            hi2 = glm::max(hi2, part.vertices[k].uv);
        }
        for (size_t k = f; k < f + 4; ++k) part.vertices[k].uv = (part.vertices[k].uv - lo2) / (hi2 - lo2);
    }
}

// A soft cushion: a rounded box (a superellipsoid, exponent 5) of the given half sizes, its
// middle at `centre`.
void addCushion(MeshPart& part, glm::vec3 centre, glm::vec3 half) {
    size_t first = part.vertices.size();
    addSphere(part, glm::vec3(0.0f), 1.0f, 16, 32, 1.0f, 1.0f);
    const float e = 0.4f;  // 2 / exponent
    for (size_t i = first; i < part.vertices.size(); ++i) {
        Vertex& v = part.vertices[i];
        glm::vec3 p = v.position, n;
        for (int c = 0; c < 3; ++c) {
            float a = std::abs(p[c]);
            float s = p[c] < 0.0f ? -1.0f : 1.0f;
            p[c] = s * std::pow(a, e);
            // The gradient of |x|^5 + |y|^5 + |z|^5 at the moved point, through the scale.
            n[c] = s * std::pow(std::abs(p[c]), 4.0f) / half[c];
        }
        v.position = centre + p * half;
        v.normal = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0.0f, 1.0f, 0.0f);
    }
}

// The bench: a lacquered oak seat on two granite legs with two velvet cushions, one mesh with a
// primitive per material.
std::vector<std::pair<MeshPart, std::string>> bench() {
    MeshPart seat, legs, cushions;
    addFittedBox(seat, {-0.9f, 0.42f, -0.25f}, {0.9f, 0.5f, 0.25f});
    addBox(legs, {-0.75f, 0.0f, -0.22f}, {-0.45f, 0.42f, 0.22f}, 1.5f, false);
    addBox(legs, {0.45f, 0.0f, -0.22f}, {0.75f, 0.42f, 0.22f}, 1.5f, false);
    for (float x : {-0.42f, 0.42f}) addCushion(cushions, {x, 0.555f, 0.0f}, {0.36f, 0.055f, 0.21f});
    return {{std::move(seat), "bench_oak"}, {std::move(legs), "bench_granite"}, {std::move(cushions), "velvet"}};
}

// A thick-walled glass vase standing on the origin, 0.47 m tall: the profile runs up the outside,
// over the lip and down the inside to the inner floor, so the glass is a closed volume.
MeshPart vase() {
    MeshPart part;
    addLathe(part,
             {{0.0f, 0.0f}, {0.085f, 0.0f, 0.0f, 0.0f, true}, {0.1f, 0.03f}, {0.16f, 0.15f}, {0.15f, 0.26f},
              {0.07f, 0.38f}, {0.065f, 0.42f}, {0.085f, 0.46f, 0.0f, 0.0f, true}, {0.075f, 0.47f, 0.0f, 0.0f, true},
              {0.055f, 0.42f}, {0.06f, 0.38f}, {0.14f, 0.26f}, {0.15f, 0.15f}, {0.09f, 0.05f}, {0.0f, 0.04f}},
             48, 1.0f, 1.0f);
    return part;
}

MeshPart planter() {
    MeshPart part;
    addBox(part, {-0.5f, 0.0f, -0.5f}, {0.5f, 0.8f, 0.5f}, 1.0f, false);
    addBox(part, {-0.56f, 0.8f, -0.56f}, {0.56f, 0.9f, 0.56f}, 1.0f, true);
    return part;
}

// A vertical leaf card standing on `base`, facing along its azimuth, optionally leaning its top
// towards its front by `lean` radians. The texture's top edge is the card's top.
void addCard(MeshPart& part, glm::vec3 base, float azimuth, float width, float height, float lean) {
    glm::vec3 right{std::cos(azimuth), 0.0f, -std::sin(azimuth)};
    glm::vec3 front = glm::cross(right, glm::vec3(0.0f, 1.0f, 0.0f));
    glm::vec3 up = std::cos(lean) * glm::vec3(0.0f, 1.0f, 0.0f) + std::sin(lean) * front;
    glm::vec3 half = right * (0.5f * width), top = up * height;
    addQuad(part, base - half, base + half, base + half + top, base - half + top, {0.0f, 1.0f}, {1.0f, 1.0f},
            {1.0f, 0.0f}, {0.0f, 0.0f});
}

// A shrub for a planter: crossed leaf cards through the middle and a ring of shorter ones leaning
// out, standing on the planter's cap.
MeshPart shrub() {
    MeshPart part;
    const float base = 0.86f;
    for (int k = 0; k < 4; ++k) addCard(part, {0.0f, base, 0.0f}, kPi / 4.0f * k, 1.0f, 0.95f, 0.0f);
    for (int k = 0; k < 4; ++k) {
        float a = kPi / 8.0f + kPi / 2.0f * k;
        glm::vec3 out{std::sin(a), 0.0f, std::cos(a)};
        addCard(part, glm::vec3(0.0f, base, 0.0f) + 0.2f * out, a, 0.8f, 0.7f, 0.45f);
    }
    return part;
}

MeshPart pedestal() {
    MeshPart part;
    std::vector<ProfilePoint> profile = {
        {0.0f, 0.0f},  {0.55f, 0.0f, 0, 0, true}, {0.55f, 0.12f, 0, 0, true}, {0.46f, 0.2f, 0, 0, true},
        {0.38f, 0.28f, 0, 0, true}, {0.36f, 0.6f}, {0.38f, 0.85f, 0, 0, true}, {0.5f, 0.9f, 0, 0, true},
        {0.5f, 1.0f, 0, 0, true}, {0.0f, 1.0f, 0, 0, true},
    };
    addLathe(part, profile, 40, 2.0f, 0.5f);
    return part;
}

MeshPart poolLadder() {
    MeshPart part;
    const float r = 0.03f, wallZ = kPoolHalfZ, inZ = wallZ - 0.18f, outZ = wallZ + 0.5f;
    const float top = kDeckY + 0.55f, bottom = kFloorY + 1.4f;
    for (float x : {3.7f, 4.3f}) {
        addTube(part, {x, bottom, inZ}, {x, top, inZ}, r, 16, 2.0f);
        addTube(part, {x, top, inZ}, {x, top, outZ}, r, 16, 2.0f);
        addTube(part, {x, top, outZ}, {x, kDeckY, outZ}, r, 16, 2.0f);
        addSphere(part, {x, top, inZ}, r * 1.2f, 8, 16, 1.0f, 1.0f);
        addSphere(part, {x, top, outZ}, r * 1.2f, 8, 16, 1.0f, 1.0f);
    }
    for (float y : {12.6f, 11.8f, 11.0f})
        addBox(part, {3.7f, y - 0.025f, inZ - 0.12f}, {4.3f, y + 0.025f, wallZ - 0.01f}, 2.0f, true);
    return part;
}

// Underwater lamps set into the basin's walls, 1.1 m below the water: a glowing lens in a steel
// bezel, two on each wall.
std::vector<std::pair<MeshPart, std::string>> poolLamps() {
    MeshPart lenses, bezels;
    const float y = kWaterY - 1.1f, x = kPoolHalfX, z = kPoolHalfZ;
    auto lamp = [&](glm::vec3 wall, glm::vec3 inward) {
        addTube(bezels, wall, wall + inward * 0.03f, 0.27f, 32, 2.0f);
        addTube(lenses, wall, wall + inward * 0.05f, 0.2f, 32, 2.0f);
    };
    for (float s : {-2.6f, 2.6f}) {
        lamp({-x, y, s}, {1.0f, 0.0f, 0.0f});
        lamp({x, y, s}, {-1.0f, 0.0f, 0.0f});
    }
    for (float s : {-4.0f, 4.0f}) {
        lamp({s, y, -z}, {0.0f, 0.0f, 1.0f});
        lamp({s, y, z}, {0.0f, 0.0f, -1.0f});
    }
    return {{std::move(bezels), "brushed_steel"}, {std::move(lenses), "pool_lamp"}};
}

// A terracotta amphora, standing on its foot at the origin, 0.85 m tall: two of them on the pool
// floor by the west wall give the camera something to look at when it dips under the water.
MeshPart amphora() {
    MeshPart part;
    addLathe(part,
             {{0.0f, 0.0f}, {0.05f, 0.01f}, {0.1f, 0.06f}, {0.2f, 0.2f}, {0.26f, 0.34f}, {0.25f, 0.44f},
              {0.19f, 0.56f}, {0.1f, 0.66f}, {0.075f, 0.72f}, {0.075f, 0.8f}, {0.1f, 0.82f, 0.0f, 0.0f, true},
              {0.1f, 0.85f, 0.0f, 0.0f, true}, {0.065f, 0.85f, 0.0f, 0.0f, true}, {0.06f, 0.75f}},
             48, 2.0f, 1.0f);
    return part;
}

MeshPart armillaryOuter() {
    MeshPart part;
    size_t first = part.vertices.size();
    addTorus(part, 1.0f, 0.05f, 96, 12, 4.0f, 1.0f);
    transformPart(part, first, glm::rotate(glm::mat4(1.0f), kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f)));
    // Post from the plinth to the ring.
    const float plinthTop = 14.2f - kArmillaryCentre.y;
    addTube(part, {0.0f, plinthTop, 0.0f}, {0.0f, -0.96f, 0.0f}, 0.05f, 16, 2.0f);
    addTube(part, {0.0f, plinthTop, 0.0f}, {0.0f, plinthTop + 0.05f, 0.0f}, 0.25f, 32, 2.0f);
    return part;
}

MeshPart ring(float radius, float tube, int segments) {
    MeshPart part;
    addTorus(part, radius, tube, segments, 12, 3.0f, 1.0f);
    return part;
}

MeshPart sphere(float radius, int rings, int segments, float uRepeat, float vRepeat) {
    MeshPart part;
    addSphere(part, {0.0f, 0.0f, 0.0f}, radius, rings, segments, uRepeat, vRepeat);
    return part;
}

// The pergola lamp: a brass shade open at the bottom, hanging by a rod from a beam. The light
// sits at the origin, just inside the rim, so the shade hides the upper half of its shadow map
// and nothing of the shade stands below the light.
std::vector<std::pair<MeshPart, std::string>> pergolaLamp() {
    MeshPart shade, rod, diffuser;
    std::vector<ProfilePoint> profile = {
        {0.0f, 0.29f}, {0.235f, 0.0f, 0, 0, true}, {0.26f, 0.0f, 0, 0, true},
        {0.08f, 0.30f, 0, 0, true}, {0.0f, 0.32f, 0, 0, true},
    };
    addLathe(shade, profile, 48, 3.0f, 2.0f);
    addTube(rod, {0.0f, 0.31f, 0.0f}, {0.0f, kPergolaLampDrop, 0.0f}, 0.012f, 12, 4.0f);
    // The glowing diffuser closes the shade just above the light, facing down.
    addLathe(diffuser, {{0.0f, 0.05f}, {0.19f, 0.05f}}, 48, 1.0f, 1.0f);
    return {{std::move(shade), "hammered_brass"}, {std::move(rod), "wrought_iron"},
            {std::move(diffuser), "lamp_diffuser"}};
}

// The lantern: a brass ring round the light and a glowing glass chimney, open at both ends, that
// rises from the light's height to a brass cap. Nothing of it stands below the light or beside
// it, so wherever its shadow map counts the glass, the light still reaches the columns and the
// deck.
std::vector<std::pair<MeshPart, std::string>> lanternBody() {
    MeshPart body = ring(0.28f, 0.03f, 48);
    addTube(body, {0.0f, 0.36f, 0.0f}, {0.0f, 0.42f, 0.0f}, 0.12f, 24, 4.0f);
    addTube(body, {0.0f, 0.42f, 0.0f}, {0.0f, 0.54f, 0.0f}, 0.02f, 12, 4.0f);
    MeshPart chimney;
    std::vector<ProfilePoint> profile = {{0.13f, 0.02f}, {0.165f, 0.12f}, {0.165f, 0.25f}, {0.115f, 0.36f}};
    addLathe(chimney, profile, 48, 1.0f, 2.8f);
    return {{std::move(body), "hammered_brass"}, {std::move(chimney), "lantern_glass"}};
}

// The first two lights render their shadow maps once, in the very first frame (demo time 0),
// and keep them. Objects that move start that frame out of sight below the deck, so they leave
// no frozen shadow behind; they appear in place from kRevealTime on.
constexpr float kRevealTime = 0.001f;
const glm::vec3 kBelowDeck{0.0f, kDeckY - 30.0f, 0.0f};

// Samples `value` every `step` seconds over the demo. With `hideAtStart` the first key puts the
// node below the deck (translation channels only).
template <typename F>
GltfChannel sample(int node, const char* path, float step, F value, bool hideAtStart = false) {
    GltfChannel ch;
    ch.node = node;
    ch.path = path;
    int count = static_cast<int>(std::lround(kDemoSeconds / step));
    glm::quat previous(1.0f, 0.0f, 0.0f, 0.0f);
    auto add = [&](float t) {
        ch.times.push_back(t);
        auto v = value(t);
        if constexpr (std::is_same_v<decltype(v), glm::quat>) {
            glm::quat q = glm::normalize(v);
            // Keep neighbouring keys in one hemisphere so the file reads as a smooth path.
            if (glm::dot(q, previous) < 0.0f) q = -q;
            previous = q;
            ch.values.insert(ch.values.end(), {q.x, q.y, q.z, q.w});
        } else {
            ch.values.insert(ch.values.end(), {v.x, v.y, v.z});
        }
    };
    for (int i = 0; i <= count; ++i) {
        float t = static_cast<float>(i) * step;
        if (i == 0 && hideAtStart) {
            ch.times.push_back(0.0f);
            ch.values.insert(ch.values.end(), {kBelowDeck.x, kBelowDeck.y, kBelowDeck.z});
            add(kRevealTime);
            continue;
        }
        add(t);
    }
    return ch;
}

// The camera: control points joined by cubic Hermite curves with Catmull-Rom tangents.
struct Shot {
    float time;
    glm::vec3 position;
    glm::vec3 target;
    float followSphere = 0.0f;  // 1: aim at the glass sphere's current centre
    float followGem = 0.0f;
};

template <typename T>
T hermite(const std::vector<Shot>& shots, float t, T Shot::*field) {
    size_t i = 0;
    while (i + 2 < shots.size() && shots[i + 1].time <= t) ++i;
    const Shot& a = shots[i];
    const Shot& b = shots[i + 1];
    float span = b.time - a.time;
    float s = std::clamp((t - a.time) / span, 0.0f, 1.0f);
    auto tangent = [&](size_t k) {
        if (k == 0 || k + 1 >= shots.size()) return T(0.0f);
        return (shots[k + 1].*field - shots[k - 1].*field) / (shots[k + 1].time - shots[k - 1].time);
    };
    T m0 = tangent(i) * span, m1 = tangent(i + 1) * span;
    float s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * (a.*field) + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * (b.*field) +
           (s3 - s2) * m1;
}

std::vector<Shot> cameraShots() {
    std::vector<Shot> shots = {
        // Establishing: the whole terrace from high in the south, circling west.
        {0.0f, {0.0f, 31.0f, 37.0f}, {0.0f, 13.0f, 0.0f}},
        {12.0f, {-26.0f, 26.0f, 27.0f}, {0.0f, 14.0f, 0.0f}},
        {24.0f, {-31.0f, 21.0f, -4.0f}, {0.0f, 14.5f, 0.0f}},
        // Down to the north colonnade: the lantern throws moving column shadows.
        {34.0f, {-18.5f, 17.0f, -10.0f}, {-6.0f, 15.0f, -8.5f}},
        {46.0f, {-6.5f, 15.4f, -13.0f}, {2.0f, 15.0f, -8.5f}},
        {56.0f, {2.5f, 15.3f, -11.8f}, {2.5f, 14.4f, -4.0f}},
    };
    // Close orbit around the floating glass sphere.
    const glm::vec3 sphereRest{-2.5f, 14.8f, 0.8f};
    for (int k = 0; k <= 6; ++k) {
        float a = glm::radians(-60.0f + 28.0f * k);
        float r = k == 0 ? 5.2f : 4.2f;
        glm::vec3 p = sphereRest + glm::vec3(r * std::cos(a), 1.7f + 0.1f * k, r * std::sin(a));
        shots.push_back({66.0f + 4.0f * k, p, sphereRest, 1.0f, 0.0f});
    }
    std::vector<Shot> rest = {
        // Up and back to look down at the water: reflection of the colonnade, refraction of the tiles.
        {96.0f, {6.0f, 17.6f, 3.6f}, {-1.0f, 13.0f, -2.0f}},
        {103.0f, {2.0f, 15.2f, 1.2f}, {-2.0f, 12.5f, -2.5f}},
        // The dip just under the surface.
        {106.5f, {0.2f, 12.45f, -0.6f}, {-5.0f, 11.6f, -2.0f}},
        {110.0f, {-2.0f, 12.35f, -1.8f}, {-6.0f, 12.2f, 1.5f}},
        {113.5f, {-4.0f, 13.5f, -2.6f}, {-2.5f, 14.6f, 0.8f}},
        // Back up, gliding low over the water to the gem.
        {119.0f, {-1.0f, 14.4f, -3.4f}, {6.0f, 14.6f, -1.0f}},
        {127.0f, {6.0f, 14.6f, -2.6f}, {13.0f, 15.3f, 0.0f}, 0.0f, 0.6f},
    };
    shots.insert(shots.end(), rest.begin(), rest.end());
    // Orbit around the gem on its pedestal.
    for (int k = 0; k <= 5; ++k) {
        float a = glm::radians(-150.0f + 36.0f * k);
        glm::vec3 p = kGemRest + glm::vec3(3.0f * std::cos(a), 1.3f - 0.05f * k, 3.0f * std::sin(a));
        shots.push_back({134.0f + 4.0f * k, p, kGemRest, 0.0f, 1.0f});
    }
    std::vector<Shot> tail = {
        // Round the east end of the colonnade, then contact shadows: a bench and a planter.
        {157.0f, {13.8f, 15.2f, 8.6f}, {8.0f, 14.0f, 11.5f}},
        {160.5f, {7.8f, 14.3f, 13.6f}, {5.0f, 13.7f, 11.5f}},
        {168.0f, {12.6f, 14.5f, 10.2f}, {17.0f, 13.9f, 11.8f}},
        // Around to the armillary at the west end.
        {171.0f, {9.0f, 15.6f, 12.6f}, {9.0f, 14.5f, -6.0f}},
        {174.5f, {0.0f, 16.4f, 12.2f}, {-8.0f, 15.0f, 8.5f}},
        {177.5f, {-11.8f, 16.4f, 11.2f}, {-13.0f, 15.3f, 0.0f}},
        {181.0f, {-13.6f, 16.2f, 6.0f}, {-13.0f, 15.3f, 0.0f}},
        {186.0f, {-9.0f, 15.8f, 3.2f}, {-13.0f, 15.3f, 0.0f}},
        {194.0f, {-10.0f, 16.2f, -3.6f}, {-13.0f, 15.3f, 0.0f}},
        // Crane up and away.
        {206.0f, {-18.0f, 25.0f, -20.0f}, {0.0f, 14.0f, 0.0f}},
        {218.0f, {5.0f, 27.0f, -31.0f}, {0.0f, 14.0f, 0.0f}},
        {230.0f, {28.0f, 25.0f, -12.0f}, {0.0f, 14.0f, 0.0f}},
        {240.0f, {32.0f, 28.0f, 12.0f}, {0.0f, 13.5f, 0.0f}},
    };
    shots.insert(shots.end(), tail.begin(), tail.end());
    return shots;
}

glm::vec3 cameraPosition(const std::vector<Shot>& shots, float t) { return hermite(shots, t, &Shot::position); }

glm::vec3 cameraTarget(const std::vector<Shot>& shots, float t) {
    glm::vec3 target = hermite(shots, t, &Shot::target);
    float fs = std::clamp(hermite(shots, t, &Shot::followSphere), 0.0f, 1.0f);
    float fg = std::clamp(hermite(shots, t, &Shot::followGem), 0.0f, 1.0f);
    target = glm::mix(target, sphereCentre(t), fs);
    return glm::mix(target, gemCentre(t), fg);
}

// Rotation of the "Camera" node whose child turns the view by -90 degrees about x: the node's
// -Y axis looks at the target and its -Z axis is the view's up.
glm::quat cameraRotation(glm::vec3 position, glm::vec3 target) {
    glm::vec3 forward = glm::normalize(target - position);
    glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0.0f, 1.0f, 0.0f)));
    glm::vec3 up = glm::cross(right, forward);
    glm::mat3 m(right, -forward, -up);
    return glm::quat_cast(m);
}

// Reports camera positions that pass through scene geometry.
void checkCameraPath(const std::vector<Shot>& shots, std::vector<std::string>& problems) {
    char text[200];
    for (int i = 0; i <= 2400; ++i) {
        float t = i * 0.1f;
        glm::vec3 p = cameraPosition(shots, t);
        auto fail = [&](const char* what) {
            std::snprintf(text, sizeof(text), "camera at %.1f s (%.2f, %.2f, %.2f): %s", t, p.x, p.y, p.z, what);
            problems.push_back(text);
        };
        bool overPool = std::fabs(p.x) < kPoolHalfX - 0.4f && std::fabs(p.z) < kPoolHalfZ - 0.4f;
        bool overTerrace = std::fabs(p.x) < kTerraceHalfX + 0.3f && std::fabs(p.z) < kTerraceHalfZ + 0.3f;
        if (overTerrace && !overPool && p.y < kDeckY + 0.5f) fail("below the deck");
        if (overPool && p.y < kFloorY + 0.8f) fail("at the pool floor");
        if (std::fabs(p.y - kWaterY) < 0.05f && !overPool) fail("in the water plane off the pool");
        bool nearEdge = std::fabs(p.x) > kTerraceHalfX - 0.8f || std::fabs(p.z) > kTerraceHalfZ - 0.8f;
        if (overTerrace && nearEdge && p.y < kDeckY + 1.6f) fail("through the terrace wall");
        if (std::fabs(p.x) < 11.5f && std::fabs(p.z) < 10.0f && p.y > kColumnTopY - 0.3f && p.y < kBeamTopY + 0.6f)
            fail("through the architrave or beams");
        for (float cx : kColumnXs)
            for (float cz : {-kColumnRowZ, kColumnRowZ})
                if (glm::length(glm::vec2(p.x - cx, p.z - cz)) < 0.9f && p.y < kBeamTopY + 0.5f) fail("in a column");
        if (glm::length(p - sphereCentre(t)) < 2.0f) fail("too close to the glass sphere");
        if (glm::length(p - gemCentre(t)) < 1.5f) fail("too close to the gem");
        if (glm::length(p - lanternPosition(t)) < 1.2f) fail("too close to the lantern");
        if (glm::length(p - kArmillaryCentre) < 2.0f) fail("in the armillary");
        if (glm::length(p - kPergolaLamp) < 1.2f) fail("too close to the pergola lamp");
        glm::vec3 dir = glm::normalize(cameraTarget(shots, t) - p);
        if (std::fabs(dir.y) > 0.97f) fail("looking straight up or down");
    }
}

} // namespace

GltfDocument buildScene(const std::vector<TextureSetFiles>& sets, std::vector<std::string>& problems) {
    Builder b(problems);
    addMaterials(b, sets);

    std::vector<int> roots;
    auto root = [&](int n) { roots.push_back(n); return n; };

    root(b.meshNode("Pool", b.mesh("PoolBasin", {{poolBasin(), "pool_tiles"}}), {0.0f, 0.0f, 0.0f}));
    // The headland under the terrace, the sea round it and the village on the shore.
    auto tiled = [](std::vector<MeshPart> tiles, const char* material) {
        std::vector<std::pair<MeshPart, std::string>> parts;
        for (MeshPart& tile : tiles) parts.push_back({std::move(tile), material});
        return parts;
    };
    root(b.meshNode("Headland", b.mesh("Headland", tiled(headland(kTerraceHalfX, kTerraceHalfZ), "hillside")),
                    {0.0f, 0.0f, 0.0f}));
    root(b.meshNode("Sea", b.mesh("Sea", tiled(sea(), "sea")), {0.0f, 0.0f, 0.0f}));
    root(b.meshNode("Village", b.mesh("Village", village()), {0.0f, 0.0f, 0.0f}));

    root(b.meshNode("Water", b.mesh("WaterSurface", {{waterSurface(), "water"}}), {0.0f, 0.0f, 0.0f}));
    {
        std::vector<MeshPart> deck = terraceDeck();
        root(b.meshNode("Deck", b.mesh("TerraceDeck", {{std::move(deck[0]), "deck_wood"}, {std::move(deck[1]), "deck_wood"},
                                                       {std::move(deck[2]), "deck_wood"}, {std::move(deck[3]), "deck_wood"},
                                                       {std::move(deck[4]), "deck_wood"}}),
                        {0.0f, 0.0f, 0.0f}));
    }
    root(b.meshNode("Coping", b.mesh("PoolCoping", {{poolCoping(), "sandstone"}}), {0.0f, 0.0f, 0.0f}));
    root(b.meshNode("TerraceWalls", b.mesh("TerraceWalls", {{terraceWalls(), "sandstone"}}), {0.0f, 0.0f, 0.0f}));

    // Colonnade: two rows of columns carrying an architrave, wooden beams across the pool.
    GltfNode colonnadeNode;
    colonnadeNode.name = "Colonnade";
    int colonnade = root(b.node(colonnadeNode));
    int columnMesh = b.mesh("Column", {{column(), "sandstone"}});
    int index = 0;
    for (float z : {-kColumnRowZ, kColumnRowZ})
        for (float x : kColumnXs)
            b.child(colonnade, b.meshNode("Column." + std::to_string(index++), columnMesh, {x, kDeckY, z}));
    MeshPart architrave;
    addBox(architrave, {-11.2f, 0.0f, -0.45f}, {11.2f, 0.6f, 0.45f}, 0.5f, true);
    int architraveMesh = b.mesh("Architrave", {{std::move(architrave), "sandstone"}});
    b.child(colonnade, b.meshNode("Architrave.North", architraveMesh, {0.0f, kColumnTopY, -kColumnRowZ}));
    b.child(colonnade, b.meshNode("Architrave.South", architraveMesh, {0.0f, kColumnTopY, kColumnRowZ}));
    MeshPart beam;
    addBox(beam, {-0.12f, 0.0f, -9.8f}, {0.12f, kBeamTopY - kBeamBottomY, 9.8f}, 0.5f, true);
    int beamMesh = b.mesh("PergolaBeam", {{std::move(beam), "chipped_paint"}});
    index = 0;
    for (float x : {-10.0f, -7.5f, -5.0f, -2.5f, 0.0f, 2.5f, 5.0f, 7.5f, 10.0f})
        b.child(colonnade, b.meshNode("Beam." + std::to_string(index++), beamMesh, {x, kBeamBottomY, 0.0f}));

    // Benches facing the pool behind the colonnade.
    GltfNode benchesNode;
    benchesNode.name = "Benches";
    int benches = root(b.node(benchesNode));
    int benchMesh = b.mesh("Bench", bench());
    index = 0;
    for (float z : {-11.5f, 11.5f}) {
        for (float x : {-5.0f, 5.0f}) {
            GltfNode n;
            n.name = "Bench." + std::to_string(index++);
            n.mesh = benchMesh;
            n.translation = glm::vec3(x, kDeckY, z);
            if (z > 0.0f) n.rotation = glm::angleAxis(kPi, glm::vec3(0.0f, 1.0f, 0.0f));
            b.child(benches, b.node(n));
        }
    }

    // Painted planters with shrubs in the corners.
    GltfNode plantersNode;
    plantersNode.name = "Planters";
    int planters = root(b.node(plantersNode));
    int planterMesh = b.mesh("Planter", {{planter(), "chipped_paint"}});
    int shrubMesh = b.mesh("Shrub", {{shrub(), "foliage"}});
    index = 0;
    for (float z : {-11.8f, 11.8f}) {
        for (float x : {-17.0f, 17.0f}) {
            int p = b.meshNode("Planter." + std::to_string(index), planterMesh, {x, kDeckY, z});
            GltfNode plant;
            plant.name = "Shrub." + std::to_string(index);
            plant.mesh = shrubMesh;
            // Each shrub turned differently so the four do not look cloned.
            plant.rotation = glm::angleAxis(0.7f + 1.3f * static_cast<float>(index), glm::vec3(0.0f, 1.0f, 0.0f));
            b.child(p, b.node(plant));
            b.child(planters, p);
            ++index;
        }
    }

    root(b.meshNode("PoolLamps", b.mesh("PoolLamps", poolLamps()), {0.0f, 0.0f, 0.0f}));
    int amphoraMesh = b.mesh("Amphora", {{amphora(), "terracotta"}});
    GltfNode jar;
    jar.name = "Amphora";
    jar.mesh = amphoraMesh;
    jar.translation = glm::vec3(-7.1f, kFloorY, 0.9f);
    jar.rotation = glm::angleAxis(0.6f, glm::vec3(0.0f, 1.0f, 0.0f));
    jar.scale = glm::vec3(1.6f);
    root(b.node(jar));
    // The second lies on its side (its axis turned from y to x), resting on its belly.
    GltfNode fallen;
    fallen.name = "Amphora.Fallen";
    fallen.mesh = amphoraMesh;
    fallen.translation = glm::vec3(-7.7f, kFloorY + 0.25f, -1.3f);
    fallen.rotation = glm::angleAxis(0.4f, glm::vec3(0.0f, 1.0f, 0.0f)) *
                      glm::angleAxis(-kPi / 2.0f + 0.08f, glm::vec3(0.0f, 0.0f, 1.0f));
    root(b.node(fallen));
    root(b.meshNode("PoolLadder", b.mesh("PoolLadder", {{poolLadder(), "brushed_steel"}}), {0.0f, 0.0f, 0.0f}));

    // The glass sphere floating above the water.
    GltfNode sphereNode;
    sphereNode.name = "GlassSphere";
    sphereNode.mesh = b.mesh("GlassSphere", {{sphere(1.1f, 32, 64, 2.0f, 1.0f), "glass"}});
    sphereNode.translation = sphereCentre(0.0f);
    sphereNode.rotation = sphereSpin(0.0f);
    sphereNode.refractive = true;
    int glassSphere = root(b.node(sphereNode));

    // The gem on its marble pedestal: refractive, with an opaque golden core as its child.
    // Three tinted glass vases of different sizes on the deck beside the gem's pedestal.
    int vaseMesh = b.mesh("Vase", {{vase(), "tinted_glass"}});
    const struct {
        glm::vec3 at;
        float size;
    } vases[] = {{{14.7f, kDeckY, 1.9f}, 1.0f}, {{15.2f, kDeckY, 2.55f}, 1.45f}, {{14.4f, kDeckY, 2.7f}, 0.75f}};
    index = 0;
    for (const auto& v : vases) {
        GltfNode n;
        n.name = "Vase." + std::to_string(index++);
        n.mesh = vaseMesh;
        n.translation = v.at;
        n.scale = glm::vec3(v.size);
        root(b.node(n));
    }
    root(b.meshNode("Pedestal", b.mesh("Pedestal", {{pedestal(), "marble"}}), {kGemRest.x, kDeckY, kGemRest.z}));
    GltfNode gemNode;
    gemNode.name = "Gem";
    gemNode.mesh = b.mesh("Gem", {{[] { MeshPart p; addGem(p, 0.55f); return p; }(), "glass"}});
    gemNode.translation = gemCentre(0.0f);
    gemNode.rotation = gemSpin(0.0f);
    gemNode.refractive = true;
    int gem = root(b.node(gemNode));
    b.child(gem, b.meshNode("GemCore", b.mesh("GemCore", {{sphere(0.16f, 16, 32, 1.0f, 1.0f), "hammered_brass"}}),
                            {0.0f, 0.0f, 0.0f}));

    // The armillary sculpture on a stone block at the west end.
    MeshPart block;
    addBox(block, {-0.7f, 0.0f, -0.7f}, {0.7f, 0.8f, 0.7f}, 0.5f, false);
    root(b.meshNode("SculptureBase", b.mesh("SculptureBase", {{std::move(block), "sandstone"}}),
                    {kArmillaryCentre.x, kDeckY, kArmillaryCentre.z}));
    GltfNode armNode;
    armNode.name = "Armillary";
    armNode.mesh = b.mesh("ArmillaryOuter", {{armillaryOuter(), "hammered_brass"}});
    armNode.translation = kArmillaryCentre;
    armNode.rotation = armillaryTurn(0.0f);
    int armillary = root(b.node(armNode));
    GltfNode innerNode;
    innerNode.name = "ArmillaryInner";
    innerNode.mesh = b.mesh("ArmillaryInner", {{ring(0.78f, 0.04f, 80), "tempered_steel"}});
    innerNode.rotation = armillaryInnerTurn(0.0f);
    int armillaryInner = b.node(innerNode);
    b.child(armillary, armillaryInner);
    b.child(armillary, b.meshNode("ArmillaryCore", b.mesh("ArmillaryCore", {{sphere(0.34f, 24, 48, 1.0f, 1.0f), "marble"}}),
                                  {0.0f, 0.0f, 0.0f}));

    // A life ring drifting on the water.
    GltfNode ringNode;
    ringNode.name = "LifeRing";
    ringNode.mesh = b.mesh("LifeRing", {{ring(0.42f, 0.11f, 48), "life_ring"}});
    ringNode.translation = ringPosition(0.0f);
    ringNode.rotation = ringTilt(0.0f);
    int lifeRing = root(b.node(ringNode));

    // Lights: the named node places the light, its first child references it.
    // Intensities in candela as Blender writes a lamp of P watts: P x 683 / (4 pi). A spot's
    // outer cone is half its spot size, the inner one the outer times (1 - blend).
    struct LightSpec {
        const char* name;
        glm::vec3 color;
        float intensity;
        glm::vec3 position;
        std::optional<glm::vec2> cone;
    };
    const float pergolaSpotOuter = glm::radians(35.0f);
    // The lamps are a little dimmer than first set (x 0.92) since the lit pass's specular follows
    // glTF's height-correlated visibility, which gives rough surfaces brighter highlights.
    const float lampScale = 0.92f;
    const LightSpec lightSpecs[] = {
        {"Light", {1.0f, 0.80f, 0.58f}, 600000.0f * lampScale, {-15.0f, 27.0f, -12.0f}, {}},
        {"Light.001", {0.58f, 0.72f, 1.0f}, 350000.0f * lampScale, {17.0f, 23.0f, 13.0f}, {}},
        {"Light.002", {1.0f, 0.62f, 0.30f}, 25000.0f * lampScale, lanternPosition(0.0f), {}},
        {"Light.003", {0.82f, 0.88f, 1.0f}, 120000.0f * lampScale, moonPosition(0.0f), {}},
        // A 600 W spot under the pergola throwing a warm cone on the north deck, spot size 70
        // degrees, blend 0.25.
        {"Light.004", {1.0f, 0.78f, 0.52f}, 600.0f * 683.0f / (4.0f * kPi) * lampScale, kPergolaLamp,
         glm::vec2(pergolaSpotOuter * 0.75f, pergolaSpotOuter)},
    };
    std::vector<int> lightNodes;
    for (const LightSpec& def : lightSpecs) {
        b.doc.lights.push_back({def.name, def.color, def.intensity, def.cone});
        GltfNode holder;
        holder.name = def.name;
        holder.translation = def.position;
        int n = root(b.node(holder));
        GltfNode ref;
        ref.name = std::string(def.name) + "_Orientation";
        ref.rotation = kDownOrientation;
        ref.light = static_cast<int>(b.doc.lights.size() - 1);
        b.child(n, b.node(ref));
        lightNodes.push_back(n);
    }
    // The lantern rides with Light.002: a second, mesh child of the animated light node.
    b.child(lightNodes[2], b.meshNode("LanternBody", b.mesh("LanternBody", lanternBody()),
                                      {0.0f, 0.0f, 0.0f}));
    // The pergola lamp's shade rides with Light.004 the same way; the light points down the
    // -Z axis of its orientation child, straight down.
    b.child(lightNodes[4], b.meshNode("PergolaLamp", b.mesh("PergolaLamp", pergolaLamp()),
                                      {0.0f, 0.0f, 0.0f}));

    // The camera.
    b.doc.cameras.push_back({"Camera", 0.75f, 0.1f, 1000.0f, 16.0f / 9.0f});
    std::vector<Shot> shots = cameraShots();
    checkCameraPath(shots, problems);
    GltfNode cameraNode;
    cameraNode.name = "Camera";
    cameraNode.translation = cameraPosition(shots, 0.0f);
    cameraNode.rotation = cameraRotation(cameraPosition(shots, 0.0f), cameraTarget(shots, 0.0f));
    int camera = root(b.node(cameraNode));
    GltfNode lens;
    lens.name = "Camera_Orientation";
    lens.camera = 0;
    lens.rotation = kDownOrientation;
    b.child(camera, b.node(lens));

    // Animations, one per animated node: the importer keys a clip by its first channel's node.
    const float step = 0.5f;
    auto animation = [&](const char* name, std::vector<GltfChannel> channels) {
        b.doc.animations.push_back({name, std::move(channels)});
    };
    animation("CameraPath", {sample(camera, "translation", 0.25f, [&](float t) { return cameraPosition(shots, t); }),
                             sample(camera, "rotation", 0.25f, [&](float t) {
                                 return cameraRotation(cameraPosition(shots, t), cameraTarget(shots, t));
                             })});
    animation("SphereFloat", {sample(glassSphere, "translation", step, sphereCentre, true),
                              sample(glassSphere, "rotation", step, sphereSpin)});
    animation("GemSpin", {sample(gem, "rotation", step, gemSpin), sample(gem, "translation", step, gemCentre, true)});
    animation("ArmillaryTurn",
              {sample(armillary, "rotation", step, armillaryTurn),
               sample(armillary, "translation", kDemoSeconds, [](float) { return kArmillaryCentre; }, true)});
    animation("ArmillaryInnerTurn", {sample(armillaryInner, "rotation", step, armillaryInnerTurn)});
    animation("LanternOrbit", {sample(lightNodes[2], "translation", step, lanternPosition, true),
                               sample(lightNodes[2], "rotation", step, lanternSpin),
                               sample(lightNodes[2], "scale", step, lanternScale)});
    animation("MoonDrift", {sample(lightNodes[3], "translation", step, moonPosition)});
    animation("LifeRingDrift", {sample(lifeRing, "translation", step, ringPosition, true),
                                sample(lifeRing, "rotation", step, ringTilt)});

    addDeformingElements(b.doc, roots, problems);
    b.doc.roots = roots;
    return std::move(b.doc);
}

} // namespace assetgen
