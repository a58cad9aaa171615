/*
 * Compresses a cube map into nine RGB coefficients and evaluates them again in a given direction.
 * projectCubeToSh9 adds up colour times basis times solid angle over the texels, and evaluateSh9
 * sums the coefficients against the same basis. Both go through sh9Basis, so its order and
 * constants must change for both at once.
 */
#include "render/spherical_harmonics.h"

#include <cmath>

std::array<float, 9> sh9Basis(const glm::vec3& d) {
  return {0.282095f,
          0.488603f * d.y,
          0.488603f * d.z,
          0.488603f * d.x,
          1.092548f * d.x * d.y,
          1.092548f * d.y * d.z,
          0.315392f * (3.0f * d.z * d.z - 1.0f),
          1.092548f * d.x * d.z,
          0.546274f * (d.x * d.x - d.y * d.y)};
}

// Texel centres map into (-1, 1): at size 2, x = 0 gives -0.5 and x = 1 gives 0.5. A face number
// outside 0 to 4 is taken as -Z.
glm::vec3 cubeTexelDirection(int face, int x, int y, int size) {
  float sc = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 1.0f;
  float tc = 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 1.0f;
  switch (face) {
    case 0: return glm::normalize(glm::vec3(1.0f, -tc, -sc));
    case 1: return glm::normalize(glm::vec3(-1.0f, -tc, sc));
    case 2: return glm::normalize(glm::vec3(sc, 1.0f, tc));
    case 3: return glm::normalize(glm::vec3(sc, -1.0f, -tc));
    case 4: return glm::normalize(glm::vec3(sc, -tc, 1.0f));
    default: return glm::normalize(glm::vec3(-sc, -tc, -1.0f));
  }
}

Sh9 projectCubeToSh9(const std::vector<std::vector<float>>& faces, int size) {
  Sh9 sh{};
  float total = 0.0f;
  for (int face = 0; face < 6 && face < static_cast<int>(faces.size()); ++face) {
    const std::vector<float>& texels = faces[static_cast<std::size_t>(face)];
    // A face with too few floats adds neither colour nor weight, so the rescaling below spreads
    // the full sphere over the faces that remain.
    if (texels.size() < static_cast<std::size_t>(size * size * 4)) continue;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        float sc = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 1.0f;
        float tc = 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 1.0f;
        // Solid angle of a texel: (2 / size)^2 over (1 + sc^2 + tc^2)^(3/2).
        float r2 = 1.0f + sc * sc + tc * tc;
        float weight = 4.0f / (static_cast<float>(size * size) * r2 * std::sqrt(r2));
        const float* t = &texels[static_cast<std::size_t>((y * size + x) * 4)];
        glm::vec3 value(t[0], t[1], t[2]);
        std::array<float, 9> basis = sh9Basis(cubeTexelDirection(face, x, y, size));
        for (int i = 0; i < 9; ++i) sh[static_cast<std::size_t>(i)] += value * (basis[static_cast<std::size_t>(i)] * weight);
        total += weight;
      }
    }
  }
  // The texel weights sum to a little off 4 pi: rescale so that a constant stays exact.
  if (total > 0.0f) {
    // At size 1 each of six texels weighs 4, total 24, so the factor is 12.566 / 24 = 0.524. With
    // no usable face the coefficients stay zero.
    for (glm::vec3& c : sh) c *= 4.0f * 3.14159265f / total;
  }
  return sh;
}

// The sum is not clamped, so a channel can come out negative near strong contrasts.
glm::vec3 evaluateSh9(const Sh9& sh, const glm::vec3& d) {
  std::array<float, 9> basis = sh9Basis(d);
  glm::vec3 sum(0.0f);
  for (int i = 0; i < 9; ++i) sum += sh[static_cast<std::size_t>(i)] * basis[static_cast<std::size_t>(i)];
  return sum;
}
