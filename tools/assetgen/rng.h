/*
 * Provides two sources of randomness: Rng, whose draws depend on how many came before, and hash3
 * with hashUnit, which depend only on their arguments and so give a lattice point the same value
 * in any order of evaluation.
 */
#pragma once

#include <cstdint>

namespace assetgen {

// PCG32: small, fast and fully specified, so the assets come out the same on every machine.
struct Rng {
    uint64_t state = 0;
    uint64_t increment = 1;

    explicit Rng(uint64_t seed, uint64_t stream = 54u) {
        // The increment must be odd for the generator to run through its full period.
        increment = (stream << 1u) | 1u;
        next();
        state += seed;
        next();
    }

    uint32_t next() {
        uint64_t old = state;
        state = old * 6364136223846793005ULL + increment;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        // The mask turns a shift by 32, which is undefined, into 0 when rot is 0.
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // Uniform in [0, 1).
    double uniform() { return next() * (1.0 / 4294967296.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int integer(int lo, int hiInclusive) {
        // Both ends are included: integer(3, 5) takes the remainder by 3 and returns 3, 4 or 5.
        return lo + static_cast<int>(next() % static_cast<uint32_t>(hiInclusive - lo + 1));
    }
};

// Stateless integer hash for lattice noise.
inline uint32_t hash3(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h *= 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

inline double hashUnit(int32_t x, int32_t y, uint32_t seed) {
    return hash3(x, y, seed) * (1.0 / 4294967296.0);
}

} // namespace assetgen
