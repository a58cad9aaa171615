// Compressed, quantized and WebP scene data read on the processor: what each encoding decodes
// to, and what a broken stream leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include <stb_image_write.h>
#include <tiny_gltf.h>
#include <webp/encode.h>

#include "compressed_fixtures.h"
#include "deform_fixtures.h"
#include "scene/compressed_geometry.h"
#include "scene/deform.h"
#include "scene/gltf_file.h"
#include "scene/gltf_read.h"
#include "scene/animation.h"
#include "scene/mesh_import.h"
#include "scene/scene.h"
#include "scene/scene_loader.h"
#include "scene/skin.h"

namespace {

using fixture::json;

// Picks out the lines that begin with "WARNING: ". `rfind` with position 0 can match only at the
// start of the line, so the same word further along a message does not count. The tests use the
// number of lines returned as the number of warnings given.
std::vector<std::string> warnings(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("WARNING: ", 0) == 0) lines.push_back(line);
  return lines;
}

// Reads `text` as a scene file held in memory; `log` receives what was printed.
bool readText(const std::string& text, tinygltf::Model& model, std::string& log) {
  // The capture has to exist before the read starts, and its text is taken while it is still in
  // scope. The same call serves JSON text and .glb bytes with the same arguments, so the reader
  // has to tell the two apart from the bytes themselves.
  fixture::Capture capture;
  std::vector<unsigned char> bytes(text.begin(), text.end());
  bool ok = readGltfBytes(bytes, "test", "", false, model);
  log = capture.text();
  return ok;
}

// Throws `std::out_of_range` when the model has no mesh. What the import prints goes into a
// capture that is dropped here, so a test that counts warnings after this call sees those of the
// reading step and not those of the import.
Mesh importFirstMesh(const tinygltf::Model& model) {
  fixture::Capture quiet;
  return importMesh(model, model.meshes.at(0));
}

// Builds the same patch in five encodings and compares each import with the arrays of
// `fixture::Patch`. Since the order of points may change, neither vertices nor triangles are
// compared by index: triangles are matched by their corner positions, and vertices by the nearest
// patch corner. An encoding passes when its counts, winding, normals and texture coordinates agree
// within the tolerances.
TEST(CompressedGeometry, DracoMeshoptAndQuantizedPatchesReadAsThePlainOne) {
  fixture::Patch patch;
  struct Case {
    const char* name;
    std::string text;
    float scale;  // the node's scale, which dequantizes positions
  } cases[] = {
      {"Draco", fixture::dracoPatch().text(), 1.0f},
      {"Draco .glb", fixture::dracoPatch().glb(), 1.0f},
      {"meshopt", fixture::meshoptPatch().doc().dump(), 1.0f},
      {"meshopt .glb", fixture::meshoptPatch().glb(), 1.0f},
      {"quantized", fixture::quantizedPatch().text(), 0.8f},
  };
  for (const Case& c : cases) {
    tinygltf::Model model;
    std::string log;
    ASSERT_TRUE(readText(c.text, model, log)) << c.name << "\n" << log;
    EXPECT_TRUE(warnings(log).empty()) << c.name << "\n" << log;
    Mesh mesh = importFirstMesh(model);
    // The counts must be exact even though the order may differ: 9 points and 24 indices. A
    // decoder that split shared points or dropped a face fails here, before the geometric matching
    // begins.
    ASSERT_EQ(mesh.vertexList.size(), patch.count()) << c.name;
    ASSERT_EQ(mesh.indexList.size(), patch.indices.size()) << c.name;
    // Draco may renumber the points: each triangle of the plain patch is found by its corners.
    auto corner = [&](std::size_t v) {
      return glm::vec3(patch.positions[3 * v], patch.positions[3 * v + 1], patch.positions[3 * v + 2]);
    };
    for (std::size_t t = 0; t < mesh.indexList.size(); t += 3) {
      std::array<glm::vec3, 3> got;
      // Scaling by the node's factor brings every encoding into the patch's own units. In the
      // quantized file the corner at x = 0.8 is stored as 32767, reads back as 1.0 and becomes 0.8
      // again here; the other files have the factor 1.
      for (std::size_t k = 0; k < 3; ++k) got[k] = mesh.vertexList[mesh.indexList[t + k]].position * c.scale;
      bool found = false;
      for (std::size_t u = 0; u < patch.indices.size() && !found; u += 3)
        for (std::size_t rot = 0; rot < 3 && !found; ++rot) {
          // Tries the corner order starting at `rot`: with `rot` = 1 the imported corners 0, 1, 2
          // are held against the patch's 1, 2, 0. The mirrored order 0, 2, 1 is not among the
          // three rotations, so a triangle with flipped winding is reported. The tolerance of
          // 0.002 is far below the grid spacing of 0.8, so neighbouring corners cannot be
          // confused.
          bool same = true;
          for (std::size_t k = 0; k < 3; ++k)
            same = same && glm::length(got[k] - corner(patch.indices[u + (k + rot) % 3])) < 2e-3f;
          found = same;
        }
      EXPECT_TRUE(found) << c.name << ": triangle " << t / 3 << " is not one of the patch's, turned the same way";
    }
    for (const MeshVertex& v : mesh.vertexList) {
      // Finds the patch corner closest to this vertex, whose normal and texture coordinate are
      // then the expected ones. This works because the nine corners lie at different places, at
      // least 0.8 apart, while the encodings move a position by much less.
      std::size_t k = 0;
      for (std::size_t i = 0; i < patch.count(); ++i)
        if (glm::length(v.position * c.scale - corner(i)) < glm::length(v.position * c.scale - corner(k))) k = i;
      glm::vec3 normal(patch.normals[3 * k], patch.normals[3 * k + 1], patch.normals[3 * k + 2]);
      glm::vec2 uv(patch.uvs[2 * k], patch.uvs[2 * k + 1]);
      // The normal's tolerance is the wider one because normals are stored most coarsely: a
      // normalised byte moves in steps of 1/127, about 0.008, which a limit of 0.002 like that of
      // the coordinates would not admit.
      EXPECT_LT(glm::length(v.normal - normal), 0.02f) << c.name << " vertex " << k;
      EXPECT_LT(glm::length(v.texCoord - uv), 2e-3f) << c.name << " vertex " << k;
    }
  }
}

}  // namespace

namespace {

// A primitive of points stored as a Draco point cloud, as exporters write scanned data.
TEST(CompressedGeometry, DracoPointCloudsReadAsPoints) {
  // Five points that are at least 1 apart, so that the search with a tolerance of 0.001 at the end
  // can match a decoded point to one of them at most.
  std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6};
  draco::PointCloud cloud;
  cloud.set_num_points(5);
  draco::GeometryAttribute ga;
  // A null buffer means that only the layout is described: three floats, 12 bytes from one value
  // to the next. The storage comes with `AddAttribute`, whose identity mapping makes point i use
  // value i, so the loop below can write values by point number.
  ga.Init(draco::GeometryAttribute::POSITION, nullptr, 3, draco::DT_FLOAT32, false, 12, 0);
  int att = cloud.AddAttribute(ga, true, 5);
  for (std::uint32_t i = 0; i < 5; ++i)
    cloud.attribute(att)->SetAttributeValue(draco::AttributeValueIndex(i), &positions[3 * i]);
  draco::Encoder encoder;
  encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 16);
  draco::EncoderBuffer stream;
  ASSERT_TRUE(encoder.EncodePointCloudToBuffer(cloud, &stream).ok());
  fixture::Gltf g;
  int view = g.view(stream.data(), stream.size());
  // The accessor has no buffer view, so the positions can come from the Draco stream alone. Its
  // count still has to agree with the number of points in the stream.
  int pos = g.add("accessors", {{"componentType", fixture::kFloat}, {"count", 5}, {"type", "VEC3"}});
  // Mode 0 is glTF's point list. The extension's attribute entry names the unique id that Draco
  // gave the attribute, which is a different thing from the accessor index used in the primitive's
  // own attributes.
  g.add("meshes", {{"name", "Cloud"},
                   {"primitives", {{{"attributes", {{"POSITION", pos}}}, {"mode", 0},
                                    {"extensions", {{"KHR_draco_mesh_compression",
                                                     {{"bufferView", view},
                                                      {"attributes", {{"POSITION", cloud.attribute(att)->unique_id()}}}}}}}}}}});
  g.node({{"name", "Cloud"}, {"mesh", 0}});
  tinygltf::Model model;
  std::string log;
  ASSERT_TRUE(readText(g.text(), model, log)) << log;
  EXPECT_TRUE(warnings(log).empty()) << log;
  Mesh mesh = importFirstMesh(model);
  ASSERT_EQ(mesh.vertexList.size(), 5u);
  // The file has no indices accessor, yet the import is expected to give one index for each point.
  ASSERT_EQ(mesh.indexList.size(), 5u);
  ASSERT_EQ(mesh.primitives.size(), 1u);
  EXPECT_EQ(mesh.primitives[0].shape, PrimitiveShape::Points);
  // The encoder may reorder the points: each one is found among the cloud's.
  for (const MeshVertex& v : mesh.vertexList) {
    bool found = false;
    for (std::size_t i = 0; i < 5; ++i)
      found = found || glm::length(v.position - glm::vec3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2])) < 1e-3f;
    EXPECT_TRUE(found) << v.position.x << " " << v.position.y << " " << v.position.z;
  }
}

// Every meshopt mode and filter: the values an accessor reads back from the decoded view.
TEST(CompressedGeometry, MeshoptModesAndFiltersDecodeToTheEncodedValues) {
  // The number of elements serves both kinds of data: it is divisible by 3, so it makes ten whole
  // triangles, and it has no common factor with 7, so the index formula (k * 7) % n below gives 30
  // different indices.
  constexpr std::size_t n = 30;
  // Smoothly varying data, as vertex streams are.
  auto wave = [](std::size_t k, int c) { return std::sin(0.3f * static_cast<float>(k) + 1.7f * static_cast<float>(c)); };
  // One codec mode with one filter. `stride` is the size of an encoded element in bytes, while
  // `componentType`, `type`, `width` and `normalized` describe how the accessor reads the decoded
  // bytes. A tolerance of 0 asks for exact equality, which the rows without a filter must meet.
  struct Case {
    const char* name;
    std::string mode, filter;
    std::size_t stride;
    int componentType;
    const char* type;
    int width;
    bool normalized;
    float tolerance;
    bool unit;  // compare as unit vectors (quaternions also up to sign)
  } cases[] = {
      {"vertices, no filter", "ATTRIBUTES", "NONE", 12, fixture::kFloat, "VEC3", 3, false, 0.0f, false},
      {"normals, 8-bit octahedral", "ATTRIBUTES", "OCTAHEDRAL", 4, fixture::kByte, "VEC3", 3, true, 0.03f, true},
      {"tangents, 16-bit octahedral", "ATTRIBUTES", "OCTAHEDRAL", 8, fixture::kShort, "VEC4", 4, true, 1e-3f, true},
      {"rotations, quaternion", "ATTRIBUTES", "QUATERNION", 8, fixture::kShort, "VEC4", 4, true, 1e-3f, true},
      {"floats, exponential", "ATTRIBUTES", "EXPONENTIAL", 12, fixture::kFloat, "VEC3", 3, false, 1e-4f, false},
      {"16-bit triangles", "TRIANGLES", "NONE", 2, fixture::kUShort, "SCALAR", 1, false, 0.0f, false},
      {"32-bit triangles", "TRIANGLES", "NONE", 4, fixture::kUInt, "SCALAR", 1, false, 0.0f, false},
      {"32-bit index sequence", "INDICES", "NONE", 4, fixture::kUInt, "SCALAR", 1, false, 0.0f, false},
  };
  for (const Case& c : cases) {
    // Each case fills two arrays side by side: `raw`, the bytes given to the codec after any
    // filter, and `expected`, the floats the accessor should return once both steps have been
    // undone.
    std::vector<float> expected;  // `width` values per element
    std::vector<unsigned char> raw(n * c.stride);
    if (c.mode != "ATTRIBUTES") {
      std::vector<std::uint32_t> indices;
      // The sequence runs 0, 7, 14, 21, 28, 5 and so on. As no index repeats, the three corners of
      // a triangle always differ, which leaves one way only to match each rotation later on.
      for (std::size_t k = 0; k < n; ++k) indices.push_back(static_cast<std::uint32_t>((k * 7) % n));
      for (std::size_t k = 0; k < n; ++k) {
        expected.push_back(static_cast<float>(indices[k]));
        if (c.stride == 2) {
          std::uint16_t v = static_cast<std::uint16_t>(indices[k]);
          std::memcpy(&raw[2 * k], &v, 2);
        } else {
          std::memcpy(&raw[4 * k], &indices[k], 4);
        }
      }
    } else {
      std::vector<float> values;
      for (std::size_t k = 0; k < n; ++k) {
        // The fourth component of the tangents alternates between -1 for even k and 1 for odd k,
        // as a handedness sign does. In the other rows it is one more wave value, and where
        // `width` is 3 it is left out of the comparison.
        glm::vec4 v(wave(k, 0), wave(k, 1), wave(k, 2), c.filter == "OCTAHEDRAL" && c.width == 4 ? (k % 2 ? 1.0f : -1.0f) : wave(k, 3));
        // The octahedral filter stores a direction, so xyz is brought to length 1 and w stays as
        // it is. A quaternion is normalised over its four components instead. Without this the
        // decoded unit vectors could not equal the input.
        if (c.unit) {
          glm::vec3 xyz = glm::normalize(glm::vec3(v));
          v = c.filter == "QUATERNION" ? glm::normalize(v) : glm::vec4(xyz, v.w);
        }
        for (int i = 0; i < c.width; ++i) expected.push_back(v[i]);
        // Four floats are kept per element whatever the width, because the octahedral and
        // quaternion encoders read their input in groups of four. `expected` takes `width` floats
        // only, so the two arrays are indexed differently below.
        values.insert(values.end(), {v.x, v.y, v.z, v.w});
      }
      // The encoder writes four components per element, so the stride settles the precision: 4
      // bytes leave 8 bits for each component and 8 bytes leave 16.
      if (c.filter == "OCTAHEDRAL") meshopt_encodeFilterOct(raw.data(), n, c.stride, c.stride == 4 ? 8 : 16, values.data());
      else if (c.filter == "QUATERNION") meshopt_encodeFilterQuat(raw.data(), n, c.stride, 16, values.data());
      else if (c.filter == "EXPONENTIAL") {
        // The exponential encoder reads as many floats per element as the stride holds, here 12 /
        // 4 = 3. The fourth value has to be removed first, or each element after the first would
        // start at the wrong float.
        std::vector<float> xyz;
        for (std::size_t k = 0; k < n; ++k) xyz.insert(xyz.end(), {values[4 * k], values[4 * k + 1], values[4 * k + 2]});
        meshopt_encodeFilterExp(raw.data(), n, c.stride, 20, xyz.data());
      } else {
        // Copies the first 12 bytes of each group of four floats, that is x, y and z, and steps
        // over w.
        for (std::size_t k = 0; k < n; ++k) std::memcpy(&raw[k * c.stride], &values[4 * k], c.stride);
      }
    }
    fixture::MeshoptFile f;
    int view = f.view(raw.data(), n, c.stride, c.mode, c.filter);
    int accessor = f.g.accessor(view, c.componentType, n, c.type, 0, c.normalized);
    tinygltf::Model model;
    std::string log;
    ASSERT_TRUE(readText(f.doc().dump(), model, log)) << c.name << "\n" << log;
    EXPECT_TRUE(warnings(log).empty()) << c.name << "\n" << log;
    std::vector<float> got = readAccessorFloats(model, accessor, c.width, c.name);
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    // Triangle t is compared with triangle t of the input, so the order of the triangles must stay
    // and just the starting corner may change. For the input 0, 7, 14 the result 7, 14, 0 passes
    // and 7, 0, 14 does not. Comparing floats with == is exact here, as they are whole numbers
    // below 30.
    if (c.mode == "TRIANGLES") {
      // The triangle codec may start a triangle at another corner; the winding stays.
      for (std::size_t t = 0; t < n; t += 3) {
        bool same = false;
        for (std::size_t r = 0; r < 3 && !same; ++r)
          same = got[t] == expected[t + r] && got[t + 1] == expected[t + (r + 1) % 3] &&
                 got[t + 2] == expected[t + (r + 2) % 3];
        EXPECT_TRUE(same) << c.name << " triangle " << t / 3;
      }
      // The index sequence does not take this branch: it goes on to the loop below and must come
      // back element by element in its original order.
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) {
      float sign = 1.0f;
      if (c.filter == "QUATERNION") {
        // When the decoded quaternion points away from the expected one, as -q does from q with a
        // dot product of -1, its components are compared with their signs turned. For the other
        // filters the sign stays 1, so a flipped normal is still an error.
        float dot = 0.0f;
        for (int i = 0; i < 4; ++i) dot += got[4 * k + static_cast<std::size_t>(i)] * expected[4 * k + static_cast<std::size_t>(i)];
        sign = dot < 0.0f ? -1.0f : 1.0f;  // q and -q are the same rotation
      }
      for (int i = 0; i < c.width; ++i) {
        std::size_t at = k * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(i);
        EXPECT_NEAR(sign * got[at], expected[at], c.tolerance) << c.name << " element " << k << " component " << i;
      }
    }
  }
}

// KHR_mesh_quantization's integer attributes: each component type, normalised or not, for
// positions, normals, tangents and texture coordinates, as the mesh import reads them.
TEST(CompressedGeometry, QuantizedAttributesDequantizeByTheirAccessors) {
  // One attribute in one storage format. `raw` holds the stored integers and `expected` what the
  // import must make of them: the integer itself when not normalised, otherwise the integer
  // divided by the type's largest value, such as 51 / 255 = 0.2. Signed values are held at -1 from
  // below: the byte -128 would give -1.008 by division alone, and the row for byte normals expects
  // -1.
  struct Case {
    const char* name;
    const char* attribute;
    int componentType;
    bool normalized;
    std::vector<int> raw;  // one element, as many components as the attribute has
    std::vector<float> expected;
  } cases[] = {
      {"byte positions", "POSITION", fixture::kByte, false, {-3, 5, 7}, {-3, 5, 7}},
      {"normalised byte positions", "POSITION", fixture::kByte, true, {-127, 64, 127}, {-1, 64 / 127.0f, 1}},
      {"unsigned byte positions", "POSITION", fixture::kUByte, false, {200, 0, 9}, {200, 0, 9}},
      {"normalised unsigned byte positions", "POSITION", fixture::kUByte, true, {255, 0, 51}, {1, 0, 0.2f}},
      {"short positions", "POSITION", fixture::kShort, false, {-1000, 2, 30000}, {-1000, 2, 30000}},
      {"normalised short positions", "POSITION", fixture::kShort, true, {-32768, 16384, 32767}, {-1, 16384 / 32767.0f, 1}},
      {"unsigned short positions", "POSITION", fixture::kUShort, false, {65535, 1, 0}, {65535, 1, 0}},
      {"normalised unsigned short positions", "POSITION", fixture::kUShort, true, {65535, 0, 13107}, {1, 0, 0.2f}},
      {"normalised byte normals", "NORMAL", fixture::kByte, true, {0, -128, 127}, {0, -1, 1}},
      {"normalised short normals", "NORMAL", fixture::kShort, true, {32767, 0, -32767}, {1, 0, -1}},
      {"normalised byte tangents", "TANGENT", fixture::kByte, true, {127, 0, 0, -127}, {1, 0, 0, -1}},
      {"normalised short tangents", "TANGENT", fixture::kShort, true, {0, 32767, 0, 32767}, {0, 1, 0, 1}},
      {"byte texture coordinates", "TEXCOORD_0", fixture::kByte, false, {-2, 3}, {-2, 3}},
      {"normalised byte texture coordinates", "TEXCOORD_0", fixture::kByte, true, {-127, 127}, {-1, 1}},
      {"normalised unsigned byte texture coordinates", "TEXCOORD_0", fixture::kUByte, true, {255, 51}, {1, 0.2f}},
      {"short texture coordinates", "TEXCOORD_0", fixture::kShort, false, {-300, 4}, {-300, 4}},
      {"unsigned short texture coordinates", "TEXCOORD_0", fixture::kUShort, false, {3, 70}, {3, 70}},
      {"normalised unsigned short texture coordinates", "TEXCOORD_0", fixture::kUShort, true, {65535, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    fixture::Gltf g;
    const std::size_t components = c.raw.size();
    // The types in the table are one or two bytes wide; a row with a 32-bit type would need
    // another case here and a wider copy below.
    const int size = c.componentType == fixture::kByte || c.componentType == fixture::kUByte ? 1 : 2;
    // Three equal elements, each padded to a 4-byte stride as the extension asks.
    const std::size_t stride = (components * static_cast<std::size_t>(size) + 3) / 4 * 4;
    // The stride rounds the element up to a multiple of 4: three bytes take 4, three shorts (6
    // bytes) take 8, two bytes take 4. The padding stays zero, so a reader that ignores the stride
    // picks up values that do not belong to the element.
    std::vector<unsigned char> bytes(3 * stride, 0);
    for (std::size_t e = 0; e < 3; ++e)
      for (std::size_t k = 0; k < components; ++k) {
        int v = c.raw[k];
        // Copies the low one or two bytes of the int, which come first in memory on a
        // little-endian machine. Two's complement makes this right for signed and unsigned types
        // alike: -3 becomes the byte 0xFD and 65535 the two bytes 0xFF 0xFF.
        std::memcpy(&bytes[e * stride + k * static_cast<std::size_t>(size)], &v, static_cast<std::size_t>(size));
      }
    const char* type = components == 2 ? "VEC2" : components == 3 ? "VEC3" : "VEC4";
    int tested = g.accessor(g.view(bytes.data(), bytes.size(), static_cast<int>(stride)), c.componentType, 3,
                            type, 0, c.normalized);
    json attributes = {{c.attribute, tested}};
    if (std::string(c.attribute) != "POSITION")
      attributes["POSITION"] = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    // Whatever is not under test comes from plain floats, so a wrong result points to the one
    // integer attribute. The position rows need explicit normals as well: their three vertices
    // coincide, and a triangle without area has no normal to derive.
    if (std::string(c.attribute) != "NORMAL") attributes["NORMAL"] = g.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
    g.add("meshes", {{"name", "Q"}, {"primitives", {{{"attributes", attributes}}}}});
    g.node({{"name", "Q"}, {"mesh", 0}});
    g.doc["extensionsRequired"] = {"KHR_mesh_quantization"};
    tinygltf::Model model;
    std::string log;
    ASSERT_TRUE(readText(g.text(), model, log)) << c.name << "\n" << log;
    Mesh mesh = importFirstMesh(model);
    ASSERT_EQ(mesh.vertexList.size(), 3u) << c.name;
    // The second element is the telling one, since the first lies at offset 0 under any stride.
    // With byte positions it starts at byte 4, and a reader stepping by the packed size of 3 would
    // begin one byte early.
    const MeshVertex& v = mesh.vertexList[1];
    std::vector<float> got;
    std::string attribute = c.attribute;
    if (attribute == "POSITION") got = {v.position.x, v.position.y, v.position.z};
    else if (attribute == "NORMAL") got = {v.normal.x, v.normal.y, v.normal.z};
    else if (attribute == "TEXCOORD_0") got = {v.texCoord.x, v.texCoord.y};
    else {
      // Tangents are kept in a list beside the vertices, with the same indexing, rather than in
      // the vertex itself. The size check guards the access to its second element.
      ASSERT_EQ(mesh.extraList.size(), 3u) << c.name;
      glm::vec4 t = mesh.extraList[1].tangent;
      got = {t.x, t.y, t.z, t.w};
    }
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-4f) << c.name << " component " << k;
  }
}

// The floats a fixture's float accessor holds, `width` per element.
std::vector<float> readFloatsOf(const fixture::Gltf& g, int accessor, int width) {
  // Takes the floats straight from the fixture's bytes. This holds for a tightly packed view with
  // a `byteOffset` and an accessor that starts at the view's beginning: neither a stride nor an
  // offset in the accessor is looked at.
  int view = g.doc["accessors"][accessor]["bufferView"];
  std::size_t offset = g.doc["bufferViews"][view]["byteOffset"];
  std::size_t count = g.doc["accessors"][accessor]["count"];
  std::vector<float> out(count * static_cast<std::size_t>(width));
  std::memcpy(out.data(), g.bin.data() + offset, out.size() * sizeof(float));
  return out;
}

// Walks the tree and sets the flag of each glTF node found in it. A negative index, or one beyond
// the list, marks nothing, but the node's children are still visited. The caller sizes `inScene`
// to the model's node count beforehand; this function does not grow it.
void markInScene(const SceneNode& node, std::vector<bool>& inScene) {
  if (node.gltfIndex >= 0 && static_cast<std::size_t>(node.gltfIndex) < inScene.size())
    inScene[static_cast<std::size_t>(node.gltfIndex)] = true;
  for (const SceneNode& child : node.children) markInScene(child, inScene);
}

// The scene build without GL, up to the first deformation step.
std::unique_ptr<Scene> loadWithoutGl(const std::string& text, std::string& log) {
  fixture::Capture capture;
  tinygltf::Model model;
  std::vector<unsigned char> bytes(text.begin(), text.end());
  readGltfBytes(bytes, "test", "", false, model);
  auto scene = std::make_unique<Scene>();
  // The order of the following steps matters, as each works on what the ones before it left: the
  // marks come from the imported nodes, the skins are read with the marks, the nodes are bound to
  // the skins, and the deformation runs on bound nodes.
  scene->nodes = importRootNodes(model);
  std::vector<bool> inScene(model.nodes.size(), false);
  for (const SceneNode& n : scene->nodes) markInScene(n, inScene);
  scene->skins = importSkins(model, inScene);
  for (SceneNode& n : scene->nodes) bindSkins(n, scene->skins);
  updateDeformations(*scene);
  loadAnimations(*scene, model);
  // Taken as the last step, so that the log covers reading, import, skinning and animation
  // together. A test that expects no warnings thereby checks all of these stages at once.
  log = capture.text();
  return scene;
}

// A skinned strip and a morphing cube stored quantized: a skinned mesh ignores its node, so the
// positions' dequantization goes into the inverse bind matrices, as quantizing exporters do.
TEST(CompressedGeometry, SkinsAndMorphTargetsWorkOnQuantizedData) {
  {
    fixture::BentStrip strip;
    strip.bendTip(90.0f);
    fixture::Gltf& g = strip.g;
    // Positions (y up to 2) as normalised shorts of half their size, weights as normalised bytes.
    std::vector<std::int16_t> pos;
    std::vector<std::uint8_t> weights;
    for (int row = 0; row < fixture::BentStrip::kRows; ++row) {
      float y = 0.5f * static_cast<float>(row), tip = row < 2 ? 0.0f : row == 2 ? 0.5f : 1.0f;
      for (float x : {-0.5f, 0.5f}) {
        // Half the size fits the range of normalised shorts: x = 0.5 is stored as 0.25 * 32767,
        // rounded to 8192, and y = 2 as 32767. The fourth zero pads each position to 8 bytes.
        pos.insert(pos.end(), {static_cast<std::int16_t>(std::lround(x / 2 * 32767)),
                               static_cast<std::int16_t>(std::lround(y / 2 * 32767)), 0, 0});
        // The first joint gets 255 - w instead of a value rounded on its own, so the two weights
        // always add up to 255, which is 1 after normalising. In the middle row 127.5 rounds up to
        // 128 and leaves 127; two separate roundings would have given 256.
        std::uint8_t w = static_cast<std::uint8_t>(std::lround(tip * 255));
        weights.insert(weights.end(), {static_cast<std::uint8_t>(255 - w), w, 0, 0});
      }
    }
    int posAcc = g.accessor(g.view(pos.data(), pos.size() * 2, 8), fixture::kShort, pos.size() / 4, "VEC3", 0, true);
    int wAcc = g.accessor(g.view(weights.data(), weights.size()), fixture::kUByte, weights.size() / 4, "VEC4", 0, true);
    // Swaps the accessors for positions and weights in the finished strip. The other attributes
    // and the animation stay as the fixture made them, so vertex order and count must match those
    // of the data replaced.
    g.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = posAcc;
    g.doc["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"] = wAcc;
    // Inverse bind matrices times the scale by 2 that undoes the quantization.
    std::vector<float> ibm = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1,
                              2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, -1, 0, 1};
    // The matrices are stored by columns, so the second one ends with a move by -1 in y: it takes
    // a stored position to its real size, relative to a joint at (0, 1). The tip vertex, stored as
    // (0.25, 1), becomes (0.5, 2 - 1) = (0.5, 1).
    g.doc["skins"][0]["inverseBindMatrices"] = g.floats(ibm, "MAT4", 16);
    g.doc["extensionsRequired"] = {"KHR_mesh_quantization"};
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(g.text(), log);
    EXPECT_TRUE(warnings(log).empty()) << log;
    ASSERT_EQ(scene->skins.size(), 1u);
    const SceneNode* node = nullptr;
    for (const SceneNode& n : scene->nodes)
      if (n.name == "Strip") node = &n;
    ASSERT_TRUE(node && node->mesh && node->mesh->deform);
    // At t = 1 Tip has turned by 90 degrees about (0, 1), mapping (x, y) to (1 - y, 1 + x): the tip
    // vertex (0.5, 2) goes to (-1, 1.5), the middle vertex (0.5, 1), half on each joint, to
    // (0.25, 1.25).
    updateAnimations(*scene, 1.0f);
    const MeshDeform& d = *node->mesh->deform;
    const std::vector<glm::mat4>& joints = scene->skins[0].jointMatrices;
    // Vertices come two per row, left then right, so number 9 is the right one of the fifth row
    // and number 5 the right one of the third. The vertex list still holds the unskinned positions
    // as stored; applying the joint matrices here both dequantizes and bends them.
    glm::vec3 tip = skinPoint(d.skinVertices[9], joints, node->mesh->vertexList[9].position);
    glm::vec3 middle = skinPoint(d.skinVertices[5], joints, node->mesh->vertexList[5].position);
    EXPECT_NEAR(tip.x, -1.0f, 1e-3f);
    EXPECT_NEAR(tip.y, 1.5f, 1e-3f);
    // The middle vertex gets a wider tolerance because of its rounded weight: 128 / 255 is about
    // 0.502 instead of 0.5, which gives roughly (0.249, 1.251).
    EXPECT_NEAR(middle.x, 0.25f, 1e-2f);
    EXPECT_NEAR(middle.y, 1.25f, 1e-2f);
  }
  {
    // Target displacements of 1 along x as normalised bytes; weight 0.5 moves the +x face to 1.
    fixture::MorphCube cube(1, {0.5});
    fixture::Gltf& g = cube.g;
    int target = g.doc["meshes"][0]["primitives"][0]["targets"][0]["POSITION"];
    std::size_t count = g.doc["accessors"][target]["count"];
    // The displacements are read back from the cube's own target, so the quantized copy keeps its
    // vertex order. x alone is carried over and y and z are written as 0, with a fourth byte as
    // padding; a displacement of 1 becomes 127 and reads back as exactly 1.
    std::vector<float> floats = readFloatsOf(g, target, 3);
    std::vector<std::int8_t> deltas;
    for (std::size_t k = 0; k < count; ++k)
      deltas.insert(deltas.end(), {static_cast<std::int8_t>(std::lround(floats[3 * k] * 127)), 0, 0, 0});
    int quantized = g.accessor(g.view(deltas.data(), deltas.size(), 4), fixture::kByte, count, "VEC3", 0, true);
    g.doc["meshes"][0]["primitives"][0]["targets"][0]["POSITION"] = quantized;
    std::string log;
    std::unique_ptr<Scene> scene = loadWithoutGl(g.text(), log);
    EXPECT_TRUE(warnings(log).empty()) << log;
    const SceneNode& node = scene->nodes.at(0);
    ASSERT_TRUE(node.mesh);
    // Unlike the skinned strip, the vertex list already holds the morphed positions after the
    // load. Vertex 0 on the +x face goes from 0.5 to 0.5 + 0.5 * 1 = 1, while vertex 4 has no
    // displacement and stays at -0.5.
    EXPECT_NEAR(node.mesh->vertexList.at(0).position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(node.mesh->vertexList.at(4).position.x, -0.5f, 1e-5f);
  }
}

}  // namespace

namespace {

// Copies the bytes, so the source may be freed afterwards. A size of 0 gives an empty vector.
std::vector<unsigned char> toBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(p, p + size);
}

// A 4 x 3 picture with every texel different, with or without alpha.
std::vector<unsigned char> picture(int channels) {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // No value leaves the byte range: at x = 3, y = 2 the texel is 180, 200, 155, 208. Alpha is
      // never below 128, which matters for the exact comparison, because the lossless WebP encoder
      // may change the colour of fully transparent texels.
      unsigned char texel[4] = {static_cast<unsigned char>(60 * x), static_cast<unsigned char>(100 * y),
                                static_cast<unsigned char>(255 - 20 * (x + y)), static_cast<unsigned char>(128 + 40 * y)};
      pixels.insert(pixels.end(), texel, texel + channels);
    }
  return pixels;
}

std::vector<unsigned char> pngOf(const std::vector<unsigned char>& pixels, int channels) {
  std::vector<unsigned char> out;
  // stb hands over the PNG through a callback. Appending to the vector passed as context gives the
  // right result however many pieces arrive. The size is fixed at 4 x 3, so `pixels` must hold 12
  // * `channels` bytes.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
      },
      &out, 4, 3, channels, pixels.data(), 4 * channels);
  return out;
}

// libwebp's lossless encoding, so that the decoded texels can be compared exactly.
std::vector<unsigned char> webpOf(const std::vector<unsigned char>& pixels, int channels) {
  // The row strides are 4 * 4 = 16 and 4 * 3 = 12 bytes. libwebp allocates the result itself, so
  // it is copied first and then returned with `WebPFree`. A failed encoding reports the size 0 and
  // yields an empty vector.
  std::uint8_t* encoded = nullptr;
  std::size_t size = channels == 4 ? WebPEncodeLosslessRGBA(pixels.data(), 4, 3, 16, &encoded)
                                   : WebPEncodeLosslessRGB(pixels.data(), 4, 3, 12, &encoded);
  std::vector<unsigned char> out = toBytes(encoded, size);
  WebPFree(encoded);
  return out;
}

// A triangle whose material uses every texture of the file as base colour, so that each one is
// read as a viewer's would be.
fixture::Gltf texturedTriangle(int textures) {
  // Texture 0 is the base colour of material 0, the one the triangle uses. Each further texture
  // becomes the emissive texture of a material of its own, which no primitive refers to. The
  // materials name textures that are not there yet: the caller has to add as many as it asked for,
  // with their images.
  fixture::Gltf g;
  int pos = fixture::positionsAlongX(g, 3);
  g.add("meshes", {{"name", "Tri"}, {"primitives", {{{"attributes", {{"POSITION", pos}}}, {"material", 0}}}}});
  g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
  for (int t = 1; t < textures; ++t) g.add("materials", {{"emissiveTexture", {{"index", t}}}});
  g.node({{"name", "Tri"}, {"mesh", 0}});
  return g;
}

std::string dataUri(const char* mime, const std::vector<unsigned char>& bytes) {
  return std::string("data:") + mime + ";base64," + fixture::base64(bytes);
}

// Texture 0 is the PNG twin; texture 1 the WebP image, from a data URI or a buffer view, with
// or without a PNG fallback of another colour.
TEST(TextureFormats, WebpTexturesMatchTheirPngTwins) {
  struct Case {
    const char* name;
    int channels;
    bool inBufferView;
    bool fallback;
  } cases[] = {
      {"RGBA from a data URI", 4, false, false},
      {"RGB from a data URI", 3, false, false},
      {"RGBA from a buffer view, with a fallback", 4, true, true},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> pixels = picture(c.channels);
    fixture::Gltf g = texturedTriangle(2);
    // The order of the additions fixes the indices used below: the PNG twin is image 0, the WebP
    // image 1 and the fallback, where there is one, image 2.
    g.add("images", {{"uri", dataUri("image/png", pngOf(pixels, c.channels))}});
    std::vector<unsigned char> webp = webpOf(pixels, c.channels);
    if (c.inBufferView) g.add("images", {{"bufferView", g.view(webp.data(), webp.size())}, {"mimeType", "image/webp"}});
    else g.add("images", {{"uri", dataUri("image/webp", webp)}});
    g.add("textures", {{"source", 0}});
    json texture = {{"extensions", {{"EXT_texture_webp", {{"source", 1}}}}}};
    if (c.fallback) {
      // The fallback is 4 x 3 texels of four zero bytes, 48 in all. It has the size and channels
      // of the real picture, so a loader that shows it in place of the WebP image passes the size
      // checks and is caught by the comparison of the texels.
      g.add("images", {{"uri", dataUri("image/png", pngOf(std::vector<unsigned char>(48, 0), 4))}});
      texture["source"] = 2;
    }
    g.add("textures", texture);
    g.doc["extensionsUsed"] = {"EXT_texture_webp"};
    // Without a fallback the texture has no plain `source`, so a reader that does not know the
    // extension could show nothing, and the file declares it as required. With a fallback it is
    // merely listed as used.
    if (!c.fallback) g.doc["extensionsRequired"] = {"EXT_texture_webp"};
    tinygltf::Model model;
    std::string log;
    ASSERT_TRUE(readText(g.text(), model, log)) << c.name << "\n" << log;
    EXPECT_TRUE(warnings(log).empty()) << c.name << "\n" << log;
    TextureImage png = textureImageOf(model, 0, "albedoMap");
    TextureImage shown = textureImageOf(model, 1, "albedoMap");
    ASSERT_EQ(shown.width, 4) << c.name;
    ASSERT_EQ(shown.height, 3) << c.name;
    // Size and channel count are asserted first because the comparisons below read 4 * 3 *
    // `channels` bytes from each image; a smaller one would be read past its end.
    ASSERT_EQ(shown.components, c.channels) << c.name;
    ASSERT_EQ(png.components, c.channels) << c.name;
    EXPECT_EQ(std::memcmp(shown.pixels, png.pixels, pixels.size()), 0) << c.name;
    EXPECT_EQ(std::memcmp(shown.pixels, pixels.data(), pixels.size()), 0) << c.name;
  }
}

// No Basis transcoder is at hand: the texture shows the fallback image the extension allows; one
// without gets a single warning naming it and the placeholder.
TEST(TextureFormats, BasisTexturesShowTheirFallbackOrWarnOnce) {
  std::vector<unsigned char> pixels = picture(4);
  // A KTX2 file's header, which is all a reader without a transcoder looks at.
  std::vector<unsigned char> ktx2 = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
  fixture::Gltf g = texturedTriangle(2);
  g.add("images", {{"uri", dataUri("image/ktx2", ktx2)}, {"name", "bark.ktx2"}});
  g.add("images", {{"uri", dataUri("image/png", pngOf(pixels, 4))}, {"name", "bark.png"}});
  // Both textures point to the same KTX2 image through the extension. Texture 0 also has the PNG
  // as its plain source, while texture 1 has nothing but a name, which the warning is expected to
  // quote.
  g.add("textures", {{"source", 1}, {"extensions", {{"KHR_texture_basisu", {{"source", 0}}}}}});
  g.add("textures", {{"name", "Moss"}, {"extensions", {{"KHR_texture_basisu", {{"source", 0}}}}}});
  g.doc["extensionsUsed"] = {"KHR_texture_basisu"};
  tinygltf::Model model;
  std::string log;
  ASSERT_TRUE(readText(g.text(), model, log)) << log;
  TextureImage withFallback, without;
  {
    fixture::Capture capture;
    withFallback = textureImageOf(model, 0, "albedoMap");
    without = textureImageOf(model, 1, "albedoMap");
    // The text of the lookup is added to that of the reading step, so the check for a single
    // warning below covers both. A message given once while reading and again on lookup would
    // count as two.
    log += capture.text();
  }
  ASSERT_EQ(withFallback.width, 4);
  EXPECT_EQ(std::memcmp(withFallback.pixels, pixels.data(), pixels.size()), 0);
  EXPECT_EQ(without.width, 1) << "the placeholder";
  std::vector<std::string> lines = warnings(log);
  // One line for two textures means that the one with a fallback is shown without a warning, and
  // the one without is reported once.
  ASSERT_EQ(lines.size(), 1u) << log;
  EXPECT_NE(lines[0].find("texture 1 \"Moss\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("KTX2"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("placeholder stands in"), std::string::npos) << lines[0];
}

// Broken compressed data beside a good mesh: one warning naming the mesh or texture and what
// stands in, and everything else loads. Run under the sanitizers, nothing is read outside a
// buffer.
TEST(CompressedGeometry, BadStreamsWarnOnceAndTheRestLoads) {
  // One kind of damage. `file` is a function, so a scene is built when its turn in the loop comes.
  // All `markers` have to appear in the one warning, and `patchVertices` is 0 where the primitive
  // is dropped and 9 where uncompressed data takes its place.
  struct Case {
    const char* name;
    std::function<std::string()> file;
    std::vector<std::string> markers;
    std::size_t patchVertices;  // what the broken mesh still has
  };
  // The patch beside a plain triangle "Other".
  auto withOther = [](json doc) {
    fixture::Gltf other;
    other.doc = doc;
    std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::string uri = dataUri("application/octet-stream", toBytes(tri.data(), tri.size() * 4));
    // The document already lists its buffers, so the triangle gets the next number: 1 beside a
    // Draco patch, 2 beside a meshopt patch with its fallback buffer. Its 36 bytes travel in a
    // data URI, which keeps them apart from the damaged streams.
    int buffer = static_cast<int>(doc["buffers"].size());
    other.doc["buffers"].push_back({{"byteLength", 36}, {"uri", uri}});
    other.doc["bufferViews"].push_back({{"buffer", buffer}, {"byteLength", 36}});
    int view = static_cast<int>(other.doc["bufferViews"].size()) - 1;
    int accessor = other.add("accessors", {{"bufferView", view}, {"componentType", fixture::kFloat}, {"count", 3}, {"type", "VEC3"}});
    int mesh = other.add("meshes", {{"name", "Other"}, {"primitives", {{{"attributes", {{"POSITION", accessor}}}}}}});
    other.node({{"name", "Other"}, {"mesh", mesh}});
    return other.doc.dump();
  };
  auto draco = [&](const std::function<void(fixture::Gltf&)>& change) {
    // The change is made before the text is written, so it can alter the stream's bytes as well as
    // the JSON.
    fixture::Gltf g = fixture::dracoPatch();
    change(g);
    return withOther(json::parse(g.text()));
  };
  auto meshopt = [&](const std::function<void(json&)>& change) {
    // Here the change gets the finished document, in which the streams are already embedded. It
    // suits damage to the JSON fields; the case that spoils the bytes themselves works on the
    // `MeshoptFile` instead.
    json d = fixture::meshoptPatch().doc();
    change(d);
    return withOther(d);
  };
  // The return type is spelled out as a reference so that an assignment to the result reaches the
  // document. With a deduced type the lambda would return a copy and the change would be lost.
  auto meshoptExt = [](json& d, int view) -> json& { return d["bufferViews"][view]["extensions"]["EXT_meshopt_compression"]; };
  const char* leftOut = "the primitive is left out";
  const char* viewLeftOut = "the primitives reading it are left out";
  // The numbers in the markers follow from the patch: 9 points, 8 triangles with 24 indices, and a
  // position view of 9 * 12 = 108 bytes. A count lowered to 4 therefore decodes to 4 * 12 = 48
  // bytes. In both kinds of file accessor 0 holds the positions and accessor 3 the indices, and
  // view 0 of the meshopt file is the position stream.
  std::vector<Case> cases = {
      {"Draco stream that does not decode",
       [&] { return draco([](fixture::Gltf& g) { for (std::size_t i = 16; i < 40; ++i) g.bin[i] ^= 0x5A; }); },
       {"mesh \"Patch\" primitive 0: its Draco data does not decode", leftOut}, 0},
      {"Draco stream cut short",
       [&] { return draco([](fixture::Gltf& g) { g.doc["bufferViews"][0]["byteLength"] = 12; }); },
       {"mesh \"Patch\" primitive 0: its Draco data", leftOut}, 0},
      {"Draco points fewer than the accessor says",
       [&] { return draco([](fixture::Gltf& g) { g.doc["accessors"][0]["count"] = 10; }); },
       {"decodes 9 points where POSITION has 10", leftOut}, 0},
      {"Draco faces other than the indices accessor says",
       [&] { return draco([](fixture::Gltf& g) { g.doc["accessors"][3]["count"] = 30; }); },
       {"decodes 24 indices where its accessor has 30", leftOut}, 0},
      {"Draco view past its buffer",
       [&] { return draco([](fixture::Gltf& g) { g.doc["bufferViews"][0]["byteOffset"] = 4096; }); },
       {"its Draco data reaches past the end of its buffer", leftOut}, 0},
      {"Draco attribute id the stream lacks",
       [&] {
         return draco([](fixture::Gltf& g) {
           g.doc["meshes"][0]["primitives"][0]["extensions"]["KHR_draco_mesh_compression"]["attributes"]["NORMAL"] = 7;
         });
       },
       {"has no attribute 7 for NORMAL", leftOut}, 0},
      {"broken Draco stream with uncompressed accessors",
       [&] {
         fixture::Patch p;
         fixture::Gltf g = fixture::plainPatch();
         std::vector<unsigned char> junk(64, 0x33);
         int view = g.view(junk.data(), junk.size());
         // The accessors of the plain patch keep their buffer views, so the primitive is complete
         // without the extension. That is what lets all 9 vertices survive a stream that does not
         // decode.
         g.doc["meshes"][0]["primitives"][0]["extensions"] = {
             {"KHR_draco_mesh_compression", {{"bufferView", view}, {"attributes", {{"POSITION", 0}}}}}};
         return withOther(json::parse(g.text()));
       },
       {"its Draco data does not decode", "its uncompressed accessors stand in"}, 9},
      {"meshopt stream that does not decode",
       [&] {
         fixture::MeshoptFile f = fixture::meshoptPatch();
         // The position stream's bytes lie first in buffer 0.
         for (std::size_t i = 1; i < 20; ++i) f.g.bin[i] = 0xFF;
         f.g.bin[0] = 0x00;  // not a meshopt vertex stream header
         return withOther(f.doc());
       },
       {"buffer view 0 of mesh \"Patch\": its meshopt data does not decode", viewLeftOut}, 0},
      {"meshopt stream past its buffer",
       [&] { return meshopt([&](json& d) { meshoptExt(d, 1)["byteLength"] = 100000; }); },
       {"buffer view 1 of mesh \"Patch\": its meshopt data reaches past the end of its buffer", viewLeftOut}, 0},
      {"meshopt count smaller than its view",
       [&] { return meshopt([&](json& d) { meshoptExt(d, 0)["count"] = 4; }); },
       {"decodes to 48 bytes where its view holds 108", viewLeftOut}, 0},
      {"accessor count past the decoded view",
       [&] { return meshopt([](json& d) { d["accessors"][0]["count"] = 12; }); },
       {"mesh \"Patch\" primitive 0 POSITION: accessor 0 reaches past the end of its buffer view"}, 0},
      {"meshopt stride the codec cannot take",
       [&] { return meshopt([&](json& d) { meshoptExt(d, 0)["byteStride"] = 6; }); },
       {"has the byte stride 6", viewLeftOut}, 0},
      {"meshopt count far beyond its bytes",
       [&] { return meshopt([&](json& d) { meshoptExt(d, 0)["count"] = 1u << 30; }); },
       {"claims 1073741824 elements", viewLeftOut}, 0},
      {"meshopt octahedral filter on a 12-byte stride",
       [&] { return meshopt([&](json& d) { meshoptExt(d, 0)["filter"] = "OCTAHEDRAL"; }); },
       {"has the filter \"OCTAHEDRAL\" with the byte stride 12", viewLeftOut}, 0},
      {"broken meshopt stream over uncompressed bytes",
       [&] {
         fixture::Patch p;
         fixture::Gltf g = fixture::plainPatch();
         // The position view keeps its plain floats and gets a stream that does not decode.
         std::vector<unsigned char> junk(64, 0x00);
         while (g.bin.size() % 4 != 0) g.bin.push_back(0);
         std::size_t at = g.bin.size();
         g.bin.insert(g.bin.end(), junk.begin(), junk.end());
         // The stride of 12 and the count of 9 agree with the 108 bytes of the view, so the header
         // fields raise no complaint and the failure comes from decoding the stream.
         g.doc["bufferViews"][0]["byteStride"] = 12;
         g.doc["bufferViews"][0]["extensions"] = {
             {"EXT_meshopt_compression", {{"buffer", 0}, {"byteOffset", at}, {"byteLength", 64}, {"byteStride", 12},
                                          {"count", 9}, {"mode", "ATTRIBUTES"}}}};
         return withOther(json::parse(g.text()));
       },
       {"buffer view 0 of mesh \"Patch\": its meshopt data does not decode", "its uncompressed bytes stand in"}, 9},
  };
  for (const Case& c : cases) {
    std::string text = c.file();
    tinygltf::Model model;
    std::string log;
    // Damage to one mesh must not make reading the whole file fail: the call still has to return
    // true, with the problem reported as a warning.
    ASSERT_TRUE(readText(text, model, log)) << c.name << "\n" << log;
    std::vector<SceneNode> nodes;
    {
      fixture::Capture capture;
      nodes = importRootNodes(model);
      // A fault may be noticed while reading or while importing the nodes. Joining both texts
      // before counting makes sure that it is reported once over the two steps.
      log += capture.text();
    }
    std::vector<std::string> lines = warnings(log);
    ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << log;
    for (const std::string& marker : c.markers) EXPECT_NE(lines[0].find(marker), std::string::npos) << c.name << "\n" << lines[0];
    // Both counts start at 0 and stay there when a node is missing or has no mesh, so a dropped
    // primitive passes as 0 vertices whether the node keeps an empty mesh or none.
    std::size_t patch = 0, other = 0;
    for (const SceneNode& n : nodes) {
      if (n.name == "Patch" && n.mesh) patch = n.mesh->vertexList.size();
      if (n.name == "Other" && n.mesh) other = n.mesh->vertexList.size();
    }
    EXPECT_EQ(other, 3u) << c.name << ": the good mesh";
    EXPECT_EQ(patch, c.patchVertices) << c.name;
  }
}

// A WebP image that does not decode: its fallback stands in where the texture has one, the
// placeholder otherwise, with one warning each.
TEST(TextureFormats, BrokenWebpWarnsOnceAndItsFallbackStandsIn) {
  std::vector<unsigned char> pixels = picture(4);
  std::vector<unsigned char> broken = webpOf(pixels, 4);
  // The first 20 bytes stay intact: the 12-byte RIFF header with the WEBP mark, and the 8-byte
  // header of the first chunk. The file can still be recognised as WebP, and the failure comes
  // from the image data behind them.
  for (std::size_t i = 20; i < broken.size(); ++i) broken[i] = static_cast<unsigned char>(i * 37);
  for (bool fallback : {true, false}) {
    fixture::Gltf g = texturedTriangle(1);
    g.add("images", {{"uri", dataUri("image/webp", broken)}, {"name", "leaf.webp"}});
    // The WebP image is image 0 in both rounds. The PNG, added in the first round only, becomes
    // image 1, and these are the numbers the expected messages quote.
    json texture = {{"extensions", {{"EXT_texture_webp", {{"source", 0}}}}}};
    if (fallback) {
      g.add("images", {{"uri", dataUri("image/png", pngOf(pixels, 4))}, {"name", "leaf.png"}});
      texture["source"] = 1;
    }
    g.add("textures", texture);
    tinygltf::Model model;
    std::string log;
    ASSERT_TRUE(readText(g.text(), model, log)) << log;
    TextureImage shown;
    {
      fixture::Capture capture;
      shown = textureImageOf(model, 0, "albedoMap");
      log += capture.text();
    }
    std::vector<std::string> lines = warnings(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find("image 0 \"leaf.webp\" could not be decoded"), std::string::npos) << lines[0];
    if (fallback) {
      EXPECT_NE(lines[0].find("its fallback image 1 \"leaf.png\" stands in"), std::string::npos) << lines[0];
      // The fallback here holds the real picture, so matching texels show that it was decoded and
      // used. Its width is checked first, since the placeholder is a single texel wide and the
      // comparison reads 48 bytes.
      ASSERT_EQ(shown.width, 4);
      EXPECT_EQ(std::memcmp(shown.pixels, pixels.data(), pixels.size()), 0);
    } else {
      EXPECT_NE(lines[0].find("placeholder stands in"), std::string::npos) << lines[0];
      EXPECT_EQ(shown.width, 1);
    }
  }
}

}  // namespace
