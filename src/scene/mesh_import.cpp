/*
 * Turns glTF meshes into the program's Mesh records and uploads the file's textures. importMesh
 * takes one primitive at a time: it reads the attributes, turns strips, fans and loops into plain
 * lists, drops broken indices, gives flat primitives their own corners, picks the material and
 * appends the result to the mesh. The vertex, extra, index and deform lists grow in step, so a
 * primitive is skipped only before any of them is touched. loadTextures works apart from this and
 * needs a current GL context, while importMesh only fills lists in memory.
 */
#include "scene/mesh_import.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>

#include <tiny_gltf.h>

#include "render/texture_fit.h"
#include "scene/deform_import.h"
#include "scene/gltf_read.h"
#include "scene/material_import.h"
#include "scene/scene.h"

namespace {

bool contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Neutral texels for an image that could not be read: white for colour and occlusion, a flat
// normal, and full roughness without metal.
const unsigned char kWhite[4] = {255, 255, 255, 255};
// Texels store a normal as (n + 1) / 2, so 128 decodes to about 0.004 and 255 to 1: nearly (0, 0,
// 1), straight out of the surface.
const unsigned char kFlatNormal[4] = {128, 128, 255, 255};
// glTF reads roughness from green and metalness from blue: 255 gives roughness 1 and 0 gives no
// metal.
const unsigned char kRoughDielectric[4] = {255, 255, 0, 255};

// glTF primitive modes.
constexpr int kPoints = 0;
constexpr int kLines = 1;
constexpr int kLineLoop = 2;
// importMesh tests for points and lines with the range from kPoints to kLineStrip, so these four
// have to stay next to each other.
constexpr int kLineStrip = 3;
constexpr int kTriangles = 4;
constexpr int kTriangleStrip = 5;
constexpr int kTriangleFan = 6;

// Strips and fans become lists with the winding glTF defines for them.
std::vector<std::uint32_t> triangleList(int mode, const std::vector<std::uint32_t>& in) {
  if (mode == kTriangles) return in;
  std::vector<std::uint32_t> out;
  // Written as i + 2 < size because size - 2 would wrap round for a list shorter than two. A strip
  // or fan of n indices gives n - 2 triangles, and fewer than three give none.
  for (std::size_t i = 0; i + 2 < in.size(); ++i) {
    if (mode == kTriangleStrip) {
      // Every second triangle of a strip runs the other way round; swapping its last two corners
      // makes all of them face the same side. The strip 0 1 2 3 gives (0, 1, 2) and (1, 3, 2).
      bool odd = (i % 2) == 1;
      out.insert(out.end(), {in[i], in[odd ? i + 2 : i + 1], in[odd ? i + 1 : i + 2]});
    } else {
      // Every triangle of a fan shares the first index: 0 1 2 3 gives (1, 2, 0) and (2, 3, 0).
      out.insert(out.end(), {in[i + 1], in[i + 2], in[0]});
    }
  }
  return out;
}

// Line loops and strips become segment lists (two indices each); points and lists stay.
std::vector<std::uint32_t> pointOrLineList(int mode, const std::vector<std::uint32_t>& in) {
  if (mode == kPoints || mode == kLines) return in;
  std::vector<std::uint32_t> out;
  // The strip 4 5 6 gives the segments 4-5 and 5-6; a loop adds 6-4 below.
  for (std::size_t i = 0; i + 1 < in.size(); ++i) out.insert(out.end(), {in[i], in[i + 1]});
  // A loop of two points would only draw its one segment again, backwards, so it is not closed.
  if (mode == kLineLoop && in.size() > 2) out.insert(out.end(), {in.back(), in.front()});
  return out;
}

// Reads one optional vertex attribute into `vertices`; one that cannot be read (warned) leaves
// the fields at their defaults. True when the attribute was read.
template <typename Vertex, typename Store>
bool readAttribute(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                   const char* name, int width, const std::string& where,
                   std::vector<Vertex>& vertices, Store store) {
  // An attribute the primitive does not have is normal and returns false silently.
  auto it = primitive.attributes.find(name);
  if (it == primitive.attributes.end()) return false;
  std::optional<AccessorView> view = viewAccessor(model, it->second, where + " " + name);
  if (!view) return false;
  // A count that differs is not fatal. The part both sides have is read and the result is still
  // true: 10 elements for 12 vertices leave the last two at their defaults.
  if (view->count != vertices.size())
    printWarning(where + ": " + name + " has " + std::to_string(view->count) +
                 " elements for " + std::to_string(vertices.size()) + " vertices");
  std::size_t n = std::min(view->count, vertices.size());
  std::vector<float> values = readFloats(*view, width);
  // A vec3 colour has no alpha: opaque.
  if (width == 4 && view->components == 3)
    for (std::size_t k = 0; k < view->count; ++k) values[k * 4 + 3] = 1.0f;
  // `store` gets a pointer to the `width` floats of one element, so it may read f[0] to f[width -
  // 1] and no further.
  for (std::size_t k = 0; k < n; ++k) store(vertices[k], &values[k * static_cast<std::size_t>(width)]);
  return true;
}

}  // namespace

// Gives every corner a vertex of its own, because neighbouring faces that share a vertex could not
// each keep their own normal. The corners 0 1 2 2 1 3 turn 4 vertices into 6. Each corner must be
// below vertices.size(); importMesh has filtered them before the call. Afterwards the corner list
// no longer fits the vertices, and corner k is simply vertex k.
void unindexFlat(const std::vector<std::uint32_t>& corners, std::vector<MeshVertex>& vertices,
                 std::vector<MeshVertexExtra>& extras) {
  std::vector<MeshVertex> flat(corners.size());
  std::vector<MeshVertexExtra> flatExtras(corners.size());
  for (std::size_t k = 0; k < corners.size(); ++k) {
    flat[k] = vertices[corners[k]];
    // `extras` may be shorter than the vertices or empty; such corners get default extras, so the
    // list always comes out with one entry per vertex.
    if (corners[k] < extras.size()) flatExtras[k] = extras[corners[k]];
  }
  // Works only on the unshared list, where each three vertices in a row are one triangle.
  setFaceNormals(flat, 0, flat.size());
  vertices.swap(flat);
  extras.swap(flatExtras);
}

// Takes `count` vertices from `first` on as triangles of three in a row and ignores an incomplete
// one at the end. It overwrites the normals, so vertices shared between faces must be split first.
void setFaceNormals(std::vector<MeshVertex>& vertices, std::size_t first, std::size_t count) {
  for (std::size_t t = first; t + 3 <= first + count && t + 3 <= vertices.size(); t += 3) {
    // Corners listed counter-clockwise give a normal towards the viewer: (0,0,0), (1,0,0), (0,1,0)
    // gives (0, 0, 1).
    glm::vec3 n = glm::cross(vertices[t + 1].position - vertices[t].position,
                             vertices[t + 2].position - vertices[t].position);
    // The length is twice the triangle's area, so it is 0 when the corners coincide or lie on one
    // line.
    float length = glm::length(n);
    // A triangle without area covers no pixel; its normal only has to be finite.
    n = length > 0.0f ? n / length : glm::vec3(0.0f);
    for (std::size_t c = 0; c < 3; ++c) vertices[t + c].normal = n;
  }
}

// Returns one name per texture, in the order of model.textures, so the result can be indexed by
// texture number. Only the four core roles below are looked at; a texture in none of them, such as
// one used for emission alone, gets an empty name.
std::vector<std::string> textureSamplerNames(const tinygltf::Model& model) {
  std::vector<int> baseColor, metallicRoughness, normal, occlusion;
  for (const tinygltf::Material& m : model.materials) {
    auto collect = [](std::vector<int>& list, int index) {
      if (index != -1) list.push_back(index);
    };
    collect(baseColor, m.pbrMetallicRoughness.baseColorTexture.index);
    collect(metallicRoughness, m.pbrMetallicRoughness.metallicRoughnessTexture.index);
    collect(normal, m.normalTexture.index);
    collect(occlusion, m.occlusionTexture.index);
  }
  std::vector<std::string> names;
  for (int i = 0; i < static_cast<int>(model.textures.size()); ++i) {
    // The first role that matches wins. A texture that packs occlusion with roughness and
    // metalness is therefore named metallicRoughnessMap, and textureImageOf picks its placeholder
    // by that name.
    if (contains(baseColor, i)) names.emplace_back("albedoMap");
    else if (contains(normal, i)) names.emplace_back("normalMap");
    else if (contains(metallicRoughness, i)) names.emplace_back("metallicRoughnessMap");
    else if (contains(occlusion, i)) names.emplace_back("aoMap");
    else names.emplace_back();
  }
  return names;
}

// Describes the pixels without copying them: the result points into the model's image bytes or at
// one of the constant texels above. The model must stay alive and unchanged until the pixels have
// been uploaded.
TextureImage textureImageOf(const tinygltf::Model& model, int texture,
                            const std::string& samplerName) {
  // The defaults of TextureImage, 1 x 1 with four channels of 8 bits, match the four-byte arrays
  // it is pointed at.
  TextureImage placeholder;
  placeholder.pixels = samplerName == "normalMap"              ? kFlatNormal
                       : samplerName == "metallicRoughnessMap" ? kRoughDielectric
                                                               : kWhite;
  // Keeps each failure to one line: it warns with the reason and returns the placeholder, so the
  // caller always has something to upload.
  auto fail = [&](const std::string& why) {
    printWarning("texture " + std::to_string(texture) + " " + why +
                 "; a 1 x 1 placeholder stands in");
    return placeholder;
  };
  if (texture < 0 || static_cast<std::size_t>(texture) >= model.textures.size())
    return fail("does not exist");
  const tinygltf::Texture& gltfTexture = model.textures[static_cast<std::size_t>(texture)];
  int source = gltfTexture.source;
  if (source < 0 || static_cast<std::size_t>(source) >= model.images.size()) {
    // No Basis Universal transcoder is at hand: such a texture shows its plain fallback image
    // (the file read has chosen it), and without one only the placeholder is left.
    if (gltfTexture.extensions.count("KHR_texture_basisu") > 0)
      return fail((gltfTexture.name.empty() ? "" : "\"" + gltfTexture.name + "\" ") +
                  "is stored only as KTX2 / Basis Universal, which is not decoded, and offers no "
                  "fallback image");
    return fail("has no image");
  }
  const tinygltf::Image& image = model.images[static_cast<std::size_t>(source)];
  std::string label = "(image \"" + image.uri + "\")";
  // Width 0: the decoder found no usable bytes and has already named the image.
  if (image.width == 0 && image.image.empty()) return placeholder;
  // Has to come before the size is worked out, since a negative side would turn into a huge
  // unsigned number there.
  if (image.width <= 0 || image.height <= 0 || image.component < 1 || image.component > 4 ||
      (image.bits != 8 && image.bits != 16))
    return fail(label + " could not be read or decoded");
  // Computed in 64 bits because the product can leave the int range: 20000 x 30000 pixels of 4
  // bytes are 2,400,000,000, more than 2,147,483,647.
  std::uint64_t needed = static_cast<std::uint64_t>(image.width) *
                         static_cast<std::uint64_t>(image.height) *
                         static_cast<std::uint64_t>(image.component) *
                         static_cast<std::uint64_t>(image.bits / 8);
  // The upload reads as many bytes as the size calls for, so a shorter buffer would be read past
  // its end. Extra bytes are harmless.
  if (image.image.size() < needed) return fail(label + " has fewer pixel bytes than its size");
  TextureImage result;
  result.width = image.width;
  result.height = image.height;
  result.components = image.component;
  result.bitsPerChannel = image.bits;
  result.pixels = image.image.data();
  return result;
}

// Adds one entry for every glTF texture, failed ones included, because materials refer to textures
// by their number. The entries are appended, so scene.textures has to be empty beforehand for
// entry i to be glTF texture i.
void loadTextures(Scene& scene, const tinygltf::Model& model) {
  std::vector<std::string> samplerNames = textureSamplerNames(model);
  // Colour slots read a texture decoded from sRGB, data slots read it as stored: a texture that
  // serves both is uploaded twice.
  std::vector<bool> asColour(model.textures.size()), asData(model.textures.size());
  // Ignores -1 and indices past the end, so references to missing textures need no check at the
  // calls.
  auto mark = [](std::vector<bool>& uses, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < uses.size()) uses[static_cast<std::size_t>(index)] = true;
  };
  for (const tinygltf::Material& m : model.materials) {
    mark(asColour, m.pbrMetallicRoughness.baseColorTexture.index);
    mark(asColour, m.emissiveTexture.index);
    mark(asData, m.pbrMetallicRoughness.metallicRoughnessTexture.index);
    mark(asData, m.normalTexture.index);
    mark(asData, m.occlusionTexture.index);
  }
  for (std::size_t i = 0; i < model.textures.size(); ++i) {
    int source = model.textures[i].source;
    std::string uri;
    if (source >= 0 && static_cast<std::size_t>(source) < model.images.size())
      uri = model.images[static_cast<std::size_t>(source)].uri;
    TextureImage image = textureImageOf(model, static_cast<int>(i), samplerNames[i]);
    // A side beyond the device's limit would leave the texture incomplete: scaled down instead.
    std::vector<unsigned char> scaled;
    // `scaled` is declared in the loop body and lives past both uploads below, so pixels put there
    // remain valid for them. The image is named in messages by its name, or by its uri when it has
    // none.
    if (source >= 0 && static_cast<std::size_t>(source) < model.images.size()) {
      const tinygltf::Image& file = model.images[static_cast<std::size_t>(source)];
      std::string label = "image " + std::to_string(source) + " \"" +
                          (file.name.empty() ? file.uri : file.name) + "\"";
      fitTextureImage(image, scaled, maxTextureSide(), label);
    }
    SceneTexture entry;
    TextureSampler sampler = readTextureSampler(model, static_cast<int>(i));
    // One upload where the texture serves one kind of slot: sRGB for colour, linear for data.
    bool colourOnly = asColour[i] && !asData[i];
    // Three cases: a texture used for colour only is uploaded once as sRGB into glName; one used
    // for both gets an sRGB copy in colorName and a linear one in glName; any other gets only the
    // linear one.
    if (asColour[i] && asData[i]) entry.colorName = GlTexture(uploadTexture(image, sampler, true));
    entry.glName = GlTexture(uploadTexture(image, sampler, colourOnly));
    entry.samplerName = samplerNames[i];
    entry.sourcePath = uri;
    std::cout << "Loaded texture: " << uri << " id: " << entry.glName << std::endl;
    scene.textures.push_back(std::move(entry));
  }
}

namespace {

// A JSON number that is a whole index in int range, else -1.
int indexValue(const tinygltf::Value& value) {
  if (!value.IsNumber()) return -1;
  double d = value.GetNumberAsDouble();
  // The range is tested in its negated form so that NaN fails it too. The upper bound is the
  // largest int, so the cast below always fits: 3.0 gives 3, while 2.5 and -1 give -1.
  if (!(d >= 0.0 && d <= 2147483647.0) || d != std::floor(d)) return -1;
  return static_cast<int>(d);
}

// The variant list of the file's KHR_materials_variants, or nothing.
const tinygltf::Value* fileVariants(const tinygltf::Model& model) {
  // The pointer leads into the model's own extension data and is valid only while that stays
  // unchanged.
  auto ext = model.extensions.find("KHR_materials_variants");
  if (ext == model.extensions.end() || !ext->second.IsObject()) return nullptr;
  const tinygltf::Value& variants = ext->second.Get("variants");
  return variants.IsArray() ? &variants : nullptr;
}

// Text for warnings: the variant's name in quotes, or its number when the file gives no name.
// `variant` must not be negative; variantMaterial has returned before that case can reach here.
std::string variantName(const tinygltf::Model& model, int variant) {
  const tinygltf::Value* variants = fileVariants(model);
  if (variants != nullptr && static_cast<std::size_t>(variant) < variants->ArrayLen()) {
    const tinygltf::Value& v = variants->Get(variant);
    if (v.IsObject() && v.Get("name").IsString()) return "\"" + v.Get("name").Get<std::string>() + "\"";
  }
  return std::to_string(variant);
}

}  // namespace

// Finds the material index a primitive uses under `variant`; a negative variant means none is
// chosen. Whatever goes wrong, the answer falls back to the primitive's own material, which may
// itself be -1 or past the end of the list, so the caller still has to check it.
int variantMaterial(const tinygltf::Model& model, const tinygltf::Primitive& primitive, int variant,
                    const std::string& where) {
  if (variant < 0) return primitive.material;
  auto ext = primitive.extensions.find("KHR_materials_variants");
  if (ext == primitive.extensions.end()) return primitive.material;
  const tinygltf::Value* variants = fileVariants(model);
  // With no usable variant list in the file the count is 0. Every variant a mapping names is then
  // out of range, and the primitive keeps its own material.
  std::size_t variantCount = variants != nullptr ? variants->ArrayLen() : 0;
  if (!ext->second.IsObject() || !ext->second.Get("mappings").IsArray()) {
    printWarning(where + " has malformed material variant mappings; its own material is used");
    return primitive.material;
  }
  const tinygltf::Value& mappings = ext->second.Get("mappings");
  // The first mapping that names the variant decides; later ones are not looked at.
  for (std::size_t m = 0; m < mappings.ArrayLen(); ++m) {
    const tinygltf::Value& mapping = mappings.Get(static_cast<int>(m));
    std::string which = where + " variant mapping " + std::to_string(m);
    if (!mapping.IsObject() || !mapping.Get("variants").IsArray()) {
      printWarning(which + " is malformed; skipped");
      continue;
    }
    const tinygltf::Value& listed = mapping.Get("variants");
    bool names = false;
    // Runs on after a match, so faulty entries behind it are reported as well.
    for (std::size_t k = 0; k < listed.ArrayLen(); ++k) {
      int v = indexValue(listed.Get(static_cast<int>(k)));
      if (v < 0 || static_cast<std::size_t>(v) >= variantCount) {
        printWarning(which + " names a variant the file does not have; that entry is skipped");
      } else if (v == variant) {
        names = true;
      }
    }
    if (!names) continue;
    // A missing, fractional or negative material index becomes -1 and fails the check below. That
    // ends the search with the primitive's own material; no later mapping is tried.
    int material = mapping.Has("material") ? indexValue(mapping.Get("material")) : -1;
    if (material < 0 || static_cast<std::size_t>(material) >= model.materials.size()) {
      printWarning(which + " gives variant " + variantName(model, variant) +
                   " a material the file does not have; the primitive's own material stands in");
      return primitive.material;
    }
    return material;
  }
  return primitive.material;
}

// `materials` is an optional store of materials already read, indexed by glTF material number and
// meant to be passed again for the next mesh. It saves reading a shared material twice and
// repeating its warnings; with null each primitive reads its own. The mesh comes back without GL
// buffers.
Mesh importMesh(const tinygltf::Model& model, const tinygltf::Mesh& gltfMesh,
                std::vector<std::optional<Material>>* materials, int variant) {
  Mesh mesh;
  bool anyExtra = false;
  DeformImport deform;
  for (std::size_t p = 0; p < gltfMesh.primitives.size(); ++p) {
    const tinygltf::Primitive& primitive = gltfMesh.primitives[p];
    std::string where = "mesh \"" + gltfMesh.name + "\" primitive " + std::to_string(p);
    // A negative mode means the primitive names none, and glTF's default is triangles.
    int mode = primitive.mode < 0 ? kTriangles : primitive.mode;
    bool pointsOrLines = mode >= kPoints && mode <= kLineStrip;
    if (!pointsOrLines && mode != kTriangles && mode != kTriangleStrip && mode != kTriangleFan) {
      printWarning(where + " has the unknown mode " + std::to_string(mode) + "; skipped");
      continue;
    }

    auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end()) {
      printWarning(where + " has no POSITION attribute; skipped");
      continue;
    }
    std::optional<AccessorView> positions = viewAccessor(model, position->second, where + " POSITION");
    if (!positions) continue;
    // Compares with the room that is left instead of adding, so a huge count cannot overflow the
    // sum. This relies on vertexList never exceeding the limit, which this same check ensures.
    if (positions->count > kMaxMeshVertices - mesh.vertexList.size()) {
      printWarning(where + " would take the mesh past " + std::to_string(kMaxMeshVertices) +
                   " vertices; skipped");
      continue;
    }
    // POSITION sets the number of vertices; the other attributes are fitted to it.
    std::vector<MeshVertex> vertices(positions->count);
    std::vector<float> xyz = readFloats(*positions, 3);
    for (std::size_t k = 0; k < vertices.size(); ++k)
      vertices[k].position = glm::vec3(xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]);
    // Without normals glTF asks for flat shading (below).
    bool flat = !readAttribute(model, primitive, "NORMAL", 3, where, vertices,
                               [](MeshVertex& v, const float* f) { v.normal = glm::vec3(f[0], f[1], f[2]); });
    // The result is not needed: without this attribute the coordinates stay at (0, 0).
    readAttribute(model, primitive, "TEXCOORD_0", 2, where, vertices,
                  [](MeshVertex& v, const float* f) { v.texCoord = glm::vec2(f[0], f[1]); });
    // Filled for every primitive, even when nothing is read into it, so that the mesh's extra list
    // stays in step with its vertices. The whole list is cleared at the end if no primitive used
    // it.
    std::vector<MeshVertexExtra> extras(vertices.size());
    bool hasColors = readAttribute(model, primitive, "COLOR_0", 4, where, extras,
                                   [](MeshVertexExtra& v, const float* f) {
                                     v.color = glm::vec4(f[0], f[1], f[2], f[3]);
                                   });
    bool hasUv1 = readAttribute(model, primitive, "TEXCOORD_1", 2, where, extras,
                                [](MeshVertexExtra& v, const float* f) {
                                  v.texCoord1 = glm::vec2(f[0], f[1]);
                                });
    // glTF ignores a flat primitive's tangents: the shader's screen-space frame is its face's own.
    bool hasTangents = !flat && readAttribute(model, primitive, "TANGENT", 4, where, extras,
                                     [](MeshVertexExtra& v, const float* f) {
                                       // The handedness is only a sign, so w is set to exactly -1
                                       // or 1: -0.98 becomes -1, and 0 becomes 1.
                                       v.tangent = glm::vec4(f[0], f[1], f[2], f[3] < 0.0f ? -1.0f : 1.0f);
                                     });
    std::vector<std::uint32_t> indices;
    if (primitive.indices < 0) {
      // Without indices the vertices themselves are the list, in order.
      indices.resize(vertices.size());
      for (std::size_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<std::uint32_t>(k);
    } else {
      std::optional<AccessorView> view = viewAccessor(model, primitive.indices, where + " indices");
      // Leaves before anything of this primitive has been appended, so the mesh is unchanged.
      if (!view) continue;
      std::optional<std::vector<std::uint32_t>> read = readIndices(*view);
      if (!read) {
        printWarning(where + " has indices that are not unsigned integers; skipped");
        continue;
      }
      indices = std::move(*read);
    }
    // A strip or fan of n indices lists up to 3 n.
    if (indices.size() > (kMaxMeshIndices - mesh.indexList.size()) / 3) {
      printWarning(where + " would take the mesh past " + std::to_string(kMaxMeshIndices) +
                   " indices; skipped");
      continue;
    }
    indices = pointsOrLines ? pointOrLineList(mode, indices) : triangleList(mode, indices);

    // Taken before this primitive's vertices are appended. The file counts each primitive's
    // indices from 0; after 24 earlier vertices, its index 0 becomes 24 in the shared list.
    std::uint32_t base = static_cast<std::uint32_t>(mesh.vertexList.size());
    MeshPrimitive range;
    range.firstIndex = static_cast<std::uint32_t>(mesh.indexList.size());
    range.hasColors = hasColors;
    range.hasTangents = hasTangents;
    // Points come one index each, segments two, triangles three.
    const std::size_t per = mode == kPoints ? 1 : pointsOrLines ? 2 : 3;
    range.shape = mode == kPoints ? PrimitiveShape::Points
                  : pointsOrLines ? PrimitiveShape::Lines
                                  : PrimitiveShape::Triangles;
    // Counts the indices left over at the end: 7 indices of a triangle list make two triangles and
    // 1 dropped index.
    std::size_t dropped = indices.size() % per;
    std::vector<std::uint32_t> corners;
    corners.reserve(indices.size());
    // A point, segment or triangle with one index outside the vertices is dropped as a whole.
    // Removing just the bad index would shift every following group by one.
    for (std::size_t t = 0; t + per <= indices.size(); t += per) {
      bool inside = true;
      for (std::size_t k = 0; k < per; ++k) inside = inside && indices[t + k] < vertices.size();
      if (!inside) {
        dropped += per;
        continue;
      }
      corners.insert(corners.end(), indices.begin() + static_cast<std::ptrdiff_t>(t),
                     indices.begin() + static_cast<std::ptrdiff_t>(t + per));
    }
    if (dropped > 0)
      printWarning(where + ": " + std::to_string(dropped) +
                   (pointsOrLines ? " indices outside its vertices or of an incomplete segment were skipped"
                                  : " indices outside its vertices or of an incomplete triangle were skipped"));
    // Points and lines have no faces to take a normal from: without NORMAL they show their
    // colour unlit, as glTF viewers draw them.
    bool unlit = pointsOrLines && flat;
    // Also keeps them out of the corner splitting below, which takes three vertices at a time as a
    // triangle.
    if (unlit) flat = false;
    // Saved before unindexFlat changes the size: the deform data below still comes in the file's
    // own vertex order and count.
    std::size_t fileVertices = vertices.size();
    std::vector<std::uint32_t> fileCorners;  // a flat primitive's corners in the file's vertices
    if (flat) {
      // A copy, because `corners` is renumbered two lines down, while unindexPrimitiveDeform needs
      // the original numbers.
      fileCorners = corners;
      unindexFlat(fileCorners, vertices, extras);
      // unindexFlat made vertex k out of corner k, so the new list just counts up.
      for (std::size_t k = 0; k < corners.size(); ++k) corners[k] = static_cast<std::uint32_t>(k);
    }
    for (std::uint32_t c : corners) mesh.indexList.push_back(c + base);
    range.indexCount = static_cast<std::uint32_t>(mesh.indexList.size()) - range.firstIndex;
    // Covers all vertices of the primitive, including any that no index uses. With no vertices the
    // box stays empty and the centre stays at the origin.
    for (const MeshVertex& v : vertices) range.bounds.grow(v.position);
    if (!range.bounds.empty()) range.centre = 0.5f * (range.bounds.lo + range.bounds.hi);
    int materialIndex = variantMaterial(model, primitive, variant, where);
    // Files name materials past the list's end now and then: that primitive gets the default.
    if (materialIndex >= 0 && static_cast<std::size_t>(materialIndex) >= model.materials.size())
      printWarning(where + " names the missing material " + std::to_string(materialIndex) +
                   "; the glTF default material is used");
    else if (materials == nullptr || materialIndex < 0)
      range.material = readMaterial(model, materialIndex);
    else {
      std::vector<std::optional<Material>>& read = *materials;
      // Sized on first use; the slots start empty, which marks a material as not read yet.
      if (read.size() < model.materials.size()) read.resize(model.materials.size());
      std::optional<Material>& slot = read[static_cast<std::size_t>(materialIndex)];
      if (!slot) slot = readMaterial(model, materialIndex);
      // A copy, so that changes made to this primitive's material do not reach others that share
      // the stored one.
      range.material = *slot;
    }
    // Set on the primitive's own copy: the same material may also be used by triangles, which must
    // stay lit.
    if (unlit) range.material.unlit = true;
    // An index past the end is not stored; the range keeps -1, in line with the default material
    // it was given.
    if (materialIndex >= 0 && static_cast<std::size_t>(materialIndex) < model.materials.size())
      range.materialIndex = materialIndex;
    mesh.primitives.push_back(range);
    if (hasColors || hasUv1 || hasTangents) anyExtra = true;
    // Earlier primitives without extras get the defaults for their vertices.
    mesh.extraList.resize(mesh.vertexList.size());
    mesh.extraList.insert(mesh.extraList.end(), extras.begin(), extras.end());
    // Only now does the vertex list grow: `base` and the resize of the extra list above both
    // depend on its old size.
    mesh.vertexList.insert(mesh.vertexList.end(), vertices.begin(), vertices.end());
    // Adds the primitive's deform data in the file's vertex order. For a flat primitive the next
    // line rearranges it by the same corners that unindexFlat used, so that each new vertex keeps
    // its own influences.
    appendPrimitiveDeform(model, primitive, fileVertices, where, deform);
    if (flat) unindexPrimitiveDeform(deform, fileVertices, fileCorners);

    // The primitive is already complete here; only the texture bookkeeping below is left out.
    if (materialIndex < 0 || static_cast<std::size_t>(materialIndex) >= model.materials.size())
      continue;
    const tinygltf::Material& material = model.materials[static_cast<std::size_t>(materialIndex)];
    // The order has to match pbrTextureFlags: x base colour, y metallic-roughness, z occlusion, w
    // normal.
    const int roles[4] = {material.pbrMetallicRoughness.baseColorTexture.index,
                          material.pbrMetallicRoughness.metallicRoughnessTexture.index,
                          material.occlusionTexture.index, material.normalTexture.index};
    for (int role = 0; role < 4; ++role) {
      int index = roles[role];
      if (index == -1) continue;
      // readMaterial has warned about a missing texture.
      if (index < 0 || static_cast<std::size_t>(index) >= model.textures.size()) continue;
      // The list may hold the same texture several times, once for each role and primitive that
      // uses it. The flags belong to the whole mesh: one primitive with a normal map is enough to
      // set w.
      mesh.textureRefs.push_back(static_cast<unsigned int>(index));
      mesh.pbrTextureFlags[role] = 1.0f;
      std::cout << "Loaded texture with index: " << index << std::endl;
    }
  }
  // Without any colours, second coordinates or tangents the list holds only defaults. Clearing it
  // spares the mesh its second vertex buffer.
  if (!anyExtra) mesh.extraList.clear();
  // Runs after the loop because it is given the finished vertex and extra lists of all primitives
  // together.
  mesh.deform = finishDeform(gltfMesh, deform, mesh.vertexList, mesh.extraList);
  std::cout << "Vertices in Primitive " << gltfMesh.name << ": " << mesh.vertexList.size()
            << std::endl;
  return mesh;
}
