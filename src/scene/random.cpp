#include "scene/random.h"

#include <cstdint>

namespace {
// A fixed linear congruential generator, so runs are repeatable on every platform.
std::uint32_t state = 1u;
}  // namespace

int nextRandom() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7fffu);
}

float randomUnit() { return static_cast<float>(nextRandom()) / 32767.0f; }
