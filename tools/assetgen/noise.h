#pragma once

#include <cstdint>

namespace assetgen {

// Noise over the unit square that tiles seamlessly: every lattice is periodic with an integer
// number of cells across the square, so textures built from it repeat without seams.

// Gradient noise in about [-1, 1]; (u, v) in texture units, `cells` lattice cells per unit.
double gradientNoise(double u, double v, int cellsU, int cellsV, uint32_t seed);

// Fractal sum of gradient noise, normalised to about [-1, 1].
double fbm(double u, double v, int cells, int octaves, uint32_t seed, double gain = 0.5);

// The same with different lattice densities along u and v (streaks, grain).
double fbm2(double u, double v, int cellsU, int cellsV, int octaves, uint32_t seed, double gain = 0.5);

// Ridged fractal noise in [0, 1], bright where the base noise crosses zero (veins, cracks).
double ridged(double u, double v, int cells, int octaves, uint32_t seed);

struct CellSample {
    double f1 = 0.0;      // distance to the nearest feature point, in cell units
    double f2 = 0.0;      // distance to the second nearest
    uint32_t cellId = 0;  // hash of the nearest point's cell, stable per cell
};

// Cellular (Worley) noise with one jittered feature point per cell.
CellSample cellular(double u, double v, int cells, uint32_t seed, double jitter = 0.8);

double smoothstep(double edge0, double edge1, double x);
double clamp01(double x);
double mix(double a, double b, double t);

} // namespace assetgen
