#include "surroundings.h"

#include "noise.h"
#include "rng.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;
// The plateau under the terrace, a little below the bottom of the deck's skirt (y = 12.2).
constexpr float kPlateauY = 12.0f;
constexpr float kTerraceHalfX = 20.0f;
constexpr float kTerraceHalfZ = 14.5f;
// Half the side of the land grid and of the sea; the camera's far plane is at 1,000 m.
constexpr float kLandReach = 600.0f;
constexpr float kSeaReach = 1000.0f;
constexpr int kLandSteps = 40;  // grid lines either side of the centre

// Noise coordinates: the land spans well under one period, so it does not visibly repeat.
double noiseU(float x) { return x / 1600.0 + 0.5; }

// Grid line k (-kLandSteps..kLandSteps): 2.2 m apart at the terrace, about 25 m at the edge.
float gridLine(int k) {
    float a = static_cast<float>(std::abs(k));
    float c = 2.2f * a + (kLandReach - 2.2f * kLandSteps) * (a / kLandSteps) * (a / kLandSteps);
    return k < 0 ? -c : c;
}

glm::vec3 landNormal(float x, float z) {
    const float e = 0.5f;
    float hx = landHeight(x + e, z) - landHeight(x - e, z);
    float hz = landHeight(x, z + e) - landHeight(x, z - e);
    return glm::normalize(glm::vec3(-hx, 2.0f * e, -hz));
}

// A wall quad from a to b (on the ground plane, y = base), facing (-dz, 0, dx) for the direction
// (dx, dz) from a to b, so walls walked counter-clockwise seen from above face outwards.
void addWall(MeshPart& part, glm::vec3 a, glm::vec3 b, float height) {
    glm::vec3 up{0.0f, height, 0.0f};
    float length = glm::length(b - a);
    addQuad(part, a, b, b + up, a + up, {0.0f, 0.0f}, {length * 0.5f, 0.0f}, {length * 0.5f, height * 0.5f},
            {0.0f, height * 0.5f});
}

}  // namespace

float landHeight(float x, float z) {
    float dx = std::max(std::abs(x) - kTerraceHalfX, 0.0f);
    float dz = std::max(std::abs(z) - kTerraceHalfZ, 0.0f);
    float d = std::sqrt(dx * dx + dz * dz);
    double u = noiseU(x), v = noiseU(z);
    // The headland: a plateau round the terrace, slopes down to below the sea within ~150 m.
    double h = kPlateauY - 18.0 * smoothstep(4.0, 150.0, d);
    // Rocky shoulders and gullies, none on the plateau itself.
    h += 3.0 * fbm(u, v, 24, 4, 501u) * smoothstep(3.0, 30.0, d);
    // A ridge of hills in the north, its foot wandering; its crest about 40 to 80 m high.
    double north = smoothstep(90.0, 360.0, -z + 60.0 * fbm(u, v, 4, 3, 502u));
    double crest = 0.55 + 0.45 * fbm(u, v, 7, 5, 503u);
    h += 85.0 * north * crest;
    // Lower hills round the bays east and west.
    double side = smoothstep(220.0, 480.0, std::abs(x) + 50.0 * fbm(u, v, 5, 3, 504u));
    h += 30.0 * side * (0.5 + 0.5 * fbm(u, v, 9, 4, 505u));
    return static_cast<float>(std::max(h, -9.0));
}

std::vector<MeshPart> headland(float terraceHalfX, float terraceHalfZ) {
    // Tiles of kTile x kTile cells, each its own primitive, so that a view draws only the tiles it
    // sees; neighbouring tiles repeat their shared edge's vertices, which match exactly.
    const int cells = 2 * kLandSteps, kTile = 10;
    // The cells whose every corner lies at least 1.5 m inside the terrace are left out: the deck
    // hides what is under its edge, and the pool's basin reaches down to y = 9.
    auto inside = [&](int i, int j) {
        float x = gridLine(i - kLandSteps), z = gridLine(j - kLandSteps);
        return std::abs(x) < terraceHalfX - 1.5f && std::abs(z) < terraceHalfZ - 1.5f;
    };
    std::vector<MeshPart> tiles;
    for (int tj = 0; tj < cells; tj += kTile) {
        for (int ti = 0; ti < cells; ti += kTile) {
            MeshPart part;
            const int n = kTile + 1;
            for (int j = tj; j <= tj + kTile; ++j) {
                for (int i = ti; i <= ti + kTile; ++i) {
                    float x = gridLine(i - kLandSteps), z = gridLine(j - kLandSteps);
                    part.vertices.push_back({{x, landHeight(x, z), z}, landNormal(x, z), {x * 0.08f, z * 0.08f}});
                }
            }
            for (int j = 0; j < kTile; ++j) {
                for (int i = 0; i < kTile; ++i) {
                    int gi = ti + i, gj = tj + j;
                    if (inside(gi, gj) && inside(gi + 1, gj) && inside(gi, gj + 1) && inside(gi + 1, gj + 1)) continue;
                    uint32_t a = static_cast<uint32_t>(j * n + i), b = a + 1, c = a + n, d = c + 1;
                    // Counter-clockwise seen from above: z grows towards the viewer.
                    part.indices.insert(part.indices.end(), {a, c, b, b, c, d});
                }
            }
            if (!part.indices.empty()) tiles.push_back(std::move(part));
        }
    }
    return tiles;
}

std::vector<MeshPart> sea() {
    // Square cells, grouped in tiles of 4 x 4 like the land; a cell the land covers whole (its
    // corners and middle above the water, inside the land's grid) is left out, so nothing is drawn
    // twice there.
    const int cells = 32, kTile = 4;
    const float size = 2.0f * kSeaReach / cells, uv = 1.0f / 9.0f;
    std::vector<MeshPart> tiles;
    for (int tj = 0; tj < cells; tj += kTile) {
        for (int ti = 0; ti < cells; ti += kTile) {
            MeshPart part;
            for (int j = tj; j < tj + kTile; ++j) {
                for (int i = ti; i < ti + kTile; ++i) {
                    float x0 = -kSeaReach + size * i, x1 = x0 + size, z0 = -kSeaReach + size * j, z1 = z0 + size;
                    bool covered = std::max(std::max(std::abs(x0), std::abs(x1)), std::max(std::abs(z0), std::abs(z1))) <=
                                       kLandReach &&
                                   landHeight(0.5f * (x0 + x1), 0.5f * (z0 + z1)) > 0.5f;
                    for (float x : {x0, x1})
                        for (float z : {z0, z1}) covered = covered && landHeight(x, z) > 0.5f;
                    if (covered) continue;
                    addQuad(part, {x0, 0.0f, z1}, {x1, 0.0f, z1}, {x1, 0.0f, z0}, {x0, 0.0f, z0}, glm::vec2(x0, z1) * uv,
                            glm::vec2(x1, z1) * uv, glm::vec2(x1, z0) * uv, glm::vec2(x0, z0) * uv);
                }
            }
            if (!part.indices.empty()) tiles.push_back(std::move(part));
        }
    }
    return tiles;
}

std::vector<std::pair<MeshPart, std::string>> village() {
    MeshPart walls, roofs, windows;
    Rng rng(2718u);
    std::vector<glm::vec2> placed;
    for (int attempt = 0; attempt < 6000 && placed.size() < 90; ++attempt) {
        glm::vec2 p{static_cast<float>(rng.range(-420.0, 420.0)), static_cast<float>(rng.range(-420.0, 300.0))};
        if (glm::length(p) < 170.0f) continue;
        float h = landHeight(p.x, p.y);
        // On the shore and the lower slopes, where the ground is gentle.
        if (h < 1.0f || h > 12.0f) continue;
        glm::vec3 nrm = landNormal(p.x, p.y);
        if (nrm.y < 0.93f) continue;
        bool crowded = false;
        for (glm::vec2 q : placed) crowded = crowded || glm::length(p - q) < 11.0f;
        if (crowded) continue;
        placed.push_back(p);

        float width = static_cast<float>(rng.range(5.0, 9.0)), depth = static_cast<float>(rng.range(4.0, 6.5));
        int floors = rng.uniform() < 0.35 ? 2 : 1;
        float height = 3.1f * static_cast<float>(floors) + 0.4f;
        float yaw = static_cast<float>(rng.range(0.0, 2.0 * kPi));
        // Sunk into the slope so that no corner floats.
        float base = h - 1.0f;
        glm::mat4 place = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(p.x, base, p.y)), yaw,
                                      glm::vec3(0.0f, 1.0f, 0.0f));
        float hx = 0.5f * width, hz = 0.5f * depth;
        glm::vec3 c[4] = {{-hx, 0.0f, hz}, {hx, 0.0f, hz}, {hx, 0.0f, -hz}, {-hx, 0.0f, -hz}};
        size_t firstWall = walls.vertices.size();
        for (int k = 0; k < 4; ++k) addWall(walls, c[k], c[(k + 1) % 4], height + 1.0f);
        // Gables on the short sides, under the ridge that runs along x.
        float ridge = 0.45f * depth;
        glm::vec3 top{0.0f, height + 1.0f, 0.0f};
        for (float sx : {-1.0f, 1.0f}) {
            glm::vec3 a{sx * hx, 0.0f, sx * hz}, b{sx * hx, 0.0f, -sx * hz};
            glm::vec3 apex{sx * hx, ridge, 0.0f};
            glm::vec3 nrm2{sx, 0.0f, 0.0f};
            addTriangle(walls, {a + top, nrm2, {0.0f, 0.0f}}, {b + top, nrm2, {depth * 0.5f, 0.0f}},
                        {apex + top, nrm2, {depth * 0.25f, ridge * 0.5f}});
        }
        transformPart(walls, firstWall, place);
        size_t firstRoof = roofs.vertices.size();
        const float eave = 0.35f;
        for (float sz : {-1.0f, 1.0f}) {
            glm::vec3 e0{-hx - eave, height + 1.0f - 0.2f, sz * (hz + eave)}, e1{hx + eave, height + 1.0f - 0.2f, sz * (hz + eave)};
            glm::vec3 r0{-hx - eave, height + 1.0f + ridge, 0.0f}, r1{hx + eave, height + 1.0f + ridge, 0.0f};
            if (sz > 0.0f) {
                addQuad(roofs, e0, e1, r1, r0, {0.0f, 0.0f}, {width, 0.0f}, {width, 2.0f}, {0.0f, 2.0f});
            } else {
                addQuad(roofs, e1, e0, r0, r1, {0.0f, 0.0f}, {width, 0.0f}, {width, 2.0f}, {0.0f, 2.0f});
            }
        }
        transformPart(roofs, firstRoof, place);
        // Lit windows, a little in front of the walls; about half of them dark.
        size_t firstWindow = windows.vertices.size();
        for (int k = 0; k < 4; ++k) {
            glm::vec3 a = c[k], b = c[(k + 1) % 4];
            glm::vec3 along = glm::normalize(b - a);
            glm::vec3 out{-along.z, 0.0f, along.x};
            float length = glm::length(b - a);
            int count = std::max(1, static_cast<int>(length / 2.6f));
            for (int f = 0; f < floors; ++f) {
                for (int w = 0; w < count; ++w) {
                    if (rng.uniform() < 0.5) continue;
                    float s = (static_cast<float>(w) + 0.5f) * length / static_cast<float>(count);
                    glm::vec3 m = a + along * s + out * 0.04f + glm::vec3(0.0f, 2.2f + 3.1f * static_cast<float>(f), 0.0f);
                    glm::vec3 hw = along * 0.45f, hh{0.0f, 0.6f, 0.0f};
                    addQuad(windows, m - hw - hh, m + hw - hh, m + hw + hh, m - hw + hh, {0.0f, 0.0f}, {1.0f, 0.0f},
                            {1.0f, 1.0f}, {0.0f, 1.0f});
                }
            }
        }
        transformPart(windows, firstWindow, place);
    }
    return {{std::move(walls), "village_plaster"}, {std::move(roofs), "village_roof"},
            {std::move(windows), "village_window"}};
}

}  // namespace assetgen
