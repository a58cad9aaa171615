#pragma once
// Counting the lit pass's fragments: how many times its opaque draws shade each pixel they cover
// (the benchmark's overdraw figures and their GL test).

#include <cstdint>

struct Shader;

struct OverdrawCount {
  std::uint64_t pixels = 0;      // of the target
  std::uint64_t covered = 0;     // pixels some draw covers
  std::uint64_t rasterised = 0;  // every fragment of every draw, depth test off
  std::uint64_t shaded = 0;      // fragments that pass the depth test in the pass's own order
  std::uint64_t afterPrepass = 0;  // the same after a depth pre-pass, tested for equal depth

  // Fragments per covered pixel; 0 where nothing is covered.
  double per(std::uint64_t fragments) const {
    return covered > 0 ? static_cast<double>(fragments) / static_cast<double>(covered) : 0.0;
  }
};

// Draws the lit pass's opaque draws (drawLitGeometry) three times into a single-sample counting
// target of `width` x `height`, each fragment adding 1 to its pixel: without a depth test, with
// the pass's depth test (less, writing depth) and with a depth pre-pass then the equal test, and
// sums the counts. `counting` is texture.vert with depth_only.frag built with COUNT_FRAGMENTS.
// Uses the current face culling; leaves framebuffer 0 bound, the depth test on (less, writing).
OverdrawCount countLitOverdraw(const Shader& counting, int width, int height);
