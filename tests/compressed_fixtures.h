#pragma once
// Compressed and quantized glTF fixtures, made with the codecs' own encoders the way exporting
// pipelines make them: Draco streams in a primitive extension, meshopt streams behind buffer views
// of a fallback buffer without bytes, and integer attributes dequantized by the node's transform.
// Shared by the CPU and the GL tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>
#include <meshoptimizer.h>

#include "scene_fixtures.h"

namespace fixture {

constexpr int kByte = 5120;
constexpr int kShort = 5122;

// Draco's encoding of a triangle mesh with the given per-point attributes: `floats[k]` holds
// `components[k]` floats per point for attribute type `types[k]`. `ids` receives each attribute's
// unique id, which the glTF extension names.
inline std::vector<unsigned char> dracoEncode(std::size_t points, const std::vector<std::uint16_t>& indices,
                                              const std::vector<draco::GeometryAttribute::Type>& types,
                                              const std::vector<std::vector<float>>& floats,
                                              const std::vector<int>& components, std::vector<int>& ids) {
  draco::Mesh mesh;
  mesh.set_num_points(static_cast<std::uint32_t>(points));
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
    mesh.AddFace({draco::PointIndex(indices[t]), draco::PointIndex(indices[t + 1]),
                  draco::PointIndex(indices[t + 2])});
  ids.clear();
  for (std::size_t k = 0; k < types.size(); ++k) {
    draco::GeometryAttribute ga;
    int n = components[k];
    ga.Init(types[k], nullptr, static_cast<std::int8_t>(n), draco::DT_FLOAT32, false,
            sizeof(float) * static_cast<std::size_t>(n), 0);
    int att = mesh.AddAttribute(ga, true, static_cast<std::uint32_t>(points));
    for (std::size_t i = 0; i < points; ++i)
      mesh.attribute(att)->SetAttributeValue(draco::AttributeValueIndex(static_cast<std::uint32_t>(i)),
                                             &floats[k][i * static_cast<std::size_t>(n)]);
    ids.push_back(static_cast<int>(mesh.attribute(att)->unique_id()));
  }
  draco::Encoder encoder;
  encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 14);
  encoder.SetAttributeQuantization(draco::GeometryAttribute::NORMAL, 10);
  encoder.SetAttributeQuantization(draco::GeometryAttribute::TEX_COORD, 12);
  draco::EncoderBuffer out;
  if (!encoder.EncodeMeshToBuffer(mesh, &out).ok()) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(out.data());
  return std::vector<unsigned char>(p, p + out.size());
}

// A scene file whose buffer views may be meshopt-compressed: buffer 0 holds the compressed
// streams (and any plain data), buffer 1 is the fallback buffer without bytes that the compressed
// views lie in.
struct MeshoptFile {
  Gltf g;
  std::size_t fallbackBytes = 0;

  // A compressed view of `count` elements of `stride` bytes (`raw`, already filter-encoded) in
  // `mode` ("ATTRIBUTES", "TRIANGLES", "INDICES") with `filter`.
  int view(const void* raw, std::size_t count, std::size_t stride, const std::string& mode,
           const std::string& filter = "NONE") {
    std::vector<unsigned char> packed;
    if (mode == "ATTRIBUTES") {
      packed.resize(meshopt_encodeVertexBufferBound(count, stride));
      packed.resize(meshopt_encodeVertexBuffer(packed.data(), packed.size(), raw, count, stride));
    } else {
      std::vector<unsigned int> indices(count);
      for (std::size_t k = 0; k < count; ++k)
        indices[k] = stride == 2 ? static_cast<const std::uint16_t*>(raw)[k] : static_cast<const std::uint32_t*>(raw)[k];
      packed.resize(mode == "TRIANGLES" ? meshopt_encodeIndexBufferBound(count, 65536)
                                        : meshopt_encodeIndexSequenceBound(count, 65536));
      packed.resize(mode == "TRIANGLES"
                        ? meshopt_encodeIndexBuffer(packed.data(), packed.size(), indices.data(), count)
                        : meshopt_encodeIndexSequence(packed.data(), packed.size(), indices.data(), count));
    }
    while (g.bin.size() % 4 != 0) g.bin.push_back(0);
    std::size_t at = g.bin.size();
    g.bin.insert(g.bin.end(), packed.begin(), packed.end());
    json ext = {{"buffer", 0}, {"byteOffset", at}, {"byteLength", packed.size()}, {"byteStride", stride},
                {"count", count}, {"mode", mode}};
    if (filter != "NONE") ext["filter"] = filter;
    json v = {{"buffer", 1}, {"byteOffset", fallbackBytes}, {"byteLength", count * stride},
              {"extensions", {{"EXT_meshopt_compression", ext}}}};
    if (mode == "ATTRIBUTES") v["byteStride"] = stride;
    fallbackBytes += (count * stride + 3) / 4 * 4;
    return g.add("bufferViews", v);
  }
  json fallbackBuffer() const {
    return {{"byteLength", std::max<std::size_t>(fallbackBytes, 4)},
            {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}};
  }
  json doc() const {
    json d = json::parse(g.text());
    d["buffers"].push_back(fallbackBuffer());
    d["extensionsUsed"] = {"EXT_meshopt_compression"};
    d["extensionsRequired"] = {"EXT_meshopt_compression"};
    return d;
  }
  // As a .glb: the streams in the BIN chunk, the fallback buffer after it.
  std::string glb() const {
    Gltf copy = g;
    copy.doc["extensionsUsed"] = {"EXT_meshopt_compression"};
    copy.doc["extensionsRequired"] = {"EXT_meshopt_compression"};
    return copy.glb(json::array({fallbackBuffer()}));
  }
  std::string write(const std::string& name) const { return writeFile(name, doc().dump(1)); }
};

// A 3 x 3 grid patch from -0.8 to 0.8 in x and y, its centre raised to z = 0.3, with normals
// tilted outwards and texture coordinates 0..1 across it: eight counter-clockwise triangles.
struct Patch {
  std::vector<float> positions, normals, uvs;
  std::vector<std::uint16_t> indices;
  Patch() {
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        float x = -0.8f + 0.8f * static_cast<float>(col), y = -0.8f + 0.8f * static_cast<float>(row);
        positions.insert(positions.end(), {x, y, row == 1 && col == 1 ? 0.3f : 0.0f});
        float nx = 0.5f * x, ny = 0.5f * y, length = std::sqrt(nx * nx + ny * ny + 1.0f);
        normals.insert(normals.end(), {nx / length, ny / length, 1.0f / length});
        uvs.insert(uvs.end(), {(x + 0.8f) / 1.6f, (y + 0.8f) / 1.6f});
      }
    for (std::uint16_t row = 0; row < 2; ++row)
      for (std::uint16_t col = 0; col < 2; ++col) {
        std::uint16_t a = static_cast<std::uint16_t>(row * 3 + col);
        indices.insert(indices.end(), {a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 4), a,
                                       static_cast<std::uint16_t>(a + 4), static_cast<std::uint16_t>(a + 3)});
      }
  }
  std::size_t count() const { return positions.size() / 3; }
};

inline void addPatchMesh(Gltf& g, int pos, int nrm, int uv, int idx, json extensions = nullptr) {
  json primitive = {{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}, {"TEXCOORD_0", uv}}}, {"indices", idx}};
  if (!extensions.is_null()) primitive["extensions"] = extensions;
  g.add("meshes", {{"name", "Patch"}, {"primitives", {primitive}}});
}

inline Gltf plainPatch() {
  Patch p;
  Gltf g;
  // Views and accessors 0 to 3 in this order: positions, normals, coordinates, indices.
  int pos = g.floats(p.positions, "VEC3", 3);
  int nrm = g.floats(p.normals, "VEC3", 3);
  int uv = g.floats(p.uvs, "VEC2", 2);
  addPatchMesh(g, pos, nrm, uv, g.indices16(p.indices));
  g.node({{"name", "Patch"}, {"mesh", 0}});
  return g;
}

// The patch as one Draco stream; its accessors have no buffer views, as exporters write them.
inline Gltf dracoPatch() {
  Patch p;
  Gltf g;
  std::vector<int> ids;
  std::vector<unsigned char> stream = dracoEncode(
      p.count(), p.indices,
      {draco::GeometryAttribute::POSITION, draco::GeometryAttribute::NORMAL, draco::GeometryAttribute::TEX_COORD},
      {p.positions, p.normals, p.uvs}, {3, 3, 2}, ids);
  int view = g.view(stream.data(), stream.size());
  auto bare = [&](int componentType, std::size_t count, const char* type) {
    return g.add("accessors", {{"componentType", componentType}, {"count", count}, {"type", type}});
  };
  int pos = bare(kFloat, p.count(), "VEC3");
  g.doc["accessors"][pos]["min"] = {-0.8, -0.8, 0.0};
  g.doc["accessors"][pos]["max"] = {0.8, 0.8, 0.3};
  int nrm = bare(kFloat, p.count(), "VEC3");
  int uv = bare(kFloat, p.count(), "VEC2");
  int idx = bare(kUShort, p.indices.size(), "SCALAR");
  addPatchMesh(g, pos, nrm, uv, idx,
               {{"KHR_draco_mesh_compression",
                 {{"bufferView", view},
                  {"attributes", {{"POSITION", ids[0]}, {"NORMAL", ids[1]}, {"TEXCOORD_0", ids[2]}}}}}});
  g.node({{"name", "Patch"}, {"mesh", 0}});
  g.doc["extensionsUsed"] = {"KHR_draco_mesh_compression"};
  g.doc["extensionsRequired"] = {"KHR_draco_mesh_compression"};
  return g;
}

// The patch behind meshopt views: float positions unfiltered, normals as 8-bit octahedral,
// texture coordinates with the exponential filter and indices as triangles.
inline MeshoptFile meshoptPatch() {
  Patch p;
  MeshoptFile f;
  std::size_t n = p.count();
  int posView = f.view(p.positions.data(), n, 12, "ATTRIBUTES");
  std::vector<float> normals4;
  for (std::size_t k = 0; k < n; ++k)
    normals4.insert(normals4.end(), {p.normals[3 * k], p.normals[3 * k + 1], p.normals[3 * k + 2], 0.0f});
  std::vector<std::int8_t> oct(4 * n);
  meshopt_encodeFilterOct(oct.data(), n, 4, 8, normals4.data());
  int nrmView = f.view(oct.data(), n, 4, "ATTRIBUTES", "OCTAHEDRAL");
  std::vector<std::uint32_t> exp(2 * n);
  meshopt_encodeFilterExp(exp.data(), n, 8, 15, p.uvs.data());
  int uvView = f.view(exp.data(), n, 8, "ATTRIBUTES", "EXPONENTIAL");
  int idxView = f.view(p.indices.data(), p.indices.size(), 2, "TRIANGLES");
  Gltf& g = f.g;
  int pos = g.accessor(posView, kFloat, n, "VEC3");
  g.doc["accessors"][pos]["min"] = {-0.8, -0.8, 0.0};
  g.doc["accessors"][pos]["max"] = {0.8, 0.8, 0.3};
  int nrm = g.accessor(nrmView, kByte, n, "VEC3", 0, true);
  int uv = g.accessor(uvView, kFloat, n, "VEC2");
  int idx = g.accessor(idxView, kUShort, p.indices.size(), "SCALAR");
  addPatchMesh(g, pos, nrm, uv, idx);
  g.node({{"name", "Patch"}, {"mesh", 0}});
  return f;
}

// The patch quantized as KHR_mesh_quantization allows: positions as normalised shorts of the
// patch divided by 0.8 (the node scales them back), normals as normalised bytes and texture
// coordinates as normalised unsigned shorts, each padded to a 4-byte stride.
inline Gltf quantizedPatch() {
  Patch p;
  Gltf g;
  std::size_t n = p.count();
  std::vector<std::int16_t> pos(4 * n, 0);
  std::vector<std::int8_t> nrm(4 * n, 0);
  std::vector<std::uint16_t> uv(2 * n);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t c = 0; c < 3; ++c) {
      pos[4 * k + c] = static_cast<std::int16_t>(std::lround(p.positions[3 * k + c] / 0.8f * 32767.0f));
      nrm[4 * k + c] = static_cast<std::int8_t>(std::lround(p.normals[3 * k + c] * 127.0f));
      if (c < 2) uv[2 * k + c] = static_cast<std::uint16_t>(std::lround(p.uvs[2 * k + c] * 65535.0f));
    }
  int posAcc = g.accessor(g.view(pos.data(), pos.size() * 2, 8), kShort, n, "VEC3", 0, true);
  g.doc["accessors"][posAcc]["min"] = {-32767, -32767, 0};
  g.doc["accessors"][posAcc]["max"] = {32767, 32767, 12288};
  int nrmAcc = g.accessor(g.view(nrm.data(), nrm.size(), 4), kByte, n, "VEC3", 0, true);
  int uvAcc = g.accessor(g.view(uv.data(), uv.size() * 2, 4), kUShort, n, "VEC2", 0, true);
  addPatchMesh(g, posAcc, nrmAcc, uvAcc, g.indices16(p.indices));
  g.node({{"name", "Patch"}, {"mesh", 0}, {"scale", {0.8, 0.8, 0.8}}});
  g.doc["extensionsUsed"] = {"KHR_mesh_quantization"};
  g.doc["extensionsRequired"] = {"KHR_mesh_quantization"};
  return g;
}

}  // namespace fixture
