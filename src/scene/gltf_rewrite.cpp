/*
 * Edits the JSON of a scene held in memory so that the glTF reader accepts files with compressed
 * geometry or certain embedded image types. A text search decides whether parsing is worth it;
 * then fallback buffers, Draco primitives and image data URIs are patched in the parsed tree, each
 * setting one shared `changed` flag. The result is a new copy of the whole file, with the .glb
 * framing rebuilt around the new text. An empty result means that there was nothing to change or
 * that the bytes could not be rewritten.
 */
#include "scene/gltf_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "scene/compressed_geometry.h"

namespace {

// The JSON text of a scene file: all of a .gltf, the first chunk of a .glb (offset and length).
bool jsonChunk(const std::vector<unsigned char>& bytes, bool binary, std::size_t& offset, std::size_t& length) {
  if (!binary) {
    offset = 0;
    length = bytes.size();
    return true;
  }
  std::uint32_t chunkLength = 0, chunkType = 0;
  // 12 bytes of file header and 8 of chunk header come before the text. This test also keeps the
  // subtraction below from wrapping.
  if (bytes.size() < 20) return false;
  std::memcpy(&chunkLength, bytes.data() + 12, 4);
  std::memcpy(&chunkType, bytes.data() + 16, 4);
  if (chunkType != 0x4E4F534Au || chunkLength > bytes.size() - 20) return false;
  offset = 20;
  length = chunkLength;
  return true;
}

// A plain byte search that knows nothing of JSON: a match inside some unrelated string counts too,
// and costs no more than a parse that ends up changing nothing.
bool contains(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t length,
              std::string_view text) {
  auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  auto end = begin + static_cast<std::ptrdiff_t>(length);
  return std::search(begin, end, text.begin(), text.end()) != end;
}

}  // namespace

std::optional<std::vector<unsigned char>> readableGltfBytes(const std::vector<unsigned char>& bytes, bool binary) {
  std::size_t offset = 0, length = 0;
  if (!jsonChunk(bytes, binary, offset, length)) return std::nullopt;
  if (!contains(bytes, offset, length, "EXT_meshopt_compression") &&
      !contains(bytes, offset, length, "KHR_draco_mesh_compression") &&
      !contains(bytes, offset, length, "data:image/webp") && !contains(bytes, offset, length, "data:image/ktx2"))
    return std::nullopt;
  auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  // The last argument turns exceptions off, so malformed text comes back as a discarded value.
  nlohmann::json json = nlohmann::json::parse(begin, begin + static_cast<std::ptrdiff_t>(length), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  bool changed = false;
  if (json.contains("buffers") && json["buffers"].is_array())
    for (nlohmann::json& buffer : json["buffers"]) {
      // The types are tested before each access because the library throws when a value is not of
      // the kind asked for.
      if (!buffer.is_object() || !buffer.contains("extensions") || !buffer["extensions"].is_object()) continue;
      const nlohmann::json& extensions = buffer["extensions"];
      auto it = extensions.find("EXT_meshopt_compression");
      if (it == extensions.end() || !it->is_object()) continue;
      auto fallback = it->find("fallback");
      if (fallback == it->end() || !fallback->is_boolean() || !fallback->get<bool>()) continue;
      // The uri and the length are replaced together, so that the buffer's declared size agrees
      // with its new data.
      buffer["uri"] = "data:application/octet-stream;base64,AA==";
      buffer["byteLength"] = 1;
      changed = true;
    }
  // The reader also refuses a primitive whose indices accessor has no buffer view, which is how
  // Draco primitives come: their indices move into the extension's object until it is decoded.
  if (json.contains("meshes") && json["meshes"].is_array() && json.contains("accessors") &&
      json["accessors"].is_array()) {
    const nlohmann::json& accessors = json["accessors"];
    for (nlohmann::json& mesh : json["meshes"]) {
      if (!mesh.is_object() || !mesh.contains("primitives") || !mesh["primitives"].is_array()) continue;
      for (nlohmann::json& primitive : mesh["primitives"]) {
        if (!primitive.is_object() || !primitive.contains("indices") || !primitive["indices"].is_number_unsigned() ||
            !primitive.contains("extensions") || !primitive["extensions"].is_object())
          continue;
        nlohmann::json& extensions = primitive["extensions"];
        auto draco = extensions.find("KHR_draco_mesh_compression");
        std::size_t index = primitive["indices"].get<std::size_t>();
        // Only an accessor without a buffer view is handled; one that has a view keeps its indices
        // in place. For example, "indices": 3 moves into the Draco object when accessor 3 has no
        // bufferView.
        if (draco == extensions.end() || !draco->is_object() || index >= accessors.size() ||
            !accessors[index].is_object() || accessors[index].contains("bufferView"))
          continue;
        (*draco)[kStashedDracoIndices] = index;
        primitive.erase("indices");
        changed = true;
      }
    }
  }
  if (json.contains("images") && json["images"].is_array())
    for (nlohmann::json& image : json["images"]) {
      if (!image.is_object() || !image.contains("uri") || !image["uri"].is_string()) continue;
      std::string uri = image["uri"].get<std::string>();
      for (std::string_view prefix : {"data:image/webp;base64,", "data:image/ktx2;base64,"})
        if (uri.rfind(prefix, 0) == 0) {
          // Only the media type in the prefix changes; the base64 payload is carried over as it
          // is. `uri` is a separate copy, so the second prefix is still compared with the original
          // text.
          image["uri"] = "data:application/octet-stream;base64," + uri.substr(prefix.size());
          changed = true;
        }
    }
  if (!changed) return std::nullopt;
  std::string text;
  try {
    // Dumping throws when a string is not valid UTF-8.
    text = json.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // the reader then says what is wrong with the file
  }
  if (!binary) return std::vector<unsigned char>(text.begin(), text.end());
  // The .glb again: its header, the new JSON chunk padded to four bytes, and the chunks after it.
  while (text.size() % 4 != 0) text.push_back(' ');
  // Whatever followed the old JSON chunk, measured with the old length and copied unchanged at the
  // end.
  std::size_t rest = bytes.size() - offset - length;
  std::size_t total = 20 + text.size() + rest;
  // The .glb header stores the total length in 32 bits, so a larger file cannot be expressed.
  if (total > UINT32_MAX) return std::nullopt;
  // The first 8 bytes stay as they were, and the lengths after them are written anew. They must
  // count the padding: 61 bytes of text become 64, and with 108 bytes of later chunks the total is
  // 20 + 64 + 108 = 192.
  std::vector<unsigned char> out(bytes.begin(), bytes.begin() + 8);
  auto put = [&](std::uint32_t value) {
    unsigned char b[4];
    std::memcpy(b, &value, 4);
    out.insert(out.end(), b, b + 4);
  };
  put(static_cast<std::uint32_t>(total));
  put(static_cast<std::uint32_t>(text.size()));
  put(0x4E4F534Au);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset + length), bytes.end());
  return out;
}

