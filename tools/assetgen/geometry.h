#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
};

// One triangle list with one material. Front faces are counter-clockwise seen from outside,
// and normals point outwards.
struct MeshPart {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

// A point of a lathe profile: radius and height, with the outward normal in the (r, y) plane.
struct ProfilePoint {
    float r;
    float y;
    float nr = 0.0f;
    float ny = 0.0f;
    bool crease = false;  // start a new smoothing group here
};

void addTriangle(MeshPart& part, const Vertex& a, const Vertex& b, const Vertex& c);

// A planar quad p0 p1 p2 p3, counter-clockwise seen from its front side, with planar UVs.
void addQuad(MeshPart& part, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, glm::vec2 t0, glm::vec2 t1,
             glm::vec2 t2, glm::vec2 t3);

// The same split into nu x nv quads, UVs interpolated bilinearly.
void addGridQuad(MeshPart& part, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, glm::vec2 t0, glm::vec2 t1,
                 glm::vec2 t2, glm::vec2 t3, int nu, int nv);

// Axis-aligned box; UVs measured in metres times `uvPerMetre`. `withBottom` false leaves out
// the face that rests on the ground.
void addBox(MeshPart& part, glm::vec3 lo, glm::vec3 hi, float uvPerMetre, bool withBottom = true);

// Surface of revolution about the y axis. Profile runs from bottom to top; normals left at
// zero are derived from the profile (smooth except at creases). UV: u around (uRepeat times),
// v along the profile in metres times vPerMetre.
void addLathe(MeshPart& part, std::vector<ProfilePoint> profile, int segments, float uRepeat, float vPerMetre);

void addSphere(MeshPart& part, glm::vec3 centre, float radius, int rings, int segments, float uRepeat, float vRepeat);

// Torus around the y axis in the xz plane; u runs around the ring, v around the tube.
void addTorus(MeshPart& part, float ringRadius, float tubeRadius, int ringSegments, int tubeSegments, float uRepeat,
              float vRepeat);

// Cylinder between two points, with caps.
void addTube(MeshPart& part, glm::vec3 from, glm::vec3 to, float radius, int segments, float uvPerMetre);

// A brilliant-cut gem with flat facets, girdle radius `radius`, centred on the origin.
void addGem(MeshPart& part, float radius);

// Applies `matrix` to every vertex appended since `firstVertex`.
void transformPart(MeshPart& part, size_t firstVertex, const glm::mat4& matrix);

// Appends `other` to `part`.
void appendPart(MeshPart& part, const MeshPart& other);

// Per-vertex tangents for normal mapping, glTF style: xyz along increasing u, and w chosen so
// that cross(normal, xyz) * w points along decreasing v, the "up" of the normal map.
std::vector<glm::vec4> computeTangents(const MeshPart& part);

// Checks finite data, unit normals, no degenerate triangles and that every triangle's winding
// agrees with its vertex normals. Returns an empty string when fine, else a description.
std::string checkPart(const MeshPart& part);

} // namespace assetgen
