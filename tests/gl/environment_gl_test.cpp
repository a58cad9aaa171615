#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "gl_context.h"
#include "hdr_fixtures.h"
#include "render/brdf_table.h"
#include "render/environment.h"
#include "render/environment_cube.h"
#include "render/hdr_image.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The world direction of the centre of equirect texel (i, j): the top row looks up, the centre
// column along -Z, the right quarter along +X.
glm::vec3 equirectDirection(int i, int j, int width, int height) {
  float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(width);
  float v = (static_cast<float>(j) + 0.5f) / static_cast<float>(height);
  float phi = (u - 0.5f) * 2.0f * kPi;
  float theta = v * kPi;
  return {std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
}

// Face and texel coordinates (s, t in 0..1) of a direction, from the GL cube-map table.
struct FaceTexel {
  int face;
  glm::vec2 st;
};
FaceTexel cubeTexelOf(const glm::vec3& d) {
  glm::vec3 a = glm::abs(d);
  int face;
  float sc, tc, ma;
  if (a.x >= a.y && a.x >= a.z) {
    face = d.x > 0 ? 0 : 1;
    sc = d.x > 0 ? -d.z : d.z;
    tc = -d.y;
    ma = a.x;
  } else if (a.y >= a.z) {
    face = d.y > 0 ? 2 : 3;
    sc = d.x;
    tc = d.y > 0 ? d.z : -d.z;
    ma = a.y;
  } else {
    face = d.z > 0 ? 4 : 5;
    sc = d.z > 0 ? d.x : -d.x;
    tc = -d.y;
    ma = a.z;
  }
  return {face, glm::vec2((sc / ma + 1.0f) * 0.5f, (tc / ma + 1.0f) * 0.5f)};
}

std::vector<float> readFace(unsigned int cube, int face, int size, int level = 0) {
  std::vector<float> rgba(static_cast<std::size_t>(size * size * 4));
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), level, GL_RGBA,
                GL_FLOAT, rgba.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return rgba;
}

HdrImage uniformImage(int width, int height, glm::vec3 color) {
  HdrImage image;
  image.width = width;
  image.height = height;
  for (int k = 0; k < width * height; ++k) image.rgb.insert(image.rgb.end(), {color.r, color.g, color.b});
  return image;
}

// A bright texel of the image lands on the cube face and texel its direction names, and the
// rotation turns it about +Y.
TEST(EquirectToCube, BrightSpotLandsWhereItsDirectionPoints) {
  constexpr int w = 64, h = 32, size = 32;
  struct Case {
    int i, j;
    float rotationDegrees;
  } cases[] = {{48, 16, 0.0f}, {48, 16, 90.0f}, {32, 5, 0.0f}, {20, 25, -45.0f}, {5, 12, 180.0f}};
  for (const Case& c : cases) {
    HdrImage image = uniformImage(w, h, glm::vec3(0.1f));
    float* spot = &image.rgb[static_cast<std::size_t>((c.j * w + c.i) * 3)];
    spot[0] = spot[1] = spot[2] = 1000.0f;
    unsigned int equirect = uploadEquirect(image);
    unsigned int cube = equirectToCube(equirect, size, glm::radians(c.rotationDegrees));
    glm::vec3 d = equirectDirection(c.i, c.j, w, h);
    d = glm::vec3(glm::rotate(glm::mat4(1.0f), glm::radians(c.rotationDegrees), glm::vec3(0, 1, 0)) *
                  glm::vec4(d, 0.0f));
    FaceTexel expected = cubeTexelOf(d);
    int bestFace = -1;
    glm::vec2 best(0.0f);
    float brightest = 0.0f;
    for (int face = 0; face < 6; ++face) {
      std::vector<float> texels = readFace(cube, face, size);
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          float r = texels[static_cast<std::size_t>((y * size + x) * 4)];
          if (r > brightest) {
            brightest = r;
            bestFace = face;
            best = glm::vec2((static_cast<float>(x) + 0.5f) / size, (static_cast<float>(y) + 0.5f) / size);
          }
        }
      }
    }
    std::string what = "texel " + std::to_string(c.i) + "," + std::to_string(c.j) + " turned " +
                       std::to_string(c.rotationDegrees);
    EXPECT_GT(brightest, 50.0f) << what;
    EXPECT_EQ(bestFace, expected.face) << what;
    EXPECT_LE(glm::length(best - expected.st) * size, 1.5f)
        << what << ": (" << best.x << ", " << best.y << ") vs (" << expected.st.x << ", "
        << expected.st.y << ")";
    glDeleteTextures(1, &equirect);
    glDeleteTextures(1, &cube);
  }
}

// The split-sum integrals by plain quadrature over the hemisphere of light directions: the same
// lobe (GGX, Smith-Schlick with k = a / 2, Schlick's Fresnel) integrated another way.
glm::vec2 splitSumReference(float nDotV, float roughness) {
  const glm::vec3 n(0, 0, 1), v(std::sqrt(1.0f - nDotV * nDotV), 0.0f, nDotV);
  const double a = double(roughness) * roughness, a2 = a * a, k = a / 2.0;
  const int thetaSteps = 1200, phiSteps = 1200;
  double scale = 0.0, bias = 0.0;
  for (int ti = 0; ti < thetaSteps; ++ti) {
    double theta = (ti + 0.5) * (kPi / 2.0) / thetaSteps;
    for (int pi = 0; pi < phiSteps; ++pi) {
      double phi = (pi + 0.5) * 2.0 * kPi / phiSteps;
      glm::dvec3 l(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
      glm::dvec3 hv = glm::normalize(l + glm::dvec3(v));
      double nl = l.z, nv = nDotV, nh = hv.z, vh = glm::dot(glm::dvec3(v), hv);
      double dd = nh * nh * (a2 - 1.0) + 1.0;
      double d = a2 / (kPi * dd * dd);
      double g = nv / (nv * (1.0 - k) + k) * nl / (nl * (1.0 - k) + k);
      double f = d * g / (4.0 * nl * nv) * nl;
      double fc = std::pow(1.0 - vh, 5.0);
      double dOmega = std::sin(theta) * (kPi / 2.0 / thetaSteps) * (2.0 * kPi / phiSteps);
      scale += (1.0 - fc) * f * dOmega;
      bias += fc * f * dOmega;
    }
  }
  return glm::vec2(static_cast<float>(scale), static_cast<float>(bias));
}

TEST(BrdfTable, MatchesTheIntegralWithinOnePercent) {
  unsigned int table = makeBrdfTable(brdfTableSize);
  std::vector<float> rg(static_cast<std::size_t>(brdfTableSize * brdfTableSize * 2));
  glBindTexture(GL_TEXTURE_2D, table);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, rg.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  struct Texel {
    int x, y;  // n.v, roughness
  } texels[] = {{31, 31}, {57, 20}, {12, 50}, {60, 62}, {4, 40}, {40, 8}};
  for (const Texel& t : texels) {
    float nDotV = (t.x + 0.5f) / brdfTableSize, roughness = (t.y + 0.5f) / brdfTableSize;
    glm::vec2 expected = splitSumReference(nDotV, roughness);
    glm::vec2 got(rg[static_cast<std::size_t>((t.y * brdfTableSize + t.x) * 2)],
                  rg[static_cast<std::size_t>((t.y * brdfTableSize + t.x) * 2 + 1)]);
    for (int c = 0; c < 2; ++c) {
      EXPECT_NEAR(got[c], expected[c], 0.01f * std::max(expected[c], 0.1f))
          << "n.v " << nDotV << " roughness " << roughness << (c == 0 ? " scale" : " bias");
    }
  }
  // Head-on and almost smooth, a surface reflects F0 itself: scale 1, bias 0.
  float headOn = rg[static_cast<std::size_t>(((0) * brdfTableSize + brdfTableSize - 1) * 2)];
  EXPECT_NEAR(headOn, 1.0f, 0.02f);
  glDeleteTextures(1, &table);
}

// A uniform environment stays uniform through every map: the specular mips and the irradiance
// show the radiance itself (a white surface in a white furnace reflects what it receives).
TEST(EnvironmentMaps, UniformEnvironmentStaysUniform) {
  for (int size : {1, 8}) {
    HdrImage image = uniformImage(size * 2, size, glm::vec3(0.25f, 0.5f, 1.0f));
    std::unique_ptr<EnvironmentLight> light = prepareEnvironment(image, 30.0f);
    struct Map {
      unsigned int cube;
      int size, level;
    } maps[] = {{light->cubeMap, environmentCubeSize, 0},
                {light->specularMap, specularCubeSize, 0},
                {light->specularMap, specularCubeSize >> 2, 2},
                {light->specularMap, specularCubeSize >> (specularLevels - 1), specularLevels - 1},
                {light->irradianceMap, irradianceCubeSize, 0}};
    for (const Map& m : maps) {
      for (int face = 0; face < 6; ++face) {
        std::vector<float> texels = readFace(m.cube, face, m.size, m.level);
        for (std::size_t i = 0; i < texels.size(); i += 4) {
          ASSERT_NEAR(texels[i], 0.25f, 0.01f) << "image " << size << " level " << m.level;
          ASSERT_NEAR(texels[i + 1], 0.5f, 0.01f) << "image " << size << " level " << m.level;
          ASSERT_NEAR(texels[i + 2], 1.0f, 0.02f) << "image " << size << " level " << m.level;
        }
      }
    }
  }
}

// Bad files: one WARNING line each and no environment (the flat ambient stays).
TEST(EnvironmentLoad, BadFilesWarnOnceAndLeaveNoEnvironment) {
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", hdrfixture::path("none.hdr")},
      {"not radiance", hdrfixture::writeText("text.hdr", "P3\n1 1\n255\n0 0 0\n")},
      {"huge", hdrfixture::writeHugeHeader("huge_gl.hdr", 1 << 20, 1 << 19)},
  };
  for (const Case& c : cases) {
    gltest::CoutCapture capture;
    std::unique_ptr<EnvironmentLight> light = loadEnvironment(c.path, 1.0f, 0.0f, true);
    std::string text = capture.text();
    EXPECT_EQ(light, nullptr) << c.name;
    EXPECT_EQ(text.rfind("WARNING: environment ", 0), 0u) << c.name << ": " << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name << ": " << text;
  }
}

// An environment wider than the device's textures: scaled down to fit, with one WARNING naming
// the file, and lit as the file says (a uniform image stays uniform).
TEST(EnvironmentLoad, ImageWiderThanTheDeviceIsScaledToFit) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  int width = limit + limit / 4;
  std::vector<float> rgb(static_cast<std::size_t>(width) * 2 * 3, 0.5f);
  std::string path = hdrfixture::writeHdr("wide_gl.hdr", width, 2, rgb);
  gltest::CoutCapture capture;
  std::unique_ptr<EnvironmentLight> light = loadEnvironment(path, 1.0f, 0.0f, true);
  std::string text = capture.text();
  ASSERT_NE(light, nullptr) << text;
  EXPECT_EQ(text, "WARNING: environment " + path + " is " + std::to_string(width) +
                      " x 2 pixels, larger than the device's " + std::to_string(limit) +
                      "-texel textures; scaled down to " + std::to_string(limit) + " x 2\n");
  // A uniform radiance of 0.5 lights every direction alike: the constant harmonic alone, which
  // the lit programs weigh by 0.282095 to read 0.5 back.
  EXPECT_NEAR(light->irradianceSh[0].g * 0.282095f, 0.5f, 0.02f);
  EXPECT_NEAR(light->irradianceSh[2].g, 0.0f, 0.02f);
}

// Which environment a scene gets: the settings' file; none for a lit scene without one; the
// studio light, announced, for a scene without light or file.
TEST(EnvironmentLoad, SceneWithoutLightFallsBackToTheStudio) {
  std::string good = hdrfixture::writeHdr("good.hdr", 2, 1, {1, 1, 1, 1, 1, 1});
  struct Case {
    const char* name;
    std::string path;
    bool lights, expectLight;
    const char* firstLine;
  } cases[] = {
      {"file", good, false, true, ""},
      {"lit scene", "", true, false, ""},
      {"no light, no file", "", false, false,
       "WARNING: the scene has no light and no environment is set; it is lit by the studio "
       "environment assets/textures/studio.hdr\n"},
  };
  for (const Case& c : cases) {
    app.settings = Settings{};
    app.settings.environmentPath = c.path;
    app.settings.environmentIntensity = 0.5f;
    gltest::CoutCapture capture;
    std::unique_ptr<EnvironmentLight> light = environmentForScene(c.lights);
    std::string text = capture.text();
    if (c.expectLight) {
      ASSERT_NE(light, nullptr) << c.name;
      EXPECT_FLOAT_EQ(light->intensity, 0.5f);
    } else if (c.lights) {
      EXPECT_EQ(light, nullptr) << c.name;
    }
    std::string first = text.substr(0, text.find('\n') + 1);
    EXPECT_EQ(first, c.firstLine) << c.name;
  }
  app.settings = Settings{};
}

}  // namespace
