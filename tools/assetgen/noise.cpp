/*
 * Computes tiling noise as pure functions of position and seed. Each lattice index is wrapped to
 * the cell count before it is hashed, so opposite edges of the unit square see the same random
 * values. gradientNoise is the base that fbm, fbm2 and ridged sum over octaves, while cellular
 * does its own search over jittered points.
 */
#include "noise.h"

#include "rng.h"

#include <cmath>

namespace assetgen {

namespace {

int wrapIndex(int i, int period) {
    // The remainder of a negative number is negative in C++: -1 % 4 is -1, which has to become 3.
    int r = i % period;
    return r < 0 ? r + period : r;
}

// Its slope is zero at 0 and 1, so neighbouring cells join without a visible crease.
double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double gradientDot(int ix, int iy, int periodX, int periodY, uint32_t seed, double dx, double dy) {
    double angle = hashUnit(wrapIndex(ix, periodX), wrapIndex(iy, periodY), seed) * 6.283185307179586;
    return std::cos(angle) * dx + std::sin(angle) * dy;
}

} // namespace

double smoothstep(double edge0, double edge1, double x) {
    // The edges must differ. With edge0 above edge1 the ramp falls instead of rising.
    double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

double mix(double a, double b, double t) { return a + (b - a) * t; }

double gradientNoise(double u, double v, int cellsU, int cellsV, uint32_t seed) {
    double x = u * cellsU;
    double y = v * cellsV;
    // floor rather than a plain cast, which would round -0.4 to 0; floor gives cell -1 and an
    // offset of 0.6.
    double fx = std::floor(x);
    double fy = std::floor(y);
    int ix = static_cast<int>(fx);
    int iy = static_cast<int>(fy);
    double dx = x - fx;
    double dy = y - fy;
    double n00 = gradientDot(ix, iy, cellsU, cellsV, seed, dx, dy);
    double n10 = gradientDot(ix + 1, iy, cellsU, cellsV, seed, dx - 1.0, dy);
    double n01 = gradientDot(ix, iy + 1, cellsU, cellsV, seed, dx, dy - 1.0);
    double n11 = gradientDot(ix + 1, iy + 1, cellsU, cellsV, seed, dx - 1.0, dy - 1.0);
    double sx = fade(dx);
    double sy = fade(dy);
    // Gradient noise peaks near +-0.7; scale to roughly unit range.
    return 1.4 * mix(mix(n00, n10, sx), mix(n01, n11, sx), sy);
}

double fbm(double u, double v, int cells, int octaves, uint32_t seed, double gain) {
    double sum = 0.0;
    double amplitude = 1.0;
    double norm = 0.0;
    int c = cells;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * gradientNoise(u, v, c, c, seed + 1013u * static_cast<uint32_t>(o));
        norm += amplitude;
        amplitude *= gain;
        // Doubling keeps the cell count an integer, so each octave still tiles. `octaves` must be
        // at least 1, or the division below is 0 / 0.
        c *= 2;
    }
    return sum / norm;
}

double fbm2(double u, double v, int cellsU, int cellsV, int octaves, uint32_t seed, double gain) {
    double sum = 0.0;
    double amplitude = 1.0;
    double norm = 0.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * gradientNoise(u, v, cellsU << o, cellsV << o, seed + 1013u * static_cast<uint32_t>(o));
        norm += amplitude;
        amplitude *= gain;
    }
    return sum / norm;
}

double ridged(double u, double v, int cells, int octaves, uint32_t seed) {
    double sum = 0.0;
    double amplitude = 1.0;
    double norm = 0.0;
    int c = cells;
    for (int o = 0; o < octaves; ++o) {
        double n = 1.0 - std::fabs(gradientNoise(u, v, c, c, seed + 7919u * static_cast<uint32_t>(o)));
        // Squaring narrows the bright ridges.
        sum += amplitude * n * n;
        norm += amplitude;
        amplitude *= 0.5;
        c *= 2;
    }
    return sum / norm;
}

CellSample cellular(double u, double v, int cells, uint32_t seed, double jitter) {
    double x = u * cells;
    double y = v * cells;
    int ix = static_cast<int>(std::floor(x));
    int iy = static_cast<int>(std::floor(y));
    CellSample result;
    result.f1 = 1e9;
    result.f2 = 1e9;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            int cx = ix + ox;
            int cy = iy + oy;
            int wx = wrapIndex(cx, cells);
            int wy = wrapIndex(cy, cells);
            // The hash takes the wrapped cell but the position keeps the unwrapped one, so
            // distances stay right across the seam. With a jitter of 0.8 the point lies between
            // 0.1 and 0.9 of its cell.
            double px = cx + 0.5 + jitter * (hashUnit(wx, wy, seed) - 0.5);
            double py = cy + 0.5 + jitter * (hashUnit(wx, wy, seed ^ 0xA5A5A5A5u) - 0.5);
            double d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < result.f1) {
                // The old nearest point becomes the second nearest, so f1 never exceeds f2.
                result.f2 = result.f1;
                result.f1 = d;
                result.cellId = hash3(wx, wy, seed ^ 0x5BD1E995u);
            } else if (d < result.f2) {
                result.f2 = d;
            }
        }
    }
    return result;
}

} // namespace assetgen
