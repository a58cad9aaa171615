/*
 * Paints the tiling material textures procedurally and writes them as PNG files. Each material is
 * a function that maps a point (u, v) of the unit square to a Texel, and a table gives it a name,
 * a size and strengths for its relief. For each table row the texel function is sampled once per
 * pixel, the resulting height field is turned into a normal map and crevice occlusion, and the
 * images are saved. The file names are collected in table order, then handed to the decor
 * textures. The first failed write ends the run with an empty list.
 */
#include "textures.h"

#include "decor_textures.h"
#include "image.h"
#include "noise.h"
#include "rng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace assetgen {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// What a material looks like at one point of its texture square. Colours are sRGB-encoded.
struct Texel {
    double r = 0.5, g = 0.5, b = 0.5;
    // Relative height of the surface; it is not written out itself, but the normal map and the
    // occlusion are both derived from it.
    double height = 0.5;
    double roughness = 0.5;
    double metallic = 0.0;
    // Multiplied with the crevice darkening computed from the heights; the material functions here
    // leave it at 1.0, so their occlusion comes from height alone.
    double occlusion = 1.0;
};

using TexelFunction = std::function<Texel(double u, double v)>;

struct SetSpec {
    const char* name;
    int size;
    TexelFunction texel;
    double normalStrength;  // height 1.0 in texels
    // Multiplies how far a texel lies below its blurred surroundings: at 3.0, a texel 0.1 lower
    // gets occlusion 1 - 0.3 = 0.7. At 0 the heights add no darkening.
    double cavity;          // how much crevices darken the occlusion map
    // Reach of the blur to each side, so 6 averages a window of 13 x 13 texels.
    int cavityRadius;       // texels
    bool orm;               // also write a packed occlusion-roughness-metallic texture
};

struct Rgb {
    double r, g, b;
};

Rgb mixRgb(Rgb a, Rgb b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
Rgb scaleRgb(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

void setColor(Texel& t, Rgb c) {
    t.r = c.r;
    t.g = c.g;
    t.b = c.b;
}

// Uses floor rather than truncation so that negative coordinates wrap as well: -0.25 gives 0.75.
double fract(double x) { return x - std::floor(x); }

Texel poolTiles(double u, double v) {
    const int tilesPerSide = 8;
    double tu = u * tilesPerSide, tv = v * tilesPerSide;
    int i = static_cast<int>(std::floor(tu)), j = static_cast<int>(std::floor(tv));
    double fx = tu - i, fy = tv - j;
    double edge = std::min(std::min(fx, 1.0 - fx), std::min(fy, 1.0 - fy));
    // In tile widths, on each side of a joint: the full grout line is 0.07 of a tile, about 4.5
    // texels at 512 pixels with 8 tiles per side.
    const double groutHalf = 0.035;
    // Two ramps start at the same grout edge. The wide one rounds the tile's rim in the height;
    // the narrow one, under a texel wide at 512 pixels, keeps the colour and roughness border
    // crisp.
    double bevel = smoothstep(groutHalf, groutHalf + 0.07, edge);
    double face = smoothstep(groutHalf, groutHalf + 0.012, edge);

    static const Rgb palette[] = {{0.13, 0.52, 0.68}, {0.20, 0.60, 0.74}, {0.09, 0.43, 0.60}, {0.27, 0.67, 0.78}};
    // Hashing the tile's indices gives one value for the whole tile. A pick below 0.06 makes it
    // near-white; otherwise a second hash with its own seed chooses among the four blues.
    double pick = hashUnit(i, j, 11u);
    Rgb tile = pick < 0.06 ? Rgb{0.86, 0.91, 0.92} : palette[hash3(i, j, 12u) % 4u];
    tile = scaleRgb(tile, 0.96 + 0.08 * hashUnit(i, j, 13u) + 0.04 * fbm(u, v, 16, 3, 14u));
    Rgb grout = scaleRgb(Rgb{0.76, 0.78, 0.76}, 0.92 + 0.08 * fbm(u, v, 64, 2, 15u));

    Texel t;
    setColor(t, mixRgb(grout, tile, face));
    t.height = bevel * (0.9 + 0.015 * fbm(u, v, 24, 2, 16u)) + 0.04 * fbm(u, v, 96, 2, 17u) * (1.0 - face);
    t.roughness = mix(0.85, 0.10 + 0.05 * fbm(u, v, 32, 2, 18u), face);
    return t;
}

// Deck planks about 17 cm wide and 2 m long running along u; the square spans 2 m.
Texel deckWood(double u, double v) {
    const int rows = 12;
    double tv = v * rows;
    int row = static_cast<int>(std::floor(tv));
    double fy = tv - row;
    // Each row is shifted by its own amount so that the end seams do not line up. A row holds
    // exactly one plank, which is why the row number also serves as the plank's number below.
    double lu = fract(u + hashUnit(row, 0, 21u));  // 0..1 along the plank, the seam at 0
    int plank = row;
    // Both distances are brought to metres before they are compared, since a row is 2/12 m wide
    // but 2 m long: the middle of a plank is 0.083 m from its sides.
    double toSide = std::min(fy, 1.0 - fy) * (2.0 / rows);  // metres
    double toEnd = std::min(lu, 1.0 - lu) * 2.0;
    double edge = std::min(toSide, toEnd);
    const double gap = 0.003;
    double plankMask = smoothstep(gap, gap + 0.005, edge);

    double tone = 0.82 + 0.3 * hashUnit(plank, 1, 22u);
    // About five rings across the plank, bent by noise stretched along u. The seed changes with
    // the plank, so the grain breaks from board to board, and the gap hides the jump.
    double ringCoord = fy * 5.0 + 2.5 * fbm2(u, v, 2, 10, 3, 23u + plank) + 3.0 * hashUnit(plank, 2, 24u);
    double rings = 0.5 + 0.5 * std::sin(ringCoord * kTwoPi);
    double streak = fbm2(u, v, 2, 160, 3, 25u);
    double weather = smoothstep(-0.2, 0.6, fbm(u, v, 3, 4, 26u));

    Rgb light{0.55, 0.36, 0.21};
    Rgb dark{0.33, 0.20, 0.11};
    Rgb wood = mixRgb(light, dark, std::pow(rings, 3.0) * 0.55 + 0.25 * (0.5 + 0.5 * streak));
    wood = scaleRgb(wood, tone);
    wood = mixRgb(wood, Rgb{0.52, 0.48, 0.43}, 0.18 * weather);

    // Two nail heads near each plank end.
    double nail = 0.0;
    // The end positions are fractions of the 2 m plank, so 0.02 is 4 cm from the seam. The offsets
    // below are converted to metres on both axes, otherwise the heads would come out as ellipses.
    for (double endU : {0.02, 0.98}) {
        for (double sideV : {0.28, 0.72}) {
            double du = (lu - endU) * 2.0, dv = (fy - sideV) * (2.0 / rows);
            double d = std::sqrt(du * du + dv * dv);
            nail = std::max(nail, 1.0 - smoothstep(0.0035, 0.0055, d));
        }
    }

    Texel t;
    Rgb gapColor{0.07, 0.05, 0.04};
    Rgb c = mixRgb(gapColor, wood, plankMask);
    c = mixRgb(c, Rgb{0.36, 0.35, 0.34}, nail);
    setColor(t, c);
    t.height = plankMask * (0.8 + 0.05 * streak + 0.03 * rings) - 0.08 * nail;
    t.roughness = mix(0.92, 0.58 + 0.12 * streak + 0.1 * weather, plankMask);
    t.roughness = mix(t.roughness, 0.45, nail);
    t.metallic = nail;
    return t;
}

// Warm sandstone; the square spans 2 m.
Texel sandstone(double u, double v) {
    double base = fbm(u, v, 4, 5, 31u);
    double detail = fbm(u, v, 32, 3, 32u);
    // Seven whole cycles over v, so that the strata meet again at the top and bottom edges; a
    // fractional count would show a seam.
    double strata = std::sin((v * 7.0 + 0.6 * fbm(u, v, 3, 3, 33u)) * kTwoPi);
    CellSample pits = cellular(u, v, 28, 34u);
    // Only cells whose id is divisible by 9 get a pit, which scatters them irregularly instead of
    // filling the whole cell pattern.
    double pit = (pits.cellId % 9u == 0u) ? 1.0 - smoothstep(0.03, 0.2, pits.f1) : 0.0;
    double crack = smoothstep(0.955, 0.99, ridged(u, v, 3, 4, 35u));
    // The speck grid is finer than the 512-pixel texture: texel x samples cell 2x + 1, so each
    // texel draws its own value and a speck is one texel in size.
    double speck = hashUnit(static_cast<int>(u * 1024.0), static_cast<int>(v * 1024.0), 36u);

    Rgb c = mixRgb(Rgb{0.60, 0.51, 0.40}, Rgb{0.80, 0.71, 0.57}, 0.5 + 0.5 * base);
    c = scaleRgb(c, 1.0 + 0.04 * strata + 0.05 * detail - (speck > 0.985 ? 0.25 : 0.0));
    c = scaleRgb(c, 1.0 - 0.35 * crack - 0.15 * pit);

    Texel t;
    setColor(t, c);
    t.height = 0.5 + 0.22 * base + 0.12 * detail + 0.03 * strata - 0.25 * pit - 0.5 * crack;
    t.roughness = 0.86 + 0.08 * detail + 0.05 * crack;
    return t;
}

// Polished white marble with grey veins; the square spans 2 m.
Texel marble(double u, double v) {
    double warpU = 0.25 * fbm(u, v, 3, 4, 41u);
    double warpV = 0.25 * fbm(u, v, 3, 4, 42u);
    // The coordinates are displaced by noise to make the veins wander, then wrapped back into the
    // square. The high power leaves only the crests of the ridges: 0.9 becomes about 0.35, while
    // 0.5 drops to 0.001.
    double vein = std::pow(ridged(fract(u + warpU), fract(v + warpV), 2, 5, 43u), 10.0);
    // The same two displacements, swapped and one negated, so the thin veins take a different
    // course from the main ones without extra noise calls.
    double fine = std::pow(ridged(fract(u - warpV), fract(v + warpU), 5, 4, 44u), 14.0);
    double cloud = fbm(u, v, 4, 4, 45u);

    Rgb c = scaleRgb(Rgb{0.93, 0.92, 0.89}, 0.97 + 0.03 * cloud);
    c = mixRgb(c, Rgb{0.45, 0.46, 0.50}, 0.85 * vein);
    c = mixRgb(c, Rgb{0.70, 0.64, 0.52}, 0.5 * fine);

    Texel t;
    setColor(t, c);
    t.height = 0.5 - 0.04 * vein + 0.01 * cloud;
    t.roughness = 0.06 + 0.07 * vein + 0.02 * (0.5 + 0.5 * cloud);
    return t;
}

// A straight scratch between two points in texture coordinates. The second end may lie outside
// 0..1; scratchMask wraps it.
struct Scratch {
    double u0, v0, u1, v1;
};

// The fixed seed gives the same scratches on every run. Each one takes four draws in this order,
// so an added or moved draw changes all that follow. The angle stays within half a radian of the u
// axis, roughly along the brushing.
std::vector<Scratch> makeScratches(uint64_t seed, int count) {
    Rng rng(seed);
    std::vector<Scratch> list;
    for (int i = 0; i < count; ++i) {
        double u0 = rng.uniform(), v0 = rng.uniform();
        double angle = rng.range(-0.5, 0.5);
        double length = rng.range(0.05, 0.3);
        list.push_back({u0, v0, u0 + std::cos(angle) * length, v0 + std::sin(angle) * length});
    }
    return list;
}

// Returns 1 on a scratch and 0 away from all of them, from the distance to the nearest point of
// each segment. Overlapping scratches take the maximum, so crossings do not get deeper. With 36
// scratches this is 324 distance tests per texel, which dominates the steel's cost as the list
// grows.
double scratchMask(const std::vector<Scratch>& list, double u, double v) {
    double best = 0.0;
    for (const Scratch& s : list) {
        // Test the point and its wrapped neighbours so scratches cross the seams.
        for (int oy = -1; oy <= 1; ++oy) {
            // One square either way is enough because a scratch is at most 0.3 long. A scratch
            // ending at u = 1.2 is found from u = 0.1 through the copy at 1.1.
            for (int ox = -1; ox <= 1; ++ox) {
                double px = u + ox, py = v + oy;
                double dx = s.u1 - s.u0, dy = s.v1 - s.v0;
                double len2 = dx * dx + dy * dy;
                // Clamping the projection to the segment gives the scratch round ends. The
                // division holds because makeScratches gives lengths of at least 0.05.
                double k = std::clamp(((px - s.u0) * dx + (py - s.v0) * dy) / len2, 0.0, 1.0);
                double ex = px - (s.u0 + k * dx), ey = py - (s.v0 + k * dy);
                double d = std::sqrt(ex * ex + ey * ey);
                best = std::max(best, 1.0 - smoothstep(0.0006, 0.0018, d));
            }
        }
    }
    return best;
}

Texel brushedSteel(double u, double v) {
    // Built once on the first call and then shared, since this function runs for every texel.
    static const std::vector<Scratch> scratches = makeScratches(51u, 36);
    double streak = fbm2(u, v, 2, 256, 2, 52u);
    double smudge = smoothstep(0.1, 0.7, fbm(u, v, 4, 3, 53u));
    double scratch = scratchMask(scratches, u, v);

    Texel t;
    setColor(t, scaleRgb(Rgb{0.78, 0.79, 0.80}, 1.0 + 0.04 * streak - 0.06 * smudge + 0.05 * scratch));
    t.height = 0.5 + 0.04 * streak - 0.25 * scratch;
    t.roughness = 0.28 + 0.06 * streak + 0.12 * smudge + 0.2 * scratch;
    t.metallic = 1.0;
    return t;
}

Texel hammeredBrass(double u, double v) {
    CellSample dimple = cellular(u, v, 14, 61u, 0.9);
    double tarnish = smoothstep(0.05, 0.65, fbm(u, v, 3, 4, 62u));
    double fine = fbm(u, v, 48, 2, 63u);

    Rgb c = mixRgb(Rgb{0.96, 0.79, 0.47}, Rgb{0.58, 0.44, 0.24}, 0.65 * tarnish);
    c = scaleRgb(c, 0.97 + 0.06 * std::min(1.0, dimple.f1));

    Texel t;
    setColor(t, c);
    // Squaring the distance from the cell's point makes a bowl that is flat in the middle and
    // steeper towards its rim. It levels off at 0.8 once f1 passes about 0.79.
    t.height = 0.2 + 0.6 * std::min(1.0, dimple.f1 * dimple.f1 * 1.6) + 0.02 * fine;
    t.roughness = 0.16 + 0.3 * tarnish + 0.04 * fine;
    t.metallic = 1.0;
    return t;
}

// Teal paint on steel, chipped to bare metal and rust in places.
Texel chippedPaint(double u, double v) {
    // The coarse noise decides where paint is missing, and the weak fine noise frays the outline.
    // The narrow threshold that follows makes the chip's edge sharp.
    double chipNoise = fbm(u, v, 6, 5, 71u) + 0.15 * fbm(u, v, 48, 2, 72u);
    double chip = smoothstep(0.36, 0.40, chipNoise);
    double rust = smoothstep(-0.1, 0.35, fbm(u, v, 10, 3, 73u));
    double stroke = fbm2(u, v, 2, 64, 2, 74u);

    Rgb paint = scaleRgb(Rgb{0.10, 0.43, 0.45}, 0.94 + 0.08 * fbm(u, v, 8, 3, 75u) + 0.03 * stroke);
    Rgb bare = mixRgb(Rgb{0.56, 0.56, 0.57}, Rgb{0.43, 0.23, 0.11}, rust);

    Texel t;
    setColor(t, mixRgb(paint, bare, chip));
    t.height = mix(0.75 + 0.02 * stroke, 0.3 + 0.05 * rust, chip);
    t.roughness = mix(0.42 + 0.05 * stroke, mix(0.45, 0.92, rust), chip);
    // Rust is not metal, so only the clean part of a chip counts: fully chipped with rust 0.25
    // gives 0.75, and intact paint gives 0.
    t.metallic = chip * (1.0 - rust);
    return t;
}

// Red and white life ring: u runs around the ring, v around the tube.
Texel lifeRing(double u, double v) {
    // Must stay even: colours alternate by band, and the last band has to differ from band 0,
    // which it meets where u wraps.
    const int stripes = 8;
    double su = u * stripes;
    double f = fract(su);
    int band = static_cast<int>(std::floor(su));
    double toSeam = std::min(f, 1.0 - f);
    double scuff = smoothstep(0.2, 0.8, fbm(u, v, 8, 4, 81u));
    Rgb red{0.80, 0.09, 0.07};
    Rgb white{0.93, 0.93, 0.90};
    Rgb c = (band % 2 == 0) ? red : white;
    c = mixRgb(c, Rgb{0.55, 0.52, 0.48}, 0.2 * scuff);

    Texel t;
    setColor(t, c);
    t.height = 0.6 - 0.3 * (1.0 - smoothstep(0.0, 0.01, toSeam)) + 0.02 * fbm(u, v, 32, 2, 82u);
    t.roughness = 0.33 + 0.25 * scuff;
    return t;
}

Texel glass(double u, double v) {
    Texel t;
    setColor(t, Rgb{0.94, 0.97, 1.0});
    t.height = 0.5 + 0.5 * fbm(u, v, 3, 3, 91u);
    t.roughness = 0.04;
    return t;
}

Texel waterRipples(double u, double v) {
    // Cycles across u and v for each wave. They must be whole numbers for the ripples to tile: {3,
    // 1} repeats three times along u and once along v.
    static const int waves[][2] = {{3, 1}, {-2, 3}, {5, -2}, {1, 6}, {-7, -3}, {9, 4}};
    double h = 0.0;
    for (size_t k = 0; k < sizeof(waves) / sizeof(waves[0]); ++k) {
        double kx = waves[k][0], ky = waves[k][1];
        double phase = hashUnit(static_cast<int>(k), 0, 101u) * kTwoPi;
        // Dividing by the wave vector's length makes long waves taller than short ones: about 0.32
        // for {3, 1} against 0.10 for {9, 4}. The six together reach at most 1.18, so the sines
        // move the height by no more than 0.14.
        h += std::sin(kTwoPi * (kx * u + ky * v) + phase) / std::sqrt(kx * kx + ky * ky);
    }
    h = 0.5 + 0.12 * h + 0.15 * fbm(u, v, 8, 4, 102u);
    Texel t;
    setColor(t, scaleRgb(Rgb{0.05, 0.33, 0.43}, 0.95 + 0.1 * fbm(u, v, 4, 3, 103u)));
    t.height = h;
    t.roughness = 0.03;
    return t;
}

// The bench seat's oak: four slats across the square (v), the grain along u.
Texel benchOak(double u, double v) {
    Texel t;
    const int slats = 4;
    double fy = fract(v * slats);
    double toSide = std::min(fy, 1.0 - fy);
    double mask = smoothstep(0.02, 0.06, toSide);
    double grain = fbm2(u, v, 3, 48, 3, 111u);
    double rings = 0.5 + 0.5 * std::sin((fy * 3.0 + 2.0 * fbm2(u, v, 2, 4, 2, 112u)) * kTwoPi);
    Rgb wood = mixRgb(Rgb{0.66, 0.48, 0.30}, Rgb{0.45, 0.30, 0.17}, 0.4 * std::pow(rings, 3.0) + 0.2 * (0.5 + 0.5 * grain));
    setColor(t, mixRgb(Rgb{0.10, 0.07, 0.05}, wood, mask));
    t.height = 0.3 + 0.6 * mask + 0.03 * grain;
    t.roughness = mix(0.9, 0.34 + 0.08 * grain, mask);
    return t;
}

// The bench legs' honed granite, speckled; the square spans about 0.7 m.
Texel benchGranite(double u, double v) {
    Texel t;
    // The grid matches the 256-pixel size of this set, one cell per texel; in a larger texture
    // each speck would cover several texels.
    double speck = hashUnit(static_cast<int>(u * 256.0), static_cast<int>(v * 256.0), 113u);
    double cloud = fbm(u, v, 3, 4, 114u);
    Rgb c = scaleRgb(Rgb{0.36, 0.35, 0.34}, 0.92 + 0.1 * cloud);
    if (speck > 0.93) c = Rgb{0.12, 0.12, 0.12};
    else if (speck < 0.06) c = Rgb{0.80, 0.78, 0.74};
    setColor(t, c);
    t.height = 0.5 + 0.1 * cloud + 0.05 * (speck - 0.5);
    t.roughness = 0.42 + 0.1 * cloud;
    return t;
}

// The headland's dry grass with outcrops of grey rock; the square spans 12.5 m.
Texel hillside(double u, double v) {
    Texel t;
    double patches = fbm(u, v, 6, 5, 121u);
    double blades = fbm2(u, v, 64, 96, 2, 122u);
    CellSample stones = cellular(u, v, 20, 123u);
    // Rock needs both a high patch value and a place near a cell's point, so outcrops appear as
    // separate stones gathered in some areas, with grass between them.
    double rock = smoothstep(0.15, 0.35, patches) * (1.0 - smoothstep(0.25, 0.55, stones.f1));
    Rgb grass = mixRgb(Rgb{0.30, 0.29, 0.15}, Rgb{0.45, 0.40, 0.22}, 0.5 + 0.5 * fbm(u, v, 12, 3, 124u));
    grass = scaleRgb(grass, 0.9 + 0.15 * blades);
    Rgb stone = scaleRgb(Rgb{0.44, 0.42, 0.39}, 0.85 + 0.2 * fbm(u, v, 32, 3, 125u));
    setColor(t, mixRgb(grass, stone, rock));
    t.height = 0.45 + 0.35 * rock * (1.0 - stones.f1) + 0.05 * blades;
    t.roughness = mix(0.95, 0.8, rock);
    return t;
}

// Box blur with wrapping, separable.
Image blurWrapped(const Image& src, int radius) {
    // Averages channel 0 along rows into tmp, then along columns into dst. Two passes read 26
    // values per texel at radius 6 instead of 169. The separate images matter, as each pass must
    // read values it has not yet changed. Wrapping keeps the occlusion derived from it seamless.
    Image tmp(src.width, src.height, 1), dst(src.width, src.height, 1);
    double norm = 1.0 / (2 * radius + 1);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            double s = 0.0;
            for (int k = -radius; k <= radius; ++k) s += src.wrapped(x + k, y, 0);
            tmp.at(x, y, 0) = static_cast<float>(s * norm);
        }
    }
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            double s = 0.0;
            for (int k = -radius; k <= radius; ++k) s += tmp.wrapped(x, y + k, 0);
            dst.at(x, y, 0) = static_cast<float>(s * norm);
        }
    }
    return dst;
}

// Renders one material, derives its maps and writes them below modelDir. The names are stored in
// files before writing, so they are set even when it returns false; the caller has to check the
// result.
bool writeSet(const SetSpec& def, const std::string& modelDir, TextureSetFiles& files) {
    int n = def.size;
    Image color(n, n, 3), metalRough(n, n, 3), occlusion(n, n, 1), height(n, n, 1), orm(n, n, 3);
    std::vector<float> baseOcclusion(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Samples at texel centres, so u and v stay strictly between 0 and 1, and the step
            // from the last texel to the first across the wrap equals any other step.
            Texel t = def.texel((x + 0.5) / n, (y + 0.5) / n);
            color.at(x, y, 0) = static_cast<float>(t.r);
            color.at(x, y, 1) = static_cast<float>(t.g);
            color.at(x, y, 2) = static_cast<float>(t.b);
            // The glTF layout: roughness in green, metalness in blue. Red is not read from this
            // map, and the packed variant puts occlusion there.
            metalRough.at(x, y, 0) = 1.0f;
            // The materials add noise to their base values and may leave 0..1, hence the clamp.
            // Height is kept as it is, because only its differences are used.
            metalRough.at(x, y, 1) = static_cast<float>(clamp01(t.roughness));
            metalRough.at(x, y, 2) = static_cast<float>(clamp01(t.metallic));
            height.at(x, y, 0) = static_cast<float>(t.height);
            baseOcclusion[static_cast<size_t>(y) * n + x] = static_cast<float>(t.occlusion);
        }
    }
    // Needs the finished height image, since each result reads neighbours on all sides; this is
    // why the occlusion has a loop of its own.
    Image blurred = blurWrapped(height, def.cavityRadius);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Only texels below their surroundings darken; raised ones are cut to 0 rather than
            // brightened.
            double crevice = std::max(0.0, static_cast<double>(blurred.at(x, y, 0) - height.at(x, y, 0)));
            double ao = baseOcclusion[static_cast<size_t>(y) * n + x] * clamp01(1.0 - def.cavity * crevice);
            occlusion.at(x, y, 0) = static_cast<float>(ao);
            orm.at(x, y, 0) = static_cast<float>(ao);
            orm.at(x, y, 1) = metalRough.at(x, y, 1);
            orm.at(x, y, 2) = metalRough.at(x, y, 2);
        }
    }
    Image normal = normalMapFromHeight(height, def.normalStrength);

    // The stored names are relative to modelDir, which is put in front only for writing.
    std::string stem = std::string("textures/") + def.name;
    files.name = def.name;
    files.color = stem + "_basecolor.png";
    files.normal = stem + "_normal.png";
    // The chain stops at the first failed write; images already written stay on disk.
    bool ok = writePng(modelDir + "/" + files.color, color) && writePng(modelDir + "/" + files.normal, normal);
    // A packed set carries occlusion, roughness and metal in one texture instead of two.
    if (def.orm) {
        files.orm = stem + "_orm.png";
        ok = ok && writePng(modelDir + "/" + files.orm, orm);
    } else {
        files.metalRough = stem + "_metalrough.png";
        files.occlusion = stem + "_occlusion.png";
        ok = ok && writePng(modelDir + "/" + files.metalRough, metalRough) &&
             writePng(modelDir + "/" + files.occlusion, occlusion);
    }
    if (!ok) std::printf("cannot write the textures of %s\n", def.name);
    return ok;
}

} // namespace

// Returns the sets in table order, followed by whatever writeDecorTextures does with the list.
// Callers rely on that order, so rows must not be rearranged on their own. An empty result means
// that a write failed, even if some files exist.
std::vector<TextureSetFiles> writeTextureSets(const std::string& modelDir) {
    const SetSpec specs[] = {
        {"pool_tiles", 512, poolTiles, 6.0, 3.0, 6, true},
        {"deck_wood", 1024, deckWood, 4.0, 2.5, 4, true},
        {"sandstone", 512, sandstone, 5.0, 2.0, 6, true},
        {"marble", 512, marble, 3.0, 1.0, 4, true},
        {"brushed_steel", 512, brushedSteel, 3.0, 1.5, 3, true},
        {"hammered_brass", 512, hammeredBrass, 5.0, 1.0, 6, true},
        {"chipped_paint", 512, chippedPaint, 4.0, 1.5, 4, true},
        {"life_ring", 256, lifeRing, 3.0, 1.0, 3, true},
        {"glass", 256, glass, 1.0, 0.0, 2, false},
        {"water", 512, waterRipples, 6.0, 0.0, 2, false},
        {"bench_oak", 512, benchOak, 5.0, 2.0, 4, true},
        {"bench_granite", 256, benchGranite, 3.0, 1.0, 3, true},
        {"hillside", 512, hillside, 4.0, 1.5, 4, true},
    };
    std::vector<TextureSetFiles> result;
    for (const SetSpec& def : specs) {
        TextureSetFiles files;
        if (!writeSet(def, modelDir, files)) return {};
        result.push_back(files);
    }
    // Runs last because it is given the list already holding the sets above; its failure discards
    // them too.
    if (!writeDecorTextures(modelDir, result)) return {};
    return result;
}

} // namespace assetgen
