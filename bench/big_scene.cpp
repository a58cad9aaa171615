/*
 * Builds a glTF scene from fixed formulas, writes it to disk, and places the cameras that look
 * down on it. writeBigScene gathers the meshes into one binary buffer while filling the JSON
 * tables that refer to it by index, writes both files, then has the images painted by a pool of
 * threads. The stamp goes last and alone decides whether a folder is reused, so a change to a
 * formula or layout number needs a new stamp name, or an earlier folder is returned as it is.
 * Image content depends only on the image's index, so the threads may paint in any order.
 */
#include "big_scene.h"

#include <stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

namespace {

using L = BigSceneLayout;
// Written last: a folder without it holds an interrupted run's files and is written again.
constexpr const char* kStamp = "complete-2";

// Unsigned arithmetic wraps by definition, so overflow here is part of the mixing. The shifts
// carry high bits down, which matters because callers keep only the low 16 bits or a small
// remainder.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Smooth value noise in [0, 1] with cells of `cell` pixels, tiling over the image.
float valueNoise(int x, int y, int cell, std::uint32_t seed) {
  // The cell size must divide textureSide for the noise to tile: 1024 / 128 gives 8 cells.
  int cells = L::textureSide / cell;
  int cx = x / cell, cy = y / cell;
  float fx = static_cast<float>(x % cell) / static_cast<float>(cell);
  float fy = static_cast<float>(y % cell) / static_cast<float>(cell);
  // The eased fraction has zero slope at both ends of a cell, so neighbouring cells meet without a
  // crease.
  fx = fx * fx * (3.0f - 2.0f * fx);
  fy = fy * fy * (3.0f - 2.0f * fy);
  auto at = [&](int i, int j) {
    // The remainder joins opposite edges: at x = 1023 with cells of 128, cx + 1 is 8 and reads
    // lattice column 0 again.
    return static_cast<float>(hash(static_cast<std::uint32_t>(i % cells),
                                   static_cast<std::uint32_t>(j % cells), seed) & 0xffff) / 65535.0f;
  };
  float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
  float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
  return top + (bottom - top) * fy;
}

// The weights add up to 1, so the result stays in [0, 1]. Coordinates one step outside the image
// are allowed, because textureImage asks for both neighbours of edge pixels: x = -1 becomes 1023.
float height(int x, int y, std::uint32_t seed) {
  int s = L::textureSide;
  x = (x + s) % s;
  y = (y + s) % s;
  return 0.65f * valueNoise(x, y, 128, seed) + 0.35f * valueNoise(x, y, 32, seed + 1);
}

// Adding 0.5 rounds to the nearest value instead of cutting off: 0.5 gives 128.
unsigned char byte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Image `index`: material index / 4, kind index % 4 (base colour, metallic-roughness, normal,
// occlusion). Colour patterns differ per material: stripes, checks or plain noise.
std::vector<unsigned char> textureImage(int index, int& channels) {
  // Index 6 is material 1, kind 2, its normal map. The material table in writeBigScene relies on
  // this order with its 4 * m + 0 to 3.
  int material = index / 4, kind = index % 4;
  int s = L::textureSide;
  // All four images of a material share this seed, so colour, roughness, normals and occlusion
  // follow the same relief.
  std::uint32_t seed = static_cast<std::uint32_t>(material * 7 + 3);
  channels = kind == 3 ? 1 : 3;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(s) * s * static_cast<std::size_t>(channels));
  glm::vec3 tint(0.35f + 0.6f * static_cast<float>(hash(material, 1, 9) % 100) / 100.0f,
                 0.35f + 0.6f * static_cast<float>(hash(material, 2, 9) % 100) / 100.0f,
                 0.35f + 0.6f * static_cast<float>(hash(material, 3, 9) % 100) / 100.0f);
  for (int y = 0; y < s; ++y) {
    for (int x = 0; x < s; ++x) {
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * s + x) * static_cast<std::size_t>(channels)];
      float h = height(x, y, seed);
      if (kind == 0) {
        float pattern = material % 3 == 0   ? 0.75f + 0.25f * static_cast<float>(((x / 64) + (y / 64)) % 2)
                        : material % 3 == 1 ? 0.8f + 0.2f * std::sin(static_cast<float>(y) * 0.049f)
                                            : 1.0f;
        glm::vec3 c = tint * pattern * (0.6f + 0.4f * h);
        p[0] = byte(c.r);
        p[1] = byte(c.g);
        p[2] = byte(c.b);
      } else if (kind == 1) {
        // glTF reads roughness from green and metalness from blue; every fourth material is a
        // metal.
        p[0] = 0;
        p[1] = byte(0.3f + 0.6f * h);
        p[2] = byte(material % 4 == 0 ? 0.9f : 0.05f);
      } else if (kind == 2) {
        // Slope from the neighbours on either side. height wraps, so the normals tile as well.
        float dx = (height(x + 1, y, seed) - height(x - 1, y, seed)) * 24.0f;
        float dy = (height(x, y + 1, seed) - height(x, y - 1, seed)) * 24.0f;
        // Moves each component from [-1, 1] to [0, 1]; a flat spot is stored as 128, 128, 255.
        glm::vec3 n = glm::normalize(glm::vec3(-dx, -dy, 1.0f)) * 0.5f + 0.5f;
        p[0] = byte(n.x);
        p[1] = byte(n.y);
        p[2] = byte(n.z);
      } else {
        p[0] = byte(0.55f + 0.45f * h);
      }
    }
  }
  return pixels;
}

// Mesh k: a blob of rings x segments quads, sitting on y = 0, its size and bumps its own.
struct BlobMesh {
  // Positions, normals and texture coordinates run in parallel, one entry per grid corner: 11 x 26
  // = 286 with the present layout.
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> texCoords;
  // 16 bits hold the 286 corners; a grid of more than 65,536 would need a wider type here, in
  // corner, and in the index accessor and view length.
  std::vector<std::uint16_t> indices;
};

// Bends a latitude and longitude grid into a blob, then lets each triangle add its face normal to
// its three corners, which are normalised at the end.
BlobMesh blob(int k) {
  BlobMesh m;
  float kf = static_cast<float>(k);
  // k % 8 sets the radius and (k / 8) % 5 the height, so the 40 meshes each get a different pair.
  float radius = 1.2f + 0.12f * static_cast<float>(k % 8);
  glm::vec3 stretch(1.0f + 0.3f * std::sin(kf), 0.6f + 0.25f * static_cast<float>((k / 8) % 5),
                    1.0f + 0.3f * std::cos(kf * 1.3f));
  const float pi = 3.14159265f;
  for (int i = 0; i <= L::rings; ++i) {
    float theta = pi * static_cast<float>(i) / L::rings;
    // The last column repeats the first one's place, because the seam needs two texture
    // coordinates, u = 0 and u = 2.
    for (int j = 0; j <= L::segments; ++j) {
      float phi = 2.0f * pi * static_cast<float>(j) / L::segments;
      // sin(2 theta) vanishes at the poles, so each pole's corners still meet in one point. The
      // whole factor 3 on phi makes the bump close at the seam.
      float r = radius * (1.0f + 0.15f * std::sin(3.0f * phi + kf) * std::sin(2.0f * theta));
      glm::vec3 d(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      // The lift equals the blob's half height at the poles, which puts the bottom pole on y = 0.
      m.positions.push_back(r * d * stretch + glm::vec3(0.0f, radius * stretch.y, 0.0f));
      m.texCoords.emplace_back(2.0f * static_cast<float>(j) / L::segments, static_cast<float>(i) / L::rings);
    }
  }
  m.normals.assign(m.positions.size(), glm::vec3(0.0f));
  glm::vec3 centre(0.0f, radius * stretch.y, 0.0f);
  auto corner = [](int i, int j) { return static_cast<std::uint16_t>(i * (L::segments + 1) + j); };
  auto triangle = [&](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    // The cross product's length is twice the triangle's area, so leaving it unnormalised gives
    // larger faces more weight in the corner normals.
    glm::vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    // Outward winding: turned round where the face normal points in.
    if (glm::dot(n, m.positions[a] + m.positions[b] + m.positions[c] - 3.0f * centre) < 0.0f) {
      std::swap(b, c);
      n = -n;
    }
    m.indices.insert(m.indices.end(), {a, b, c});
    for (std::uint16_t v : {a, b, c}) m.normals[v] += n;
  };
  for (int i = 0; i < L::rings; ++i) {
    for (int j = 0; j < L::segments; ++j) {
      triangle(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
      triangle(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
    }
  }
  // Triangles with two corners on a pole collapse and add nothing. corner(0, segments) belongs
  // only to such a triangle, so its sum is zero, and normalising it would give NaN.
  for (glm::vec3& n : m.normals) n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 1, 0);
  return m;
}

// Copies the values' bytes as they lie in memory, so T must be plain and tightly packed. The
// padding keeps each block on the 4-byte boundary that float accessors need.
template <typename T>
std::size_t append(std::vector<unsigned char>& bin, const std::vector<T>& values) {
  while (bin.size() % 4 != 0) bin.push_back(0);
  std::size_t offset = bin.size();
  const auto* p = reinterpret_cast<const unsigned char*>(values.data());
  bin.insert(bin.end(), p, p + values.size() * sizeof(T));
  return offset;
}

// Writes the PNG images on all cores.
bool writeImages(const std::filesystem::path& folder) {
  // Each increment hands out one index once, so no two threads paint the same image, and a thread
  // that draws quick images simply takes more.
  std::atomic<int> next{0};
  // Only ever changed to false, so one failure survives later successes; the remaining images are
  // still tried.
  std::atomic<bool> ok{true};
  auto work = [&] {
    for (int i = next++; i < L::textures; i = next++) {
      int channels = 3;
      std::vector<unsigned char> pixels = textureImage(i, channels);
      std::string path = (folder / ("texture_" + std::to_string(i) + ".png")).string();
      if (stbi_write_png(path.c_str(), L::textureSide, L::textureSide, channels, pixels.data(),
                         L::textureSide * channels) == 0)
        ok = false;
    }
  };
  // hardware_concurrency may return 0, and at least one thread must do the work.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  // The threads use this function's locals by reference, so they must all end before it returns.
  for (std::thread& t : pool) t.join();
  return ok;
}

}  // namespace

std::string writeBigScene(const std::string& folderName, bool& generated, std::string& error) {
  namespace fs = std::filesystem;
  fs::path folder(folderName);
  fs::path gltfPath = folder / "big_scene.gltf";
  generated = false;
  // Only the stamp is tested, not the files beside it; deleting it forces a new write.
  if (fs::exists(folder / kStamp)) return gltfPath.string();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make " + folder.string() + ": " + ec.message();
    return {};
  }
  using nlohmann::json;
  json gltf;
  gltf["asset"] = {{"version", "2.0"}, {"generator", "vorbel-bench big scene"}};
  std::vector<unsigned char> bin;
  json views = json::array(), accessors = json::array(), meshes = json::array();
  auto addView = [&](std::size_t offset, std::size_t length, int target) {
    views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}, {"target", target}});
    return static_cast<int>(views.size()) - 1;
  };
  for (int k = 0; k < L::meshes; ++k) {
    BlobMesh m = blob(k);
    // Starts inside out, so the first vertex replaces both bounds. glTF requires min and max on
    // position accessors.
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const glm::vec3& p : m.positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    int count = static_cast<int>(m.positions.size());
    // append runs first and returns the offset after any padding. The lengths count packed bytes:
    // 12 for a vec3, 8 for a vec2, 2 for an index.
    int position = addView(append(bin, m.positions), m.positions.size() * 12, 34962);
    int normal = addView(append(bin, m.normals), m.normals.size() * 12, 34962);
    int uv = addView(append(bin, m.texCoords), m.texCoords.size() * 8, 34962);
    int index = addView(append(bin, m.indices), m.indices.size() * 2, 34963);
    // Taken before the four pushes below, whose order must match first to first + 3: mesh 3 owns
    // accessors 12 to 15.
    int first = static_cast<int>(accessors.size());
    accessors.push_back({{"bufferView", position}, {"componentType", 5126}, {"count", count},
                         {"type", "VEC3"}, {"min", {lo.x, lo.y, lo.z}}, {"max", {hi.x, hi.y, hi.z}}});
    accessors.push_back({{"bufferView", normal}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
    accessors.push_back({{"bufferView", uv}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}});
    accessors.push_back({{"bufferView", index}, {"componentType", 5123},
                         {"count", m.indices.size()}, {"type", "SCALAR"}});
    meshes.push_back({{"name", "blob " + std::to_string(k)},
                      {"primitives", {{{"attributes", {{"POSITION", first}, {"NORMAL", first + 1},
                                                        {"TEXCOORD_0", first + 2}}},
                                       {"indices", first + 3},
                                       {"material", k % L::materials}}}}});
  }
  json images = json::array(), textures = json::array(), materials = json::array();
  for (int i = 0; i < L::textures; ++i) {
    images.push_back({{"uri", "texture_" + std::to_string(i) + ".png"}});
    // Textures and images correspond one to one, so a texture's index is also its image's number.
    textures.push_back({{"source", i}, {"sampler", 0}});
  }
  for (int m = 0; m < L::materials; ++m) {
    materials.push_back({{"name", "material " + std::to_string(m)},
                         {"pbrMetallicRoughness",
                          {{"baseColorTexture", {{"index", 4 * m}}},
                           {"metallicRoughnessTexture", {{"index", 4 * m + 1}}}}},
                         {"normalTexture", {{"index", 4 * m + 2}}},
                         {"occlusionTexture", {{"index", 4 * m + 3}}}});
  }
  json nodes = json::array(), roots = json::array();
  int rows = L::nodes / L::columns;
  for (int n = 0; n < L::nodes; ++n) {
    // Node 123 is column 23, row 2: x = (23 - 24.5) * 8 = -12 and z = (2 - 19.5) * 8 = -140,
    // before a jitter of up to 1 either way.
    int column = n % L::columns, row = n / L::columns;
    float jitterX = static_cast<float>(hash(n, 1, 5) % 200) / 100.0f - 1.0f;
    float jitterZ = static_cast<float>(hash(n, 2, 5) % 200) / 100.0f - 1.0f;
    float x = (static_cast<float>(column) - 0.5f * static_cast<float>(L::columns - 1)) * L::spacing + jitterX;
    float z = (static_cast<float>(row) - 0.5f * static_cast<float>(rows - 1)) * L::spacing + jitterZ;
    // Up to 3.135, so the full angle reaches almost a whole turn; sine and cosine of the half
    // angle form a unit quaternion in glTF's x, y, z, w order.
    float turn = static_cast<float>(hash(n, 3, 5) % 628) / 200.0f;  // half the angle about y
    float scale = 0.8f + static_cast<float>(hash(n, 4, 5) % 40) / 100.0f;
    nodes.push_back({{"name", "node " + std::to_string(n)},
                     {"mesh", n % L::meshes},
                     {"translation", {x, 0.0f, z}},
                     {"rotation", {0.0f, std::sin(turn), 0.0f, std::cos(turn)}},
                     {"scale", {scale, scale, scale}}});
    roots.push_back(n);
  }
  // The sun: down and a little sideways (-Z of the node turned 60 degrees about x, then 30 about y).
  glm::quat sun = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)) *
                  glm::angleAxis(glm::radians(-60.0f), glm::vec3(1, 0, 0));
  nodes.push_back({{"name", "Light.001"},
                   {"rotation", {sun.x, sun.y, sun.z, sun.w}},
                   {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}});
  // The light was pushed right after the mesh nodes, so its index is L::nodes.
  roots.push_back(L::nodes);
  gltf["extensionsUsed"] = {"KHR_lights_punctual"};
  json sunLight = {{"type", "directional"}, {"color", {1.0, 0.95, 0.85}}, {"intensity", 1500.0}};
  gltf["extensions"]["KHR_lights_punctual"]["lights"] = json::array({sunLight});
  gltf["scene"] = 0;
  gltf["scenes"] = json::array({json{{"nodes", roots}}});
  gltf["nodes"] = nodes;
  gltf["meshes"] = meshes;
  gltf["materials"] = materials;
  gltf["textures"] = textures;
  gltf["images"] = images;
  // Linear filtering with mipmaps, and repeat in both directions, which the blobs need because
  // their u runs to 2.
  gltf["samplers"] = json::array(
      {json{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}});
  gltf["accessors"] = accessors;
  gltf["bufferViews"] = views;
  gltf["buffers"] = json::array({json{{"uri", "big_scene.bin"}, {"byteLength", bin.size()}}});

  std::ofstream binFile(folder / "big_scene.bin", std::ios::binary);
  binFile.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
  std::ofstream gltfFile(gltfPath);
  gltfFile << gltf.dump(1);
  // Closing flushes what is still buffered, so a late write error, such as a full disk, shows in
  // the stream states tested next.
  binFile.close();
  gltfFile.close();
  // The images are painted only when both files were written.
  if (!binFile || !gltfFile || !writeImages(folder)) {
    error = "cannot write the big scene into " + folder.string();
    return {};
  }
  std::ofstream(folder / kStamp) << "written\n";
  generated = true;
  return gltfPath.string();
}

BigSceneView bigSceneView(float areaFraction, bool closer, float aspect) {
  // The field with the blobs' reach beyond the outer nodes.
  float halfX = 0.5f * static_cast<float>(L::columns - 1) * L::spacing + 4.0f;
  // With the present layout halfX is 0.5 * 49 * 8 + 4 = 200 and halfZ is 160.
  float halfZ = 0.5f * static_cast<float>(L::nodes / L::columns - 1) * L::spacing + 4.0f;
  const float yfov = glm::radians(50.0f);
  const float top = 4.0f;  // the highest blobs
  // Closer: the picture's area, 4 * aspect * halfHeight squared, is set equal to the wanted share
  // of the field. At 16:9 and 0.1 that is sqrt(12800 / 7.11), about 42.4. Otherwise the tighter
  // direction decides, with 3% to spare: 1.03 * 160 = 164.8.
  float halfHeight = closer ? std::sqrt(areaFraction * 4.0f * halfX * halfZ / (4.0f * aspect))
                            : 1.03f * std::max(halfZ, halfX / aspect);
  BigSceneView v;
  // halfHeight is what the view covers at y = top, hence the distance is counted from there.
  v.eye = glm::vec3(0.0f, top + halfHeight / std::tan(0.5f * yfov), 0.0f);
  if (!closer && areaFraction < 1.0f) {
    // The left edge of the view on the ground at the last `areaFraction` of the field's width.
    float groundHalfWidth = v.eye.y * std::tan(0.5f * yfov) * aspect;
    // The view's left edge is eye.x - groundHalfWidth. For 0.1 it falls at 200 - 40 = 160, leaving
    // 40 of the field's 400 units in view.
    v.eye.x = halfX - areaFraction * 2.0f * halfX + groundHalfWidth;
  }
  // Straight down, -Z up on screen.
  v.view = glm::lookAt(v.eye, v.eye - glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
  // The far plane lies 10 below y = 0, so the ground level stays inside the view at any eye
  // height.
  v.projection = glm::perspective(yfov, aspect, 1.0f, v.eye.y + 10.0f);
  return v;
}
