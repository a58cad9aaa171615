/*
 * Checks how glTF meshes turn into vertex and index lists, material flags and texture images, and
 * how raw accessor bytes are bounded and converted. Tests that import a whole mesh build a small
 * glTF file with the fixture, read it back through readGltfFile, import one mesh and compare both
 * the result and the text logged on the way. The sampler name, texture image and accessor tests
 * fill a tinygltf::Model by hand instead, so they can hold states such as truncated pixels. Cases
 * sit in tables, and where a loop imports by row number, the meshes must be added in the order of
 * the rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <tiny_gltf.h>

#include "scene/gltf_read.h"
#include "scene/mesh_import.h"
#include "scene/scene_loader.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

// Goes through a real file, so the JSON and buffers are parsed as for any scene. The check is an
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value; after a
// failed read the caller still gets the model as it stands. The captured text appears just in that
// failure message.
tinygltf::Model readModel(const fixture::Gltf& g, const std::string& name) {
  tinygltf::Model model;
  fixture::Capture quiet;
  EXPECT_TRUE(readGltfFile(g.write(name), model)) << quiet.text();
  return model;
}

// The capture covers the import alone, and its text is copied into log, replacing what was there,
// before the capture ends. A mesh number outside the list makes at() throw, which fails the test
// instead of reading past the array.
Mesh importWithLog(const tinygltf::Model& model, int mesh, std::string& log) {
  fixture::Capture capture;
  Mesh m = importMesh(model, model.meshes.at(static_cast<std::size_t>(mesh)));
  log = capture.text();
  return m;
}

// With `normal` (an accessor) the primitive keeps its vertices shared; without, it is drawn
// flat, three vertices per triangle.
json primitive(int position, int indices = -1, int material = -1, int mode = -1, int normal = -1) {
  // A negative argument leaves its key out of the JSON, so the importer meets a primitive that
  // lacks the property. Without "mode", glTF takes 4, a triangle list.
  json p = {{"attributes", {{"POSITION", position}}}};
  if (normal >= 0) p["attributes"]["NORMAL"] = normal;
  if (indices >= 0) p["indices"] = indices;
  if (material >= 0) p["material"] = material;
  if (mode >= 0) p["mode"] = mode;
  return p;
}

TEST(MeshImport, PrimitivesMergeWithRebasedIndices) {
  fixture::Gltf g;
  int a = fixture::positionsAlongX(g, 100);
  int b = fixture::positionsAlongX(g, 50);
  // The normals keep the vertices shared. Without them the six indices of each primitive would
  // become six flat vertices, 12 in total instead of the 150 expected below.
  int na = g.floats(std::vector<float>(300, 1.0f), "VEC3", 3);
  int nb = g.floats(std::vector<float>(150, 1.0f), "VEC3", 3);
  int ia = g.indices16({0, 1, 2, 97, 98, 99});
  // These count from the start of the second primitive's own vertices. After the merge they must
  // be moved by the 100 vertices of the first, so 0 becomes 100 and 49 becomes 149.
  int ib = g.indices16({0, 1, 2, 47, 48, 49});
  g.add("meshes", {{"name", "Pair"},
                   {"primitives", {primitive(a, ia, -1, -1, na), primitive(b, ib, -1, -1, nb)}}});
  tinygltf::Model model = readModel(g, "pair.gltf");
  std::string log;
  Mesh m = importWithLog(model, 0, log);
  EXPECT_EQ(m.vertexList.size(), 150u);
  EXPECT_EQ(m.indexList, (std::vector<unsigned int>{0, 1, 2, 97, 98, 99, 100, 101, 102, 147, 148, 149}));
  // Vertex 100 is the first of the second primitive, back at x = 0. This shows that the vertices
  // were appended in primitive order, which the rebased indices rely on.
  EXPECT_EQ(m.vertexList[100].position, glm::vec3(0, 0, 0));
  EXPECT_EQ(m.vertexList[149].position, glm::vec3(49, 0, 0));
  // The count is logged once for the mesh, 100 + 50, not once for each primitive.
  EXPECT_EQ(log, "Vertices in Primitive Pair: 150\n");
  EXPECT_EQ(m.modelMatrix, glm::mat4(1.0f));
  EXPECT_FALSE(m.gpu);  // uploaded later by the scene build
}

TEST(MeshImport, AttributeLayouts) {
  fixture::Gltf g;
  // Interleaved: position, normal, texCoord in 32-byte vertices, read through byteStride.
  std::vector<float> interleaved;
  // Eight floats make one 32-byte vertex: the position (i, 1, 2), the normal (0, 1, 0) and the
  // texture coordinate (0.25 i, 0.5). The accessors below therefore start at bytes 0, 12 and 24 of
  // the same view.
  for (int i = 0; i < 3; ++i)
    interleaved.insert(interleaved.end(), {float(i), 1, 2, 0, 1, 0, 0.25f * i, 0.5f});
  int iv = g.view(interleaved.data(), interleaved.size() * 4, 32);
  int ipos = g.accessor(iv, fixture::kFloat, 3, "VEC3", 0);
  int inrm = g.accessor(iv, fixture::kFloat, 3, "VEC3", 12);
  int iuv = g.accessor(iv, fixture::kFloat, 3, "VEC2", 24);
  // Normalised unsigned byte and short texture coordinates (4-byte aligned elements).
  std::uint8_t uv8[] = {0, 255, 0, 0, 51, 102, 0, 0, 255, 0, 0, 0};
  // Two bytes of coordinates and two of padding make a stride of 4. Vertex 1 holds 51 and 102,
  // which normalise to 51 / 255 = 0.2 and 102 / 255 = 0.4; a reader that ignored the stride would
  // take the padding zeros for it.
  int uv8v = g.view(uv8, sizeof uv8, 4);
  int uv8a = g.accessor(uv8v, fixture::kUByte, 3, "VEC2", 0, true);
  // The same three coordinates as in the byte case, here tightly packed: 13107 / 65535 = 0.2 and
  // 26214 / 65535 = 0.4.
  std::uint16_t uv16[] = {0, 65535, 13107, 26214, 65535, 0};
  int uv16v = g.view(uv16, sizeof uv16);
  int uv16a = g.accessor(uv16v, fixture::kUShort, 3, "VEC2", 0, true);
  int pos3 = fixture::positionsAlongX(g, 3);
  int pos5 = fixture::positionsAlongX(g, 5);
  int nrm2 = g.floats({0, 0, 1, 0, 0, 1}, "VEC3", 3);  // fewer normals than positions
  int nrm5 = g.floats(std::vector<float>(15, 1.0f), "VEC3", 3);
  int bad = g.indices16({0, 1, 2, 2, 1, 7, 0, 2});  // one triangle past the vertices, two extra

  // Wraps one primitive in a mesh without a name. The loop below names it after its case, so the
  // name in the log tells which row it came from.
  auto withAttributes = [](json attributes, int indices = -1, int mode = -1) {
    json p = {{"attributes", attributes}};
    if (indices >= 0) p["indices"] = indices;
    if (mode >= 0) p["mode"] = mode;
    return json{{"primitives", {p}}};
  };
  struct Case {
    const char* name;
    json mesh;
    // The expected index list after the mode has been unrolled. Five strip vertices give (0,1,2),
    // (1,3,2), (2,3,4), with the middle triangle turned; a five-vertex fan puts its centre last,
    // as in (1,2,0). A line loop adds the closing segment 2-0.
    std::vector<unsigned int> indices;
    std::vector<glm::vec2> texCoords;  // per vertex, when checked
    // Counts warnings for the whole mesh. The index row has both a triangle that names vertex 7 of
    // 3 and two leftover indices, yet expects a single warning and keeps its good triangle.
    int warnings;
  } cases[] = {
      {"interleaved", withAttributes({{"POSITION", ipos}, {"NORMAL", inrm}, {"TEXCOORD_0", iuv}}),
       {0, 1, 2}, {{0, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.5f}}, 0},
      {"unsigned byte uv", withAttributes({{"POSITION", pos3}, {"TEXCOORD_0", uv8a}}), {0, 1, 2},
       {{0, 1}, {0.2f, 0.4f}, {1, 0}}, 0},
      {"unsigned short uv", withAttributes({{"POSITION", pos3}, {"TEXCOORD_0", uv16a}}), {0, 1, 2},
       {{0, 1}, {0.2f, 0.4f}, {1, 0}}, 0},
      {"strip", withAttributes({{"POSITION", pos5}, {"NORMAL", nrm5}}, -1, 5),
       {0, 1, 2, 1, 3, 2, 2, 3, 4}, {}, 0},
      {"fan", withAttributes({{"POSITION", pos5}, {"NORMAL", nrm5}}, -1, 6),
       {1, 2, 0, 2, 3, 0, 3, 4, 0}, {}, 0},
      {"points", withAttributes({{"POSITION", pos3}}, -1, 0), {0, 1, 2}, {}, 0},
      // Three vertices make one segment; the third has no partner.
      {"lines", withAttributes({{"POSITION", pos3}}, -1, 1), {0, 1}, {}, 1},
      {"line loop", withAttributes({{"POSITION", pos3}}, -1, 2), {0, 1, 1, 2, 2, 0}, {}, 0},
      {"line strip", withAttributes({{"POSITION", pos5}}, -1, 3), {0, 1, 1, 2, 2, 3, 3, 4}, {}, 0},
      {"index past the vertices", withAttributes({{"POSITION", pos3}}, bad), {0, 1, 2}, {}, 1},
      {"short normal list", withAttributes({{"POSITION", pos3}, {"NORMAL", nrm2}}), {0, 1, 2}, {}, 1},
      {"no position", withAttributes({{"NORMAL", nrm2}}), {}, {}, 1},
  };
  // Adding the meshes in table order makes the mesh number equal to the row number, which the
  // import loop below depends on.
  for (const Case& c : cases) {
    json mesh = c.mesh;
    mesh["name"] = c.name;
    g.add("meshes", mesh);
  }
  tinygltf::Model model = readModel(g, "layouts.gltf");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string log;
    Mesh m = importWithLog(model, static_cast<int>(i), log);
    EXPECT_EQ(m.indexList, c.indices) << c.name;
    // Points and lines keep their shape; without normals they show their colour unlit.
    std::string name = c.name;
    // rfind with position 0 tests for a prefix, so this takes in "lines", "line loop" and "line
    // strip". The check for an empty list comes first because the primitive is then read by index.
    if (!m.primitives.empty() && (name == "points" || name.rfind("line", 0) == 0)) {
      EXPECT_EQ(m.primitives[0].shape, name == "points" ? PrimitiveShape::Points : PrimitiveShape::Lines) << c.name;
      EXPECT_TRUE(m.primitives[0].material.unlit) << c.name;
    }
    EXPECT_EQ(fixture::countOf(log, "WARNING: "), c.warnings) << c.name << "\n" << log;
    // Rows without expected coordinates skip this loop. The second bound keeps a mesh that came
    // out too short from being read past its end.
    for (std::size_t k = 0; k < c.texCoords.size() && k < m.vertexList.size(); ++k) {
      EXPECT_NEAR(m.vertexList[k].texCoord.x, c.texCoords[k].x, 1e-6f) << c.name << " " << k;
      EXPECT_NEAR(m.vertexList[k].texCoord.y, c.texCoords[k].y, 1e-6f) << c.name << " " << k;
    }
  }
  // The interleaved normals and positions came through the stride too.
  std::string log;
  Mesh m = importWithLog(model, 0, log);
  // An ASSERT, since the next lines index vertex 2 and must not run on a shorter list.
  ASSERT_EQ(m.vertexList.size(), 3u);
  // Vertex 2 starts at byte 64 of the view, so its position (2, 1, 2) comes out right just when
  // the 32-byte stride is followed.
  EXPECT_EQ(m.vertexList[2].position, glm::vec3(2, 1, 2));
  EXPECT_EQ(m.vertexList[2].normal, glm::vec3(0, 1, 0));
  // A short normal list fills what it has and leaves the rest at 0.
  Mesh shortNormals = importWithLog(model, 10, log);  // "short normal list"
  EXPECT_EQ(shortNormals.vertexList[1].normal, glm::vec3(0, 0, 1));
  EXPECT_EQ(shortNormals.vertexList[2].normal, glm::vec3(0, 0, 0));
}

// COLOR_0 is linear light in every encoding glTF allows: float RGB (opaque), normalised unsigned
// byte and short RGBA. The reader keeps the values as written (no sRGB decoding, no squaring), and
// the lit pass multiplies them into the base colour as it stands (the VertexColoursTint case of
// the GL material tests).
TEST(MeshImport, VertexColoursStayLinear) {
  fixture::Gltf g;
  int pos = fixture::positionsAlongX(g, 3);
  // Three components per vertex and no alpha, so the importer has to supply the 1 that the
  // expected colours show.
  int rgb = g.floats({0.5f, 0.2f, 0.05f, 1, 0, 0, 0.04f, 0.5f, 1}, "VEC3", 3);
  // Four bytes per vertex. The second vertex has alpha 128, which must arrive as 128 / 255, about
  // 0.502, and the third has alpha 0, so a reader that forces alpha to 1 fails here.
  std::uint8_t bytes[] = {128, 51, 13, 255, 255, 0, 0, 128, 10, 128, 255, 0};
  int rgba8 = g.accessor(g.view(bytes, sizeof bytes), fixture::kUByte, 3, "VEC4", 0, true);
  // The same colours in 16 bits, rounded to the nearest step: 3277 / 65535 is 0.050004 and 2621 /
  // 65535 is 0.039994, close to the 0.05 and 0.04 of the float case.
  std::uint16_t shorts[] = {32768, 13107, 3277, 65535, 65535, 0, 0, 32768, 2621, 32768, 65535, 0};
  int rgba16 = g.accessor(g.view(shorts, sizeof shorts), fixture::kUShort, 3, "VEC4", 0, true);
  struct Case {
    const char* name;
    int accessor;
    std::vector<glm::vec4> colours;
  } cases[] = {
      {"float rgb", rgb, {{0.5f, 0.2f, 0.05f, 1}, {1, 0, 0, 1}, {0.04f, 0.5f, 1, 1}}},
      {"unsigned byte rgba", rgba8, {{128 / 255.0f, 0.2f, 13 / 255.0f, 1}, {1, 0, 0, 128 / 255.0f},
                                     {10 / 255.0f, 128 / 255.0f, 1, 0}}},
      {"unsigned short rgba", rgba16, {{32768 / 65535.0f, 0.2f, 0.05f, 1}, {1, 0, 0, 32768 / 65535.0f},
                                       {0.04f, 32768 / 65535.0f, 1, 0}}},
  };
  for (const Case& c : cases)
    g.add("meshes", {{"name", c.name},
                     {"primitives", {{{"attributes", {{"POSITION", pos}, {"COLOR_0", c.accessor}}}}}}});
  tinygltf::Model model = readModel(g, "vertex_colours.gltf");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string log;
    Mesh m = importWithLog(model, static_cast<int>(i), log);
    // Colours are kept in extraList, beside vertexList, with one entry per vertex. Both ASSERTs
    // guard the indexing that follows.
    ASSERT_EQ(m.extraList.size(), 3u) << c.name << "\n" << log;
    ASSERT_FALSE(m.primitives.empty()) << c.name;
    EXPECT_TRUE(m.primitives[0].hasColors) << c.name;
    // The tolerance of 1e-4 absorbs the rounding of the short values but not a change of curve:
    // decoding 0.5 from sRGB would give about 0.214.
    for (std::size_t k = 0; k < 3; ++k)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(m.extraList[k].color[ch], c.colours[k][ch], 1e-4f) << c.name << " vertex " << k << " channel " << ch;
  }
}

// Primitives without normals are drawn flat, as glTF asks: each triangle gets three vertices of
// its own with the triangle's normal (counter-clockwise front), carrying the attributes of the
// file vertex it came from; the file's tangents are left out. A roof of two slopes shares its
// ridge vertices in the file, as a triangle list and as a strip.
TEST(MeshImport, PrimitivesWithoutNormalsAreFlat) {
  // Ridge along z at y = 1 over x = 0, eaves at x = -1 and x = 1, y = 0.
  const std::vector<float> positions = {-1, 0, 1, -1, 0, -1, 0, 1, -1, 0, 1, 1, 1, 0, -1, 1, 0, 1};
  const std::vector<float> uvs = {0, 0, 0, 1, 0.5f, 1, 0.5f, 0, 1, 1, 1, 0};
  // Expected normals of the two slopes. Triangle 0, 3, 2 has the edges (1, 1, 0) and (1, 1, -2)
  // from vertex 0, whose cross product (-2, 2, 0) points up and towards negative x, hence west.
  const glm::vec3 west = glm::normalize(glm::vec3(-1, 1, 0)), east = glm::normalize(glm::vec3(1, 1, 0));
  struct Case {
    const char* what;
    std::vector<std::uint16_t> indices;  // empty: none
    int mode;
    std::vector<glm::vec3> faceNormals;
  } cases[] = {
      {"list", {0, 3, 2, 0, 2, 1, 3, 5, 4, 3, 4, 2}, 4, {west, west, east, east}},
      {"strip", {1, 0, 2, 3, 4, 5}, 5, {west, west, east, east}},
  };
  for (const Case& c : cases) {
    fixture::Gltf g;
    int pos = g.floats(positions, "VEC3", 3);
    int uv = g.floats(uvs, "VEC2", 2);
    // Six valid tangents, one per file vertex, so that their absence from the result can be
    // checked.
    int tan = g.floats(std::vector<float>(24, 0.5f), "VEC4", 4);
    json p = {{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}, {"TANGENT", tan}}},
              {"mode", c.mode}};
    if (!c.indices.empty()) p["indices"] = g.indices16(c.indices);
    g.add("meshes", {{"name", "Roof"}, {"primitives", {p}}});
    tinygltf::Model model = readModel(g, "roof.gltf");
    std::string log;
    Mesh m = importWithLog(model, 0, log);
    SCOPED_TRACE(c.what);
    // Four triangles of three corners give 12 vertices, although the file holds 6.
    EXPECT_EQ(log, "Vertices in Primitive Roof: 12\n");
    ASSERT_EQ(m.vertexList.size(), 12u);
    ASSERT_EQ(m.indexList.size(), 12u);
    ASSERT_EQ(m.primitives.size(), 1u);
    EXPECT_FALSE(m.primitives[0].hasTangents);
    // The primitive has no colours and its tangents are dropped, so no extra vertex data is
    // expected at all.
    EXPECT_TRUE(m.extraList.empty());
    // The strip's triangles as a list, every second one turned to keep the winding.
    std::vector<std::uint16_t> fileCorners = c.indices;
    // From the strip 1, 0, 2, 3, 4, 5 the raw second triangle is 0, 2, 3 and becomes 0, 3, 2; the
    // fourth, 3, 4, 5, becomes 3, 5, 4. Without the turn their normals would point into the roof.
    if (c.mode == 5) fileCorners = {1, 0, 2, 0, 3, 2, 2, 3, 4, 3, 5, 4};
    for (std::size_t k = 0; k < 12; ++k) {
      // No vertex is shared after the split, so the indices simply count up and corner k of the
      // list is vertex k.
      EXPECT_EQ(m.indexList[k], k);
      const MeshVertex& v = m.vertexList[k];
      // The file vertex that corner k was copied from; its position and texture coordinate must
      // come along unchanged.
      std::size_t f = fileCorners[k];
      EXPECT_EQ(v.position, glm::vec3(positions[3 * f], positions[3 * f + 1], positions[3 * f + 2])) << k;
      EXPECT_EQ(v.texCoord, glm::vec2(uvs[2 * f], uvs[2 * f + 1])) << k;
      // Integer division gives the triangle of the corner: 0 to 5 lie on the two west triangles, 6
      // to 11 on the two east ones.
      glm::vec3 n = c.faceNormals[k / 3];
      EXPECT_NEAR(glm::distance(v.normal, n), 0.0f, 1e-6f) << k;
    }
  }
}

TEST(MeshImport, MaterialTexturesAndFlags) {
  fixture::Gltf g;
  // Empty texture entries are enough, because this test looks at texture numbers and never at
  // pixels. Texture 4 stays unused on purpose of the last check below.
  for (int i = 0; i < 5; ++i) g.add("textures", json::object());
  int onlyNormal = g.add("materials", {{"normalTexture", {{"index", 2}}}});
  int colourA = g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
  // Texture 3 serves two roles here. It is therefore listed and logged twice among the mesh's
  // references, while its sampler name has to settle on one role.
  int packed = g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 1}}},
                                                              {"metallicRoughnessTexture", {{"index", 3}}}}},
                                   {"occlusionTexture", {{"index", 3}}}});
  // Neither texture 99 nor material 42 further down exists. Both must end in one warning with no
  // reference and no flag set, so nothing is later looked up by a bad number.
  int missingTexture = g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 99}}}}}});
  int pos = fixture::positionsAlongX(g, 3);
  g.add("meshes", {{"name", "OnlyNormal"}, {"primitives", {primitive(pos, -1, onlyNormal)}}});
  g.add("meshes", {{"name", "TwoColours"}, {"primitives", {primitive(pos, -1, colourA), primitive(pos, -1, packed)}}});
  g.add("meshes", {{"name", "MissingTexture"}, {"primitives", {primitive(pos, -1, missingTexture)}}});
  g.add("meshes", {{"name", "MissingMaterial"}, {"primitives", {primitive(pos, -1, 42)}}});
  g.add("meshes", {{"name", "NoMaterial"}, {"primitives", {primitive(pos)}}});
  tinygltf::Model model = readModel(g, "materials.gltf");

  struct Case {
    // References of the whole mesh in primitive order. TwoColours gets 0 from its first material,
    // then 1, 3 and 3 from the second.
    std::vector<unsigned int> refs;
    // One component per kind of map, joined over the mesh's primitives. The normal map sets w;
    // base colour, metallic-roughness and occlusion together set x, y and z.
    glm::vec4 flags;
    int warnings;
    // The full expected log. An empty string means that the text is not compared and the number of
    // warnings alone counts.
    std::string lines;
  } cases[] = {
      {{2}, {0, 0, 0, 1}, 0, "Loaded texture with index: 2\nVertices in Primitive OnlyNormal: 3\n"},
      {{0, 1, 3, 3}, {1, 1, 1, 0}, 0,
       "Loaded texture with index: 0\nLoaded texture with index: 1\nLoaded texture with index: 3\n"
       "Loaded texture with index: 3\nVertices in Primitive TwoColours: 6\n"},
      {{}, {0, 0, 0, 0}, 1, ""},
      {{}, {0, 0, 0, 0}, 1, ""},
      {{}, {0, 0, 0, 0}, 0, "Vertices in Primitive NoMaterial: 3\n"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string log;
    Mesh m = importWithLog(model, static_cast<int>(i), log);
    EXPECT_EQ(m.textureRefs, cases[i].refs) << i;
    EXPECT_EQ(m.pbrTextureFlags, cases[i].flags) << i;
    EXPECT_EQ(fixture::countOf(log, "WARNING: "), cases[i].warnings) << i << "\n" << log;
    if (!cases[i].lines.empty()) EXPECT_EQ(log, cases[i].lines) << i;
  }
  // Sampler names: shared roles, a packed texture, and a texture no material uses.
  EXPECT_EQ(textureSamplerNames(model),
            (std::vector<std::string>{"albedoMap", "albedoMap", "normalMap", "metallicRoughnessMap", ""}));
}

TEST(MeshImport, SamplerNamePrecedence) {
  // A texture in several roles takes the first of albedo, normal, metallic-roughness, occlusion.
  struct Case {
    const char* role1;
    const char* role2;
    const char* name;
  } cases[] = {{"baseColor", "normal", "albedoMap"},
               {"normal", "metallicRoughness", "normalMap"},
               {"occlusion", "normal", "normalMap"},
               {"occlusion", "metallicRoughness", "metallicRoughnessMap"},
               {"occlusion", "occlusion", "aoMap"}};
  for (const Case& c : cases) {
    tinygltf::Model model;
    model.textures.resize(1);
    // Each role goes into a material of its own, so the answer must come from ranking the roles
    // over all materials. In the row "occlusion", "normal" the second material has to win over the
    // first.
    for (const char* role : {c.role1, c.role2}) {
      tinygltf::Material m;
      std::string r = role;
      if (r == "baseColor") m.pbrMetallicRoughness.baseColorTexture.index = 0;
      if (r == "metallicRoughness") m.pbrMetallicRoughness.metallicRoughnessTexture.index = 0;
      if (r == "normal") m.normalTexture.index = 0;
      if (r == "occlusion") m.occlusionTexture.index = 0;
      model.materials.push_back(m);
    }
    EXPECT_EQ(textureSamplerNames(model), std::vector<std::string>{c.name}) << c.role1 << " " << c.role2;
  }
}

TEST(MeshImport, TextureImages) {
  tinygltf::Model model;
  // Adds an image and a texture that points to it, so both have the same number. The fill value 7
  // marks real pixels, as the placeholders expected below start with 128 or 255.
  auto image = [&](int w, int h, int component, int bits, std::size_t bytes) {
    tinygltf::Image img;
    img.width = w;
    img.height = h;
    img.component = component;
    img.bits = bits;
    img.image.assign(bytes, 7);
    img.uri = "img" + std::to_string(model.images.size()) + ".png";
    model.images.push_back(img);
    tinygltf::Texture t;
    t.source = static_cast<int>(model.images.size()) - 1;
    model.textures.push_back(t);
  };
  image(2, 2, 1, 8, 4);      // 0: one component
  // Complete data: 1 x 1 pixels x 3 channels x 2 bytes = 6.
  image(1, 1, 3, 16, 6);     // 1: 16 bits per channel
  image(-1, -1, -1, -1, 0);  // 2: file missing, nothing decoded
  // A 4 x 4 image with four 8-bit channels needs 64 bytes. With 10 present, using it would read
  // past the end of the pixels, so a placeholder is expected.
  image(4, 4, 4, 8, 10);     // 3: fewer bytes than its size
  // The 16 bytes are complete here; it is the channel width that leads to the placeholder.
  image(1, 1, 4, 32, 16);    // 4: 32-bit channels
  model.textures.push_back(tinygltf::Texture());  // 5: no image
  struct Case {
    // Chooses the colour of the placeholder: a normal map starts with 128, the other names used
    // here with 255. For an image that can be used it leaves the pixels alone.
    const char* samplerName;
    bool placeholder;
    int components, bits, width;
    unsigned char firstByte;
  } cases[] = {{"aoMap", false, 1, 8, 2, 7},
               {"albedoMap", false, 3, 16, 1, 7},
               {"normalMap", true, 4, 8, 1, 128},
               {"metallicRoughnessMap", true, 4, 8, 1, 255},
               {"albedoMap", true, 4, 8, 1, 255},
               {"", true, 4, 8, 1, 255}};
  for (int i = 0; i < 6; ++i) {
    const Case& c = cases[i];
    fixture::Capture capture;
    TextureImage img = textureImageOf(model, i, c.samplerName);
    EXPECT_EQ(img.components, c.components) << i;
    EXPECT_EQ(img.bitsPerChannel, c.bits) << i;
    EXPECT_EQ(img.width, c.width) << i;
    ASSERT_NE(img.pixels, nullptr) << i;
    EXPECT_EQ(img.pixels[0], c.firstByte) << i;
    // The warning and the placeholder must go together: a replaced image is always reported, and a
    // usable one gives no warning at the start of the log.
    EXPECT_EQ(capture.text().rfind("WARNING: ", 0) == 0, c.placeholder) << i << capture.text();
  }
  // A flat normal placeholder points straight out of the surface.
  fixture::Capture quiet;
  // Read as 2c / 255 - 1, the bytes 128, 128, 255 give about (0.004, 0.004, 1), which is the
  // undisturbed normal.
  TextureImage flat = textureImageOf(model, 2, "normalMap");
  EXPECT_EQ(std::vector<unsigned char>(flat.pixels, flat.pixels + 4),
            (std::vector<unsigned char>{128, 128, 255, 255}));
}

TEST(GltfRead, AccessorBoundsAndConversions) {
  // One buffer of 16 bytes, one view over bytes 4..15 (12 bytes).
  tinygltf::Model model;
  model.buffers.resize(1);
  model.buffers[0].data = {0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = 4;
  view.byteLength = 12;
  model.bufferViews.push_back(view);
  tinygltf::BufferView longView = view;
  // Bytes 4 to 19 of a buffer that has 16. Even an accessor of one byte at its start is refused,
  // so the view is checked as a whole.
  longView.byteLength = 16;  // reaches past the buffer's end
  model.bufferViews.push_back(longView);
  tinygltf::BufferView orphan = view;
  orphan.buffer = 3;
  model.bufferViews.push_back(orphan);
  // Appends an accessor and returns its number. The views have no stride at this point, so
  // elements lie packed.
  auto accessor = [&](int v, int componentType, int type, std::size_t count, std::size_t offset,
                      bool normalized = false) {
    tinygltf::Accessor a;
    a.bufferView = v;
    a.componentType = componentType;
    a.type = type;
    a.count = count;
    a.byteOffset = offset;
    a.normalized = normalized;
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size()) - 1;
  };
  // The view has 12 bytes, so 12 single bytes fit and 13 do not. Three pairs of shorts fill it
  // exactly at offset 0 but end at 13 from offset 1. A count of 0 is readable. For SIZE_MAX / 2
  // floats the byte size does not fit in size_t, so the check must hold without a wrapped product.
  // Number 57 lies past the accessor list.
  struct Case {
    int accessor;
    bool readable;
  } cases[] = {
      {accessor(0, fixture::kUByte, TINYGLTF_TYPE_SCALAR, 12, 0), true},
      {accessor(0, fixture::kUByte, TINYGLTF_TYPE_SCALAR, 13, 0), false},
      {accessor(0, fixture::kUShort, TINYGLTF_TYPE_VEC2, 3, 0), true},
      {accessor(0, fixture::kUShort, TINYGLTF_TYPE_VEC2, 3, 1), false},
      {accessor(0, fixture::kFloat, TINYGLTF_TYPE_VEC3, 1, 0), true},
      {accessor(0, fixture::kFloat, TINYGLTF_TYPE_VEC3, 1, 4), false},
      {accessor(0, fixture::kFloat, TINYGLTF_TYPE_MAT4, 0, 0), true},
      {accessor(0, fixture::kFloat, TINYGLTF_TYPE_SCALAR, SIZE_MAX / 2, 0), false},
      {accessor(1, fixture::kUByte, TINYGLTF_TYPE_SCALAR, 1, 0), false},
      {accessor(2, fixture::kUByte, TINYGLTF_TYPE_SCALAR, 1, 0), false},
      {accessor(-1, fixture::kUByte, TINYGLTF_TYPE_SCALAR, 1, 0), false},
      {accessor(0, 1234, TINYGLTF_TYPE_SCALAR, 1, 0), false},
      {57, false},
  };
  for (const Case& c : cases) {
    fixture::Capture capture;
    std::optional<AccessorView> v = viewAccessor(model, c.accessor, "test");
    EXPECT_EQ(v.has_value(), c.readable) << c.accessor;
    // The caller's label must lead the message, and a readable accessor must not produce it.
    EXPECT_EQ(capture.text().rfind("WARNING: test: accessor", 0) == 0, !c.readable) << capture.text();
  }
  // Conversions: bytes 10, 20 as normalised unsigned bytes; 30 as a plain one.
  int ub = accessor(0, fixture::kUByte, TINYGLTF_TYPE_VEC2, 6, 0, true);
  AccessorView v = *viewAccessor(model, ub, "test");
  EXPECT_FLOAT_EQ(readComponent(v, 0, 0), 10.0f / 255.0f);
  EXPECT_FLOAT_EQ(readComponent(v, 0, 1), 20.0f / 255.0f);
  // The flag is changed on the view, not in the model, so the same bytes are read again without
  // the division. Element 1, component 0 is the third byte, 30.
  v.normalized = false;
  EXPECT_FLOAT_EQ(readComponent(v, 1, 0), 30.0f);
  // A stride wider than the element skips the gap; widths beyond the type stay 0.
  model.bufferViews[0].byteStride = 4;
  int strided = accessor(0, fixture::kUByte, TINYGLTF_TYPE_VEC2, 3, 0);
  std::vector<float> f = readFloats(*viewAccessor(model, strided, "test"), 3);
  EXPECT_EQ(f, (std::vector<float>{10, 20, 0, 50, 60, 0, 90, 100, 0}));
  // Glosses over two bytes between elements because of the stride. The first is read low byte
  // first from 10, 20, giving 20 * 256 + 10 = 5130.
  int indices = accessor(0, fixture::kUShort, TINYGLTF_TYPE_SCALAR, 3, 0);
  EXPECT_EQ(*readIndices(*viewAccessor(model, indices, "test")),
            (std::vector<std::uint32_t>{20 * 256 + 10, 60 * 256 + 50, 100 * 256 + 90}));
  // The accessor itself is readable, so the refusal comes from readIndices: floats are no index
  // type.
  int floats = accessor(0, fixture::kFloat, TINYGLTF_TYPE_SCALAR, 3, 0);
  EXPECT_FALSE(readIndices(*viewAccessor(model, floats, "test")).has_value());
}

}  // namespace

// KHR_materials_variants mappings as files get them wrong: every row reads nothing outside the
// file's arrays, warns once naming the primitive, and the primitive's own material stands in.
TEST(MeshImport, VariantMappingsPickTheirMaterialOrWarn) {
  using fixture::json;
  struct Case {
    const char* what;
    json mappings;      // the primitive's "mappings" value
    bool fileVariants;  // the file lists the variants "A" and "B"
    // -1 asks for no variant. The mappings are then left unread, so that row's bad numbers 9 and 7
    // cause no warning.
    int variant;        // asked for
    int material;       // drawn with
    // Counted per bad entry: "x" and 1e12 give two, whereas 5 followed by a good 0 gives one and
    // the mapping still applies.
    int warnings;
  } cases[] = {
      {"mapped", json::array({{{"material", 2}, {"variants", {1}}}}), true, 1, 2, 0},
      {"not mapped: own material", json::array({{{"material", 2}, {"variants", {0}}}}), true, 1, 0, 0},
      {"no variant asked: mappings unread", json::array({{{"material", 9}, {"variants", {7}}}}), true, -1, 0, 0},
      {"first mapping of the variant wins",
       json::array({{{"material", 1}, {"variants", {0}}}, {{"material", 2}, {"variants", {0}}}}), true, 0, 1, 0},
      {"missing material", json::array({{{"material", 42}, {"variants", {0}}}}), true, 0, 0, 1},
      {"negative material", json::array({{{"material", -3}, {"variants", {0}}}}), true, 0, 0, 1},
      {"fractional material", json::array({{{"material", 1.5}, {"variants", {0}}}}), true, 0, 0, 1},
      {"no material", json::array({{{"variants", {0}}}}), true, 0, 0, 1},
      {"missing variant index", json::array({{{"material", 1}, {"variants", {5, 0}}}}), true, 0, 1, 1},
      {"variant index not a number", json::array({{{"material", 1}, {"variants", {"x", 1e12}}}}), true, 0, 0, 2},
      {"the file lists no variants", json::array({{{"material", 1}, {"variants", {0}}}}), false, 0, 0, 1},
      {"mapping not an object", json::array({3}), true, 0, 0, 1},
      {"variants not an array", json::array({{{"material", 1}, {"variants", 0}}}), true, 0, 0, 1},
      {"mappings not an array", json::object(), true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    fixture::Gltf g;
    int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    // Numbered 0, 1 and 2 in this order. The primitive uses 0, so a result of 0 means that its own
    // material stood in.
    for (const char* name : {"Own", "One", "Two"}) g.add("materials", {{"name", name}});
    json primitive = {{"attributes", {{"POSITION", pos}}}, {"material", 0},
                      {"extensions", {{"KHR_materials_variants", {{"mappings", c.mappings}}}}}};
    g.add("meshes", {{"name", "M"}, {"primitives", {primitive}}});
    if (c.fileVariants)
      g.doc["extensions"]["KHR_materials_variants"]["variants"] =
          json::array({json{{"name", "A"}}, json{{"name", "B"}}});
    tinygltf::Model model = readModel(g, "variants.gltf");
    ASSERT_EQ(model.meshes.size(), 1u) << c.what;
    // Starts after the file has been read, so the counts below cover variantMaterial alone.
    fixture::Capture capture;
    int material = variantMaterial(model, model.meshes[0].primitives[0], c.variant, "mesh \"M\" primitive 0");
    std::string log = capture.text();
    EXPECT_EQ(material, c.material) << c.what;
    EXPECT_EQ(fixture::countOf(log, "WARNING: mesh \"M\" primitive 0"), c.warnings) << c.what << "\n" << log;
    // The same number with and without the primitive's name shows that no warning leaves the name
    // out.
    EXPECT_EQ(fixture::countOf(log, "WARNING: "), c.warnings) << c.what << "\n" << log;
  }
}
