/*
 * Decodes meshopt buffer views and Draco primitives inside a parsed model, in place. The two entry
 * points at the end walk the buffer views and the mesh primitives, take the extension object off
 * each, and hand it to a decoder. Each decoder checks the declared sizes before it allocates, and
 * returns a string: empty for success, otherwise the reason, worded to finish the caller's
 * warning. On failure the entry point decides between keeping uncompressed data and removing
 * primitives. Decoded bytes enter the model through `appendView`, which grows the model's vectors,
 * so references into its buffers or buffer views must be fetched again afterwards.
 */
#include "scene/compressed_geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <draco/compression/decode.h>
#include <meshoptimizer.h>
#include <tiny_gltf.h>

#include "scene/gltf_read.h"

namespace {

constexpr const char* kMeshopt = "EXT_meshopt_compression";
constexpr const char* kDraco = "KHR_draco_mesh_compression";

// A whole, non-negative number of `object` under `key`; `fallback` when the key is absent.
bool readSize(const tinygltf::Value& object, const char* key, std::size_t& out,
              std::optional<std::size_t> fallback = std::nullopt) {
  // The fallback covers an absent key only. A key that is present with a wrong type or value still
  // fails, so a malformed number is not silently replaced by a default.
  if (!object.Has(key)) {
    if (!fallback) return false;
    out = *fallback;
    return true;
  }
  const tinygltf::Value& v = object.Get(key);
  if (!v.IsNumber()) return false;
  // The range test is written as a negated "inside" so that NaN, for which both comparisons are
  // false, is refused too. 2.5 fails because its floor is 2.
  double d = v.GetNumberAsDouble();
  // Up to 2^53, where doubles still count whole numbers one by one.
  if (!(d >= 0.0 && d <= 9007199254740992.0) || std::floor(d) != d) return false;
  out = static_cast<std::size_t>(d);
  return true;
}

// A value that is present but not a string gives an empty string, not the fallback, so a malformed
// filter is refused later instead of passing as "NONE".
std::string readString(const tinygltf::Value& object, const char* key, const std::string& fallback) {
  if (!object.Has(key)) return fallback;
  const tinygltf::Value& v = object.Get(key);
  return v.IsString() ? v.Get<std::string>() : std::string();
}

// The bytes [offset, offset + length) of buffer `buffer`, or null when they are not all there.
const unsigned char* bufferBytes(const tinygltf::Model& model, int buffer, std::size_t offset,
                                 std::size_t length) {
  if (buffer < 0 || static_cast<std::size_t>(buffer) >= model.buffers.size()) return nullptr;
  const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(buffer)].data;
  // The offset is compared first so that the subtraction cannot wrap. With 100 bytes, offset 90
  // and length 20, 20 exceeds the 10 left and the result is null. The returned pointer borrows
  // from the model's buffer.
  if (offset > data.size() || length > data.size() - offset) return nullptr;
  return data.data() + offset;
}

// A buffer that only stands in for meshopt-compressed data has no bytes of its own.
bool isFallbackBuffer(const tinygltf::Model& model, int buffer) {
  // An index out of range, a missing extension or a "fallback" member that is not a boolean all
  // count as an ordinary buffer.
  if (buffer < 0 || static_cast<std::size_t>(buffer) >= model.buffers.size()) return false;
  const tinygltf::ExtensionMap& ext = model.buffers[static_cast<std::size_t>(buffer)].extensions;
  auto it = ext.find(kMeshopt);
  return it != ext.end() && it->second.IsObject() && it->second.Has("fallback") &&
         it->second.Get("fallback").IsBool() && it->second.Get("fallback").Get<bool>();
}

// Appends a buffer holding `bytes` and a view of all of it; returns the view's index.
int appendView(tinygltf::Model& model, std::vector<unsigned char> bytes) {
  // The buffer index is taken before the push, so it names the slot the new buffer is about to
  // fill. Both pushes may reallocate, which invalidates references the caller holds into `buffers`
  // or `bufferViews`.
  tinygltf::Buffer buffer;
  buffer.data = std::move(bytes);
  tinygltf::BufferView view;
  view.buffer = static_cast<int>(model.buffers.size());
  view.byteOffset = 0;
  view.byteLength = buffer.data.size();
  model.buffers.push_back(std::move(buffer));
  model.bufferViews.push_back(view);
  return static_cast<int>(model.bufferViews.size()) - 1;
}

// An absent accessor (-1) reads from nothing. A sparse accessor can touch up to three views, its
// base, its indices and its values, and a failure in one of them spoils it.
bool accessorInViews(const tinygltf::Model& model, int accessor, const std::set<int>& views) {
  if (accessor < 0 || static_cast<std::size_t>(accessor) >= model.accessors.size()) return false;
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(accessor)];
  return views.count(a.bufferView) > 0 ||
         (a.sparse.isSparse &&
          (views.count(a.sparse.indices.bufferView) > 0 || views.count(a.sparse.values.bufferView) > 0));
}

// Morph targets count as well as indices and attributes, since a primitive with a broken target
// cannot be read whole.
bool primitiveReads(const tinygltf::Model& model, const tinygltf::Primitive& p, const std::set<int>& views) {
  if (accessorInViews(model, p.indices, views)) return true;
  for (const auto& [name, accessor] : p.attributes)
    if (accessorInViews(model, accessor, views)) return true;
  for (const auto& target : p.targets)
    for (const auto& [name, accessor] : target)
      if (accessorInViews(model, accessor, views)) return true;
  return false;
}

// `mesh` must be a valid index. An unnamed mesh 3 becomes: mesh 3, while a named one is shown by
// its name in quotes.
std::string meshLabel(const tinygltf::Model& model, std::size_t mesh) {
  const std::string& name = model.meshes[mesh].name;
  return "mesh " + (name.empty() ? std::to_string(mesh) : "\"" + name + "\"");
}

// Decodes one meshopt view into `out`; empty when it worked, else why not.
std::string decodeMeshoptView(const tinygltf::Model& model, const tinygltf::Value& ext,
                              std::size_t viewLength, std::vector<unsigned char>& out) {
  // The checks below run in a fixed order: members present, source bytes in range, stride valid
  // for the mode, filter valid for the stride, then the size limits. Later steps rely on earlier
  // ones, for example the division by `stride` on the modes having refused zero.
  std::size_t buffer = 0, offset = 0, length = 0, stride = 0, count = 0;
  if (!ext.IsObject() || !readSize(ext, "buffer", buffer) || !readSize(ext, "byteOffset", offset, 0) ||
      !readSize(ext, "byteLength", length) || !readSize(ext, "byteStride", stride) ||
      !readSize(ext, "count", count))
    return "lacks its buffer, byteLength, byteStride or count";
  std::string mode = readString(ext, "mode", "");
  std::string filter = readString(ext, "filter", "NONE");
  // Checked before the cast to int, which could otherwise turn a huge number into some other
  // buffer's index.
  if (buffer > static_cast<std::size_t>(INT32_MAX)) return "names a buffer that does not exist";
  const unsigned char* source = bufferBytes(model, static_cast<int>(buffer), offset, length);
  if (source == nullptr) return "reaches past the end of its buffer";
  // A buffer marked as a fallback is refused as a source even when the range check passed, because
  // it is not where compressed data lives.
  if (isFallbackBuffer(model, static_cast<int>(buffer))) return "lies in a fallback buffer without bytes";
  // The codec's own preconditions, checked here because it only asserts them.
  bool attributes = mode == "ATTRIBUTES";
  if (attributes) {
    if (stride == 0 || stride > 256 || stride % 4 != 0)
      return "has the byte stride " + std::to_string(stride) + " (vertex data needs a multiple of 4 up to 256)";
  } else if (mode == "TRIANGLES" || mode == "INDICES") {
    if (stride != 2 && stride != 4)
      return "has the byte stride " + std::to_string(stride) + " (indices need 2 or 4)";
    if (mode == "TRIANGLES" && count % 3 != 0) return "has a triangle count that is not a multiple of 3";
  } else {
    return "has the unknown mode \"" + mode + "\"";
  }
  if (filter != "NONE") {
    if (!attributes) return "has a filter on index data";
    // The condition is true when the stride does not suit the filter, and the last branch makes
    // every unknown filter name fail. OCTAHEDRAL with stride 12 is refused, while EXPONENTIAL with
    // stride 12 passes.
    if (filter == "OCTAHEDRAL" ? (stride != 4 && stride != 8)
        : filter == "QUATERNION" ? stride != 8
        : filter == "EXPONENTIAL" ? stride % 4 != 0
                                  : true)
      return "has the filter \"" + filter + "\" with the byte stride " + std::to_string(stride);
  }
  // The division comes first, so `count * stride` is at most 1 GiB when it is computed and cannot
  // overflow. The 4096 leaves room for very short streams. With 100 source bytes the limit is 256
  // * 100 + 4096 = 29696, so 1856 elements of 16 bytes just pass and 1857 do not.
  if (count > kMaxDecodedBytes / stride || count * stride > kMaxExpansion * length + 4096)
    return "claims " + std::to_string(count) + " elements of " + std::to_string(stride) +
           " bytes, more than its " + std::to_string(length) + " bytes can hold";
  std::size_t size = count * stride;
  // Readers go by the view's byteLength, so fewer decoded bytes would let them run past the new
  // buffer. Extra bytes are accepted and simply lie beyond the view.
  if (size < viewLength)
    return "decodes to " + std::to_string(size) + " bytes where its view holds " +
           std::to_string(viewLength);
  out.assign(size, 0);
  // Reached only when the view itself declares zero bytes. The codec is not called for an empty
  // result.
  if (count == 0) return {};
  // The codecs return 0 on success. After an error `out` may be partly written, so the caller must
  // not use it when a reason is returned.
  int result = attributes ? meshopt_decodeVertexBuffer(out.data(), count, stride, source, length)
               : mode == "TRIANGLES" ? meshopt_decodeIndexBuffer(out.data(), count, stride, source, length)
                                     : meshopt_decodeIndexSequence(out.data(), count, stride, source, length);
  if (result != 0) return "does not decode (meshopt error " + std::to_string(result) + ")";
  // Filters rewrite the decoded elements in place and so must come after a successful decode.
  // Their stride requirements were checked above.
  if (filter == "OCTAHEDRAL") meshopt_decodeFilterOct(out.data(), count, stride);
  else if (filter == "QUATERNION") meshopt_decodeFilterQuat(out.data(), count, stride);
  else if (filter == "EXPONENTIAL") meshopt_decodeFilterExp(out.data(), count, stride);
  return {};
}

// Leaves out every primitive that reads from `views`; returns the meshes that lost one.
std::string dropPrimitives(tinygltf::Model& model, const std::set<int>& views) {
  // A mesh that loses all its primitives stays in the model, empty, so that the mesh indices held
  // by nodes keep their meaning. Each mesh is listed once however many primitives it lost.
  std::string meshes;
  for (std::size_t m = 0; m < model.meshes.size(); ++m) {
    std::vector<tinygltf::Primitive>& list = model.meshes[m].primitives;
    std::size_t before = list.size();
    std::erase_if(list, [&](const tinygltf::Primitive& p) { return primitiveReads(model, p, views); });
    if (list.size() != before) meshes += (meshes.empty() ? "" : ", ") + meshLabel(model, m);
  }
  return meshes;
}

// Finds the same meshes as `dropPrimitives` but changes nothing, for the case where the
// uncompressed bytes remain usable.
std::string meshesReading(const tinygltf::Model& model, const std::set<int>& views) {
  std::string meshes;
  for (std::size_t m = 0; m < model.meshes.size(); ++m)
    for (const tinygltf::Primitive& p : model.meshes[m].primitives)
      if (primitiveReads(model, p, views)) {
        meshes += (meshes.empty() ? "" : ", ") + meshLabel(model, m);
        // One reading primitive is enough; going on would list the mesh twice.
        break;
      }
  return meshes;
}

// Converts one attribute value to `components` numbers of type T. `components` must be at most 16,
// the size of a 4x4 matrix and of the local array. The copy goes through memcpy because `out` is a
// byte position with no promised alignment for T.
template <typename T>
bool convertInto(const draco::PointAttribute& att, draco::AttributeValueIndex avi, int components,
                 unsigned char* out) {
  T values[16] = {};
  if (!att.ConvertValue<T>(avi, static_cast<int8_t>(components), values)) return false;
  std::memcpy(out, values, sizeof(T) * static_cast<std::size_t>(components));
  return true;
}

// glTF has no signed 32-bit components, and the decoded values are never written as them.
int componentBytes(int componentType) {
  // Zero marks the type as unsupported. Callers must refuse it before using the size as a divisor.
  return componentType == TINYGLTF_COMPONENT_TYPE_INT ? 0 : componentSize(componentType);
}

// The values of a decoded Draco attribute, point by point, in the accessor's own layout.
std::string dracoAttribute(const draco::PointCloud& mesh, const draco::PointAttribute& att,
                           const tinygltf::Accessor& accessor, std::vector<unsigned char>& out) {
  int size = componentBytes(accessor.componentType);
  int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
  // Besides unknown types this keeps `element` from being zero in the division below, and
  // `components` within the array in `convertInto`.
  if (size == 0 || components <= 0 || components > 16) return "has an accessor of an unknown type";
  std::size_t element = static_cast<std::size_t>(size) * static_cast<std::size_t>(components);
  std::size_t points = mesh.num_points();
  // Dividing avoids an overflow in `points * element`. Three floats take 12 bytes, which allows
  // 89478485 points.
  if (points > kMaxDecodedBytes / element) return "decodes to too many points";
  out.assign(points * element, 0);
  for (std::size_t i = 0; i < points; ++i) {
    // Draco stores distinct values and maps points to them, so several points may share one.
    // Writing a value for each point undoes that sharing and gives the flat array an accessor
    // needs.
    draco::AttributeValueIndex avi = att.mapped_index(draco::PointIndex(static_cast<std::uint32_t>(i)));
    if (avi.value() >= att.size()) return "maps a point past its attribute's values";
    unsigned char* p = out.data() + i * element;
    bool ok = false;
    switch (accessor.componentType) {
      case TINYGLTF_COMPONENT_TYPE_BYTE: ok = convertInto<std::int8_t>(att, avi, components, p); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: ok = convertInto<std::uint8_t>(att, avi, components, p); break;
      case TINYGLTF_COMPONENT_TYPE_SHORT: ok = convertInto<std::int16_t>(att, avi, components, p); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: ok = convertInto<std::uint16_t>(att, avi, components, p); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: ok = convertInto<std::uint32_t>(att, avi, components, p); break;
      default: ok = convertInto<float>(att, avi, components, p); break;
    }
    if (!ok) return "has values that do not convert to the accessor's type";
  }
  return {};
}

// The decoded faces as indices of `componentType`.
std::string dracoIndices(const draco::Mesh& mesh, int componentType, std::vector<unsigned char>& out) {
  // `componentType` must be one of the three unsigned integer types; the caller ensures it.
  // Another type could give size 0 and a division by zero below.
  std::size_t size = static_cast<std::size_t>(componentBytes(componentType));
  std::uint64_t limit = componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 0xffu
                        : componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 0xffffu
                                                                                  : 0xffffffffu;
  std::size_t faces = mesh.num_faces();
  if (faces > kMaxDecodedBytes / (3 * size)) return "decodes to too many faces";
  out.assign(faces * 3 * size, 0);
  for (std::size_t f = 0; f < faces; ++f) {
    const draco::Mesh::Face& face = mesh.face(draco::FaceIndex(static_cast<std::uint32_t>(f)));
    for (std::size_t c = 0; c < 3; ++c) {
      // An index must name a decoded point and also fit the component type. Without the second
      // test, index 300 stored as an unsigned byte would become 44 and silently join the wrong
      // vertex.
      std::uint32_t index = face[c].value();
      if (index >= mesh.num_points() || index > limit) return "has a face index past its points";
      // Corners are packed three to a face. Corner 1 of face 2 with 2-byte indices starts at byte
      // (3 * 2 + 1) * 2 = 14.
      unsigned char* p = out.data() + (3 * f + c) * size;
      if (size == 1) *p = static_cast<std::uint8_t>(index);
      else if (size == 2) {
        std::uint16_t v = static_cast<std::uint16_t>(index);
        std::memcpy(p, &v, 2);
      } else {
        std::memcpy(p, &index, 4);
      }
    }
  }
  return {};
}

// Decodes one primitive's stream and points it at new accessors; empty when it worked.
std::string decodeDracoPrimitive(tinygltf::Model& model, tinygltf::Primitive& primitive,
                                 const tinygltf::Value& ext) {
  // A stashed index is used only while the primitive names no indices, so an existing accessor is
  // not overwritten.
  if (ext.IsObject() && primitive.indices < 0 && ext.Has(kStashedDracoIndices)) {
    std::size_t stashed = 0;
    // Back first, so that a primitive left whole names its indices again.
    if (!readSize(ext, kStashedDracoIndices, stashed) || stashed >= model.accessors.size())
      return "names a missing indices accessor";
    primitive.indices = static_cast<int>(stashed);
  }
  std::size_t viewIndex = 0;
  if (!ext.IsObject() || !readSize(ext, "bufferView", viewIndex) || !ext.Has("attributes") ||
      !ext.Get("attributes").IsObject())
    return "lacks its bufferView or attributes";
  if (viewIndex >= model.bufferViews.size()) return "names a buffer view that does not exist";
  const tinygltf::BufferView& view = model.bufferViews[viewIndex];
  const unsigned char* bytes = bufferBytes(model, view.buffer, view.byteOffset, view.byteLength);
  if (bytes == nullptr) return "reaches past the end of its buffer";
  draco::DecoderBuffer stream;
  // The stream reads the model's own bytes without a copy, so that buffer must stay in place until
  // decoding ends.
  stream.Init(reinterpret_cast<const char*>(bytes), view.byteLength);
  draco::Decoder decoder;
  // A triangle mesh, or a point cloud for a primitive of points. The stream's header sizes
  // Draco's own storage: a claim past the memory there is ends as bad_alloc, not as a crash.
  std::unique_ptr<draco::PointCloud> decoded;
  std::string error = "no geometry";
  try {
    auto result = decoder.DecodePointCloudFromBuffer(&stream);
    if (result.ok()) decoded = std::move(result).value();
    else error = result.status().error_msg_string();
  } catch (const std::bad_alloc&) {
    error = "it asks for more memory than there is";
  }
  if (decoded == nullptr) return "does not decode (" + error + ")";
  const draco::PointCloud& mesh = *decoded;
  // Null for a stream that holds a point cloud; `faces` is then 0, and a primitive without indices
  // can still be accepted.
  const auto* triangles = dynamic_cast<const draco::Mesh*>(&mesh);
  const std::size_t faces = triangles != nullptr ? triangles->num_faces() : 0;

  // Everything is decoded and checked before the primitive changes, so a failure leaves it whole.
  std::vector<std::pair<std::string, tinygltf::Accessor>> made;
  // Runs parallel to `made`: `data[k]` holds the bytes for the accessor `made[k]`. An entry with
  // an empty name stands for the indices.
  std::vector<std::vector<unsigned char>> data;
  const tinygltf::Value& attributes = ext.Get("attributes");
  for (const std::string& name : attributes.Keys()) {
    auto it = primitive.attributes.find(name);
    if (it == primitive.attributes.end()) continue;  // the primitive does not use it
    std::size_t id = 0;
    if (!readSize(attributes, name.c_str(), id) || id > INT32_MAX) return "gives " + name + " no attribute id";
    const draco::PointAttribute* att = mesh.GetAttributeByUniqueId(static_cast<std::uint32_t>(id));
    if (att == nullptr) return "has no attribute " + std::to_string(id) + " for " + name;
    if (it->second < 0 || static_cast<std::size_t>(it->second) >= model.accessors.size())
      return "names a missing accessor for " + name;
    // A copy, so the component type, the element type and the normalized flag carry over to the
    // new accessor. Its count must equal the decoded points, since the indices address every
    // attribute by the same point numbers.
    tinygltf::Accessor accessor = model.accessors[static_cast<std::size_t>(it->second)];
    if (accessor.count != mesh.num_points())
      return "decodes " + std::to_string(mesh.num_points()) + " points where " + name + " has " +
             std::to_string(accessor.count);
    std::vector<unsigned char> values;
    if (std::string why = dracoAttribute(mesh, *att, accessor, values); !why.empty()) return name + " " + why;
    made.emplace_back(name, accessor);
    data.push_back(std::move(values));
  }
  // Faces without an indices accessor still need indices, so a 32-bit one is made up: 2 faces give
  // a count of 6. A point cloud for a primitive without indices skips this block.
  if (primitive.indices >= 0 || faces > 0) {
    if (triangles == nullptr) return "decodes to points where the primitive has indices";
    tinygltf::Accessor accessor;
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    accessor.type = TINYGLTF_TYPE_SCALAR;
    accessor.count = faces * 3;
    if (primitive.indices >= 0) {
      if (static_cast<std::size_t>(primitive.indices) >= model.accessors.size())
        return "names a missing indices accessor";
      accessor = model.accessors[static_cast<std::size_t>(primitive.indices)];
      if (accessor.count != faces * 3)
        return "decodes " + std::to_string(faces * 3) + " indices where its accessor has " +
               std::to_string(accessor.count);
      // This also guards `dracoIndices`, which divides by the component size.
      if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
          accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
          accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        return "has indices that are not unsigned integers";
    }
    std::vector<unsigned char> values;
    if (std::string why = dracoIndices(*triangles, accessor.componentType, values); !why.empty()) return why;
    made.emplace_back(std::string(), accessor);
    data.push_back(std::move(values));
  }
  // From here on no check can return a reason, so the primitive is switched over as a whole. New
  // accessors are appended rather than the old ones edited, because other primitives may share
  // those. `view` must not be used past this point, as `appendView` may move the buffer views.
  for (std::size_t k = 0; k < made.size(); ++k) {
    tinygltf::Accessor accessor = made[k].second;
    accessor.bufferView = appendView(model, std::move(data[k]));
    accessor.byteOffset = 0;
    // The values are already final. A sparse block copied from the old accessor would overwrite
    // some of them with substitutes.
    accessor.sparse = decltype(accessor.sparse)();
    model.accessors.push_back(accessor);
    int index = static_cast<int>(model.accessors.size()) - 1;
    if (made[k].first.empty()) primitive.indices = index;
    else primitive.attributes[made[k].first] = index;
  }
  return {};
}

// True when every accessor the primitive names has data of its own.
bool hasUncompressedData(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  // An accessor without a buffer view counts as having no data, even though glTF lets it stand for
  // zeros, because that is how accessors filled only by Draco appear.
  auto backed = [&](int accessor) {
    return accessor >= 0 && static_cast<std::size_t>(accessor) < model.accessors.size() &&
           model.accessors[static_cast<std::size_t>(accessor)].bufferView >= 0;
  };
  if (primitive.indices >= 0 && !backed(primitive.indices)) return false;
  for (const auto& [name, accessor] : primitive.attributes)
    if (!backed(accessor)) return false;
  return true;
}

}  // namespace

void decodeMeshoptViews(tinygltf::Model& model) {
  // Taken before the loop. Each success adds a view and removes it again, so the number of views
  // and the index of each one stay the same for the accessors that refer to them.
  std::size_t views = model.bufferViews.size();
  for (std::size_t v = 0; v < views; ++v) {
    auto it = model.bufferViews[v].extensions.find(kMeshopt);
    if (it == model.bufferViews[v].extensions.end()) continue;
    std::vector<unsigned char> decoded;
    std::string why = decodeMeshoptView(model, it->second, model.bufferViews[v].byteLength, decoded);
    // Removed whether or not decoding worked, so later readers see a plain view. It has to follow
    // the decode, which still reads the extension through `it`.
    model.bufferViews[v].extensions.erase(kMeshopt);
    if (why.empty()) {
      int added = appendView(model, std::move(decoded));
      // Fetched after `appendView`, which may have moved the vector. Only the buffer and offset
      // change; the view keeps its byteLength and stride, which describe the decoded layout.
      tinygltf::BufferView& view = model.bufferViews[v];
      view.buffer = model.bufferViews[static_cast<std::size_t>(added)].buffer;
      view.byteOffset = 0;
      model.bufferViews.pop_back();  // only its buffer was wanted
      continue;
    }
    const tinygltf::BufferView& view = model.bufferViews[v];
    std::set<int> failed = {static_cast<int>(v)};
    std::string label = "buffer view " + std::to_string(v);
    bool fallback = !isFallbackBuffer(model, view.buffer) &&
                    bufferBytes(model, view.buffer, view.byteOffset, view.byteLength) != nullptr;
    if (fallback) {
      std::string meshes = meshesReading(model, failed);
      printWarning(label + (meshes.empty() ? "" : " of " + meshes) + ": its meshopt data " + why +
                   "; its uncompressed bytes stand in");
      continue;
    }
    // The view stays in the list so that the indices of the others hold, but with buffer -1
    // `bufferBytes` returns null for it. A Draco stream stored in this view then fails cleanly
    // instead of reading compressed bytes.
    model.bufferViews[v].buffer = -1;
    std::string meshes = dropPrimitives(model, failed);
    printWarning(label + (meshes.empty() ? "" : " of " + meshes) + ": its meshopt data " + why +
                 (meshes.empty() ? "; nothing reads from it" : "; the primitives reading it are left out"));
  }
}

void decodeDracoPrimitives(tinygltf::Model& model) {
  for (std::size_t m = 0; m < model.meshes.size(); ++m) {
    std::vector<tinygltf::Primitive>& list = model.meshes[m].primitives;
    // `p` walks the list as it shrinks; `original` is the index the file gave the primitive.
    for (std::size_t p = 0, original = 0; p < list.size(); ++original) {
      auto it = list[p].extensions.find(kDraco);
      if (it == list[p].extensions.end()) {
        ++p;
        continue;
      }
      // Copied before the erase, which destroys the original. The decoder reads the stashed
      // indices and the attribute ids from this copy.
      tinygltf::Value ext = it->second;
      list[p].extensions.erase(it);
      std::string why = decodeDracoPrimitive(model, list[p], ext);
      if (why.empty()) {
        ++p;
        continue;
      }
      std::string label = meshLabel(model, m) + " primitive " + std::to_string(original) + ": its Draco data " + why;
      // Tested after the failed decode, which may already have put the stashed indices back. If
      // that accessor has no buffer view, the primitive does not count as uncompressed and is left
      // out.
      if (hasUncompressedData(model, list[p])) {
        printWarning(label + "; its uncompressed accessors stand in");
        ++p;
      } else {
        printWarning(label + "; the primitive is left out");
        // `p` does not advance, because the next primitive slides into this place. If the second
        // of three is removed, the third is handled at `p` 1 while `original` is 2, so its warning
        // still uses the number from the file.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
      }
    }
  }
}
