/*
 * Builds triangle meshes by appending vertices and indices to a MeshPart that may already hold
 * other shapes. Quads and boxes all end in the grid quad; spheres and tubes are revolved about +Y
 * at the origin and then moved into place; the torus and the gem write their own triangles. New
 * indices are offset by the vertex count found on entry, so one part can gather many shapes.
 * Triangles wind counter-clockwise seen from the side their normals point to. Tangents are derived
 * from finished positions, normals and UVs, so compute them after the last transform.
 */
#include "geometry.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <cstdio>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// `normal` and `right` must be perpendicular unit vectors, because their cross product serves as
// the face's up direction and is not normalised.
void addFace(MeshPart& part, glm::vec3 centre, glm::vec3 normal, glm::vec3 right, float halfRight, float halfUp,
             float uvPerMetre) {
    // Looking at the front, u grows to the right and v grows downwards, as in the image.
    glm::vec3 up = glm::cross(normal, right);
    glm::vec3 p0 = centre - right * halfRight - up * halfUp;
    glm::vec3 p1 = centre + right * halfRight - up * halfUp;
    glm::vec3 p2 = centre + right * halfRight + up * halfUp;
    glm::vec3 p3 = centre - right * halfRight + up * halfUp;
    // UVs come from the position in part space, not from the face's own corner, so coplanar faces
    // of neighbouring boxes continue the same texture without a jump.
    auto uvOf = [&](glm::vec3 p) { return glm::vec2(glm::dot(p, right), -glm::dot(p, up)) * uvPerMetre; };
    addQuad(part, p0, p1, p2, p3, uvOf(p0), uvOf(p1), uvOf(p2), uvOf(p3));
}

} // namespace

void addTriangle(MeshPart& part, const Vertex& a, const Vertex& b, const Vertex& c) {
    uint32_t base = static_cast<uint32_t>(part.vertices.size());
    part.vertices.push_back(a);
    part.vertices.push_back(b);
    part.vertices.push_back(c);
    part.indices.insert(part.indices.end(), {base, base + 1, base + 2});
}

// Corners run counter-clockwise seen from the front: p0 to p1 is the bottom edge and p3 to p2 the
// top edge, with t0 to t3 in the same order.
void addQuad(MeshPart& part, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, glm::vec2 t0, glm::vec2 t1,
             glm::vec2 t2, glm::vec2 t3) {
    addGridQuad(part, p0, p1, p2, p3, t0, t1, t2, t3, 1, 1);
}

// Both `nu` and `nv` must be at least 1, since they divide the loop counters. The grid gets (nu +
// 1) * (nv + 1) vertices and 2 * nu * nv triangles: 2 by 1 cells give 6 vertices and 4 triangles.
void addGridQuad(MeshPart& part, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, glm::vec2 t0, glm::vec2 t1,
                 glm::vec2 t2, glm::vec2 t3, int nu, int nv) {
    // One flat normal serves the whole grid, taken from the first three corners. They must not lie
    // on one line, or the cross product is zero and cannot be normalised.
    glm::vec3 normal = glm::normalize(glm::cross(p1 - p0, p2 - p0));
    uint32_t base = static_cast<uint32_t>(part.vertices.size());
    for (int j = 0; j <= nv; ++j) {
        float b = static_cast<float>(j) / nv;
        for (int i = 0; i <= nu; ++i) {
            float a = static_cast<float>(i) / nu;
            glm::vec3 bottom = glm::mix(p0, p1, a), top = glm::mix(p3, p2, a);
            glm::vec2 tb = glm::mix(t0, t1, a), tt = glm::mix(t3, t2, a);
            part.vertices.push_back({glm::mix(bottom, top, b), normal, glm::mix(tb, tt, b)});
        }
    }
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            // Rows are nu + 1 vertices long, so the vertex above is that far ahead. With nu = 2,
            // cell i = 1 of row 0 uses base + 1, + 2, + 5 and + 4.
            uint32_t v0 = base + j * (nu + 1) + i;
            uint32_t v1 = v0 + 1;
            uint32_t v3 = v0 + (nu + 1);
            uint32_t v2 = v3 + 1;
            part.indices.insert(part.indices.end(), {v0, v1, v2, v0, v2, v3});
        }
    }
}

// `lo` must be below `hi` on each axis, otherwise the half extents turn negative and the faces
// come out mirrored. Leaving out the bottom saves a face that rests on something.
void addBox(MeshPart& part, glm::vec3 lo, glm::vec3 hi, float uvPerMetre, bool withBottom) {
    glm::vec3 c = (lo + hi) * 0.5f;
    glm::vec3 h = (hi - lo) * 0.5f;
    addFace(part, {hi.x, c.y, c.z}, {1, 0, 0}, {0, 0, -1}, h.z, h.y, uvPerMetre);
    addFace(part, {lo.x, c.y, c.z}, {-1, 0, 0}, {0, 0, 1}, h.z, h.y, uvPerMetre);
    addFace(part, {c.x, c.y, hi.z}, {0, 0, 1}, {1, 0, 0}, h.x, h.y, uvPerMetre);
    addFace(part, {c.x, c.y, lo.z}, {0, 0, -1}, {-1, 0, 0}, h.x, h.y, uvPerMetre);
    addFace(part, {c.x, hi.y, c.z}, {0, 1, 0}, {1, 0, 0}, h.x, h.z, uvPerMetre);
    if (withBottom) addFace(part, {c.x, lo.y, c.z}, {0, -1, 0}, {1, 0, 0}, h.x, h.z, uvPerMetre);
}

// Revolves the profile about the Y axis. It needs at least one point, as n - 1 is unsigned, and
// neighbouring points must differ so that each segment has a direction. Every segment writes its
// own two rings, which lets a profile point carry different normals on its two sides.
void addLathe(MeshPart& part, std::vector<ProfilePoint> profile, int segments, float uRepeat, float vPerMetre) {
    size_t n = profile.size();
    // Segment normals in the (r, y) plane: the surface lies to the left of the profile direction.
    std::vector<glm::vec2> segNormal(n - 1);
    std::vector<float> arc(n, 0.0f);
    for (size_t i = 0; i + 1 < n; ++i) {
        float dr = profile[i + 1].r - profile[i].r, dy = profile[i + 1].y - profile[i].y;
        // A segment running straight up gives (1, 0), away from the axis, so an outer wall has to
        // be listed from bottom to top.
        segNormal[i] = glm::normalize(glm::vec2(dy, -dr));
        arc[i + 1] = arc[i] + std::sqrt(dr * dr + dy * dy);
    }
    float total = arc[n - 1];
    for (size_t i = 0; i + 1 < n; ++i) {
        // Normals at both ends of this segment.
        glm::vec2 ends[2];
        for (int e = 0; e < 2; ++e) {
            size_t p = i + e;
            const ProfilePoint& pp = profile[p];
            // An explicit normal on the profile point overrides both the smoothing and the crease
            // flag; (0, 0) means none was given.
            if (pp.nr != 0.0f || pp.ny != 0.0f) {
                ends[e] = glm::normalize(glm::vec2(pp.nr, pp.ny));
                continue;
            }
            glm::vec2 nrm = segNormal[i];
            // For the first segment i - 1 wraps around, so `other` may be used as an index only
            // after `hasOther` has been checked.
            size_t other = e == 0 ? i - 1 : i + 1;
            bool hasOther = e == 0 ? i > 0 : i + 1 < n - 1;
            // Smooths joints that bend by less than about 35 degrees (cosine 0.82): a 30 degree
            // bend (0.87) is averaged, a 45 degree one (0.71) stays sharp. Both segments at the
            // joint compute the same sum, so their duplicated vertices shade alike.
            if (hasOther && !pp.crease && glm::dot(segNormal[other], segNormal[i]) > 0.82f)
                nrm = glm::normalize(segNormal[other] + segNormal[i]);
            ends[e] = nrm;
        }
        uint32_t base = static_cast<uint32_t>(part.vertices.size());
        for (int e = 0; e < 2; ++e) {
            const ProfilePoint& pp = profile[i + e];
            for (int s = 0; s <= segments; ++s) {
                float theta = 2.0f * kPi * static_cast<float>(s) / segments;
                float sn = std::sin(theta), cs = std::cos(theta);
                // The last column repeats the first with exact values, because the sine of a
                // rounded 2 pi is not zero and would leave a hairline gap. It stays a separate
                // vertex since its u is uRepeat instead of 0.
                if (s == segments) {
                    sn = 0.0f;
                    cs = 1.0f;
                }
                Vertex v;
                v.position = {pp.r * sn, pp.y, pp.r * cs};
                v.normal = glm::normalize(glm::vec3(ends[e].x * sn, ends[e].y, ends[e].x * cs));
                v.uv = {uRepeat * static_cast<float>(s) / segments, (total - arc[i + e]) * vPerMetre};
                part.vertices.push_back(v);
            }
        }
        // On the axis a whole ring collapses into one point, so one triangle of each quad would
        // have no area and is left out. The comparison is exact: a radius that is merely tiny
        // still gets both triangles.
        bool lowPole = profile[i].r == 0.0f, highPole = profile[i + 1].r == 0.0f;
        for (int s = 0; s < segments; ++s) {
            uint32_t v0 = base + s, v1 = base + s + 1;
            uint32_t v3 = base + (segments + 1) + s, v2 = v3 + 1;
            if (lowPole && highPole) continue;
            if (lowPole) part.indices.insert(part.indices.end(), {v0, v2, v3});
            else if (highPole) part.indices.insert(part.indices.end(), {v0, v1, v2});
            else part.indices.insert(part.indices.end(), {v0, v1, v2, v0, v2, v3});
        }
    }
}

void addSphere(MeshPart& part, glm::vec3 centre, float radius, int rings, int segments, float uRepeat, float vRepeat) {
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= rings; ++i) {
        float phi = kPi * static_cast<float>(i) / rings;
        // Forces an exact zero at the top, where the sine of the rounded pi is not, so that
        // addLathe recognises the pole.
        float sn = i == rings ? 0.0f : std::sin(phi);
        float cs = std::cos(phi);
        profile.push_back({radius * sn, -radius * cs, sn, -cs});
    }
    size_t first = part.vertices.size();
    // The lathe measures its profile along chords, so v spans slightly less than vRepeat: with 4
    // rings the chords add up to 3.06 radii instead of pi, about 97 percent.
    addLathe(part, profile, segments, uRepeat, vRepeat / (kPi * radius));
    transformPart(part, first, glm::translate(glm::mat4(1.0f), centre));
}

// Lies around the Y axis, centred on the origin. `ringRadius` should exceed `tubeRadius`, or the
// inner side of the tube crosses the axis.
void addTorus(MeshPart& part, float ringRadius, float tubeRadius, int ringSegments, int tubeSegments, float uRepeat,
              float vRepeat) {
    uint32_t base = static_cast<uint32_t>(part.vertices.size());
    for (int j = 0; j <= tubeSegments; ++j) {
        float b = 2.0f * kPi * static_cast<float>(j) / tubeSegments;
        // As in addLathe, the closing row and column reuse the exact starting angle, so the seams
        // meet while their UVs differ.
        float cb = j == tubeSegments ? 1.0f : std::cos(b), sb = j == tubeSegments ? 0.0f : std::sin(b);
        for (int i = 0; i <= ringSegments; ++i) {
            float a = 2.0f * kPi * static_cast<float>(i) / ringSegments;
            float ca = i == ringSegments ? 1.0f : std::cos(a), sa = i == ringSegments ? 0.0f : std::sin(a);
            float rr = ringRadius + tubeRadius * cb;
            Vertex v;
            v.position = {rr * sa, tubeRadius * sb, rr * ca};
            v.normal = glm::normalize(glm::vec3(cb * sa, sb, cb * ca));
            v.uv = {uRepeat * static_cast<float>(i) / ringSegments,
                    vRepeat * (1.0f - static_cast<float>(j) / tubeSegments)};
            part.vertices.push_back(v);
        }
    }
    for (int j = 0; j < tubeSegments; ++j) {
        for (int i = 0; i < ringSegments; ++i) {
            uint32_t v0 = base + j * (ringSegments + 1) + i, v1 = v0 + 1;
            uint32_t v3 = v0 + (ringSegments + 1), v2 = v3 + 1;
            part.indices.insert(part.indices.end(), {v0, v1, v2, v0, v2, v3});
        }
    }
}

// `from` and `to` must differ, because the axis is divided by its length.
void addTube(MeshPart& part, glm::vec3 from, glm::vec3 to, float radius, int segments, float uvPerMetre) {
    float length = glm::length(to - from);
    // A whole number of repeats makes the texture meet itself at the seam: radius 0.1 at 4 per
    // metre gives 2.51, rounded to 3. Thin tubes get at least one.
    float uRepeat = std::max(1.0f, std::round(2.0f * kPi * radius * uvPerMetre));
    size_t first = part.vertices.size();
    // Bottom cap, side and top cap as separate lathes so the rims stay sharp.
    addLathe(part, {{0.0f, 0.0f}, {radius, 0.0f}}, segments, uRepeat, uvPerMetre);
    addLathe(part, {{radius, 0.0f}, {radius, length}}, segments, uRepeat, uvPerMetre);
    addLathe(part, {{radius, length}, {0.0f, length}}, segments, uRepeat, uvPerMetre);
    glm::vec3 dir = (to - from) / length;
    glm::quat q = glm::rotation(glm::vec3(0.0f, 1.0f, 0.0f), dir);
    // The tube stands on the origin along +Y, so it has to be turned first and moved second; the
    // matrix product applies its right-hand factor first.
    transformPart(part, first, glm::translate(glm::mat4(1.0f), from) * glm::toMat4(q));
}

// The girdle corners sit half a step (22.5 degrees) between the table corners, so the crown is a
// band of alternating triangles. Each side adds four facets, 32 in all, and none share vertices,
// which keeps the edges sharp.
void addGem(MeshPart& part, float radius) {
    const int sides = 8;
    const float tableRadius = 0.55f * radius, tableHeight = 0.42f * radius, pavilionDepth = 0.95f * radius;
    std::vector<glm::vec3> table, girdle;
    for (int i = 0; i < sides; ++i) {
        float a = 2.0f * kPi * i / sides;
        float b = a + kPi / sides;
        table.push_back({tableRadius * std::sin(a), tableHeight, tableRadius * std::cos(a)});
        girdle.push_back({radius * std::sin(b), 0.0f, radius * std::cos(b)});
    }
    glm::vec3 top{0.0f, tableHeight, 0.0f}, bottom{0.0f, -pavilionDepth, 0.0f};
    glm::vec3 centroid{0.0f, 0.0f, 0.0f};
    auto facet = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        // The gem is convex about its centre, so every facet faces away from it.
        if (glm::dot(n, (a + b + c) / 3.0f - centroid) < 0.0f) {
            // Swapping two corners reverses the winding, so the normal must be negated with it to
            // keep the two in agreement.
            std::swap(b, c);
            n = -n;
        }
        auto uvOf = [&](glm::vec3 p) { return glm::vec2(p.x, p.z) / (2.0f * radius) + 0.5f; };
        addTriangle(part, {a, n, uvOf(a)}, {b, n, uvOf(b)}, {c, n, uvOf(c)});
    };
    for (int i = 0; i < sides; ++i) {
        int j = (i + 1) % sides;
        facet(top, table[i], table[j]);
        facet(table[i], girdle[i], table[j]);
        facet(girdle[i], girdle[j], table[j]);
        facet(girdle[i], bottom, girdle[j]);
    }
}

// Changes only the vertices from `firstVertex` to the end, so a shape just appended can be placed
// without disturbing earlier ones. The matrix must be invertible. A mirroring matrix leaves the
// index order alone, so the triangles then wind against their normals and checkPart reports them.
void transformPart(MeshPart& part, size_t firstVertex, const glm::mat4& matrix) {
    // The inverse transpose keeps normals perpendicular under uneven scaling: with x doubled,
    // (0.71, 0.71, 0) becomes (0.45, 0.89, 0).
    glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(matrix)));
    for (size_t i = firstVertex; i < part.vertices.size(); ++i) {
        Vertex& v = part.vertices[i];
        v.position = glm::vec3(matrix * glm::vec4(v.position, 1.0f));
        v.normal = glm::normalize(normalMatrix * v.normal);
    }
}

// `other` must be a different part, since its vertices are inserted while being read.
void appendPart(MeshPart& part, const MeshPart& other) {
    uint32_t base = static_cast<uint32_t>(part.vertices.size());
    part.vertices.insert(part.vertices.end(), other.vertices.begin(), other.vertices.end());
    for (uint32_t i : other.indices) part.indices.push_back(base + i);
}

std::vector<glm::vec4> computeTangents(const MeshPart& part) {
    std::vector<glm::vec3> along(part.vertices.size(), glm::vec3(0.0f)), up(part.vertices.size(), glm::vec3(0.0f));
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        uint32_t i0 = part.indices[t], i1 = part.indices[t + 1], i2 = part.indices[t + 2];
        glm::vec3 e1 = part.vertices[i1].position - part.vertices[i0].position;
        glm::vec3 e2 = part.vertices[i2].position - part.vertices[i0].position;
        glm::vec2 d1 = part.vertices[i1].uv - part.vertices[i0].uv;
        glm::vec2 d2 = part.vertices[i2].uv - part.vertices[i0].uv;
        // Solves the two edges for the position change per unit of u and v. Edges (1,0,0) and
        // (0,1,0) with UV steps (2,0) and (0,-2) give det = -4, dpdu = (0.5,0,0) and dpdv =
        // (0,-0.5,0). Triangles without UV area are skipped, as the division would fail.
        float det = d1.x * d2.y - d2.x * d1.y;
        if (std::fabs(det) < 1e-12f) continue;
        glm::vec3 dpdu = (e1 * d2.y - e2 * d1.y) / det;
        glm::vec3 dpdv = (e2 * d1.x - e1 * d2.x) / det;
        for (uint32_t i : {i0, i1, i2}) {
            along[i] += dpdu;
            // Subtracted because v grows downwards, so `up` points to the top of the image.
            up[i] -= dpdv;
        }
    }
    std::vector<glm::vec4> tangents(part.vertices.size());
    for (size_t i = 0; i < part.vertices.size(); ++i) {
        glm::vec3 n = part.vertices[i].normal;
        // Removes the part along the normal, since the sum over neighbouring triangles need not be
        // perpendicular to it.
        glm::vec3 t = along[i] - n * glm::dot(n, along[i]);
        if (glm::length(t) < 1e-6f) {
            // No usable UV gradient here: any direction across the normal will do.
            t = std::fabs(n.x) < 0.9f ? glm::cross(n, glm::vec3(1.0f, 0.0f, 0.0f)) : glm::cross(n, glm::vec3(0.0f, 1.0f, 0.0f));
        }
        t = glm::normalize(t);
        // The sign tells whether cross(n, t) points to the image's top; mirrored UVs give -1.
        float w = glm::dot(glm::cross(n, t), up[i]) < 0.0f ? -1.0f : 1.0f;
        tangents[i] = glm::vec4(t, w);
    }
    return tangents;
}

// Returns the first problem found, or an empty string if there is none. Indices must already be
// below the vertex count, as they are used directly.
std::string checkPart(const MeshPart& part) {
    char text[200];
    for (size_t i = 0; i < part.vertices.size(); ++i) {
        const Vertex& v = part.vertices[i];
        bool finite = std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z) &&
                      std::isfinite(v.uv.x) && std::isfinite(v.uv.y);
        float len = glm::length(v.normal);
        // Written as a negated "less than" so that a NaN length, for which every comparison is
        // false, is reported too.
        if (!finite || !(std::fabs(len - 1.0f) < 1e-4f)) {
            std::snprintf(text, sizeof(text), "vertex %zu is not finite or its normal is not unit length", i);
            return text;
        }
    }
    if (part.indices.size() % 3 != 0) return "index count is not a multiple of 3";
    for (size_t t = 0; t < part.indices.size(); t += 3) {
        const Vertex& a = part.vertices[part.indices[t]];
        const Vertex& b = part.vertices[part.indices[t + 1]];
        const Vertex& c = part.vertices[part.indices[t + 2]];
        glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        float area2 = glm::length(face);
        // This is twice the triangle's area; a right triangle with legs of 0.0003 gives 9e-8 and
        // is reported. Testing it first also keeps the division below from dividing by zero.
        if (!(area2 > 1e-7f)) {
            std::snprintf(text, sizeof(text), "triangle %zu is degenerate", t / 3);
            return text;
        }
        if (glm::dot(face / area2, glm::normalize(a.normal + b.normal + c.normal)) <= 0.0f) {
            std::snprintf(text, sizeof(text), "triangle %zu winds against its normals", t / 3);
            return text;
        }
    }
    return {};
}

} // namespace assetgen
