/*
 * Turns a scene, animation and material variant asked for as text into indices of a glTF file,
 * reading only the file's JSON. readGltfNames gets that JSON from a text file or a .glb, and
 * parseGltfNames collects the names from it. resolveSceneChoice then looks the request up in those
 * lists and gives either a SceneChoice or an error text that lists what the file has. The
 * functions share no state, so the caller carries the GltfNames from one step to the next.
 */
#include "scene/scene_choice.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// The "name" of every object in the array (an entry that is no object, or a name that is no
// string, counts as unnamed).
std::vector<std::string> namesIn(const json& array) {
  std::vector<std::string> names;
  if (!array.is_array()) return names;
  for (const json& item : array) {
    auto name = item.is_object() ? item.find("name") : item.end();
    // An unnamed entry still adds an empty string, so a position in the list stays the glTF index.
    names.push_back(item.is_object() && name != item.end() && name->is_string()
                        ? name->get<std::string>()
                        : std::string());
  }
  return names;
}

// A whole decimal number in int range, else -1.
int indexOf(const std::string& text) {
  // Nine digits at most keep the value within int, so std::stoi cannot throw; "0000000012" has ten
  // and gives -1.
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  return std::stoi(text);
}

// Index `text` names among `names`: a number is an index when it lies inside the list, else the
// first entry of that name; -1 when there is none.
int find(const std::vector<std::string>& names, const std::string& text, bool byIndex) {
  int index = byIndex ? indexOf(text) : -1;
  // An index wins over a name. With three entries "1" is entry 1, while "7" falls through and can
  // still match an entry named "7".
  if (index >= 0 && static_cast<std::size_t>(index) < names.size()) return index;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<int>(i);
  return -1;
}

std::string missing(const char* what, const std::string& text, const std::vector<std::string>& names,
                    bool withIndices) {
  std::string asked = withIndices && indexOf(text) >= 0 ? text : "\"" + text + "\"";
  return std::string("the file has no ") + what + " " + asked + "; it has: " +
         listNames(names, withIndices);
}

}  // namespace

std::string listNames(const std::vector<std::string>& names, bool withIndices) {
  if (names.empty()) return "none";
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += ", ";
    if (withIndices) list += std::to_string(i) + " ";
    list += names[i].empty() ? "(unnamed)" : "\"" + names[i] + "\"";
  }
  return list;
}

bool parseGltfNames(const std::string& text, GltfNames& names) {
  // With exceptions turned off, malformed text gives a discarded value. `names` is reset only
  // after the check, so a false return leaves it as it was.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  names = GltfNames{};
  if (doc.contains("scenes")) names.scenes = namesIn(doc["scenes"]);
  if (doc.contains("animations")) names.animations = namesIn(doc["animations"]);
  const json* ext = doc.contains("extensions") && doc["extensions"].is_object()
                        ? &doc["extensions"]
                        : nullptr;
  // The contains test has to come first, since operator[] on a const json must not be given an
  // absent key.
  if (ext != nullptr && ext->contains("KHR_materials_variants")) {
    const json& variants = (*ext)["KHR_materials_variants"];
    if (variants.is_object() && variants.contains("variants"))
      names.variants = namesIn(variants["variants"]);
  }
  return true;
}

bool readGltfNames(const std::string& path, GltfNames& names) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  unsigned char header[20] = {};
  file.read(reinterpret_cast<char*>(header), sizeof header);
  std::size_t got = static_cast<std::size_t>(file.gcount());
  std::string text;
  if (got >= 4 && std::memcmp(header, "glTF", 4) == 0) {
    // A .glb: its first chunk holds the JSON.
    std::uint32_t length = 0, type = 0;
    if (got < 20) return false;
    std::memcpy(&length, header + 12, 4);
    std::memcpy(&type, header + 16, 4);
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    // The size test comes before the subtraction, which would otherwise wrap. The bound keeps a
    // false length from sizing the buffer: a 100-byte file allows at most 80.
    if (type != 0x4E4F534Au || size < 20 || length > static_cast<std::uint64_t>(size) - 20) return false;
    file.seekg(20);
    text.resize(length);
    file.read(text.data(), static_cast<std::streamsize>(length));
    if (static_cast<std::size_t>(file.gcount()) != length) return false;
  } else {
    // The bytes read as a header are already text here, so they go in front of the rest.
    text.assign(reinterpret_cast<const char*>(header), got);
    text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return parseGltfNames(text, names);
}

bool resolveSceneChoice(const GltfNames& names, const SceneRequest& request, SceneChoice& choice,
                        std::string& error) {
  // On failure the choice may be partly filled, for example with a valid scene and clip -1, so use
  // it only after true.
  choice = SceneChoice{};
  if (!request.scene.empty()) {
    choice.scene = find(names.scenes, request.scene, true);
    if (choice.scene < 0) {
      error = missing("scene", request.scene, names.scenes, true);
      return false;
    }
  }
  // Tested before the lookup, so an animation that is itself named "all" can be chosen only by its
  // index.
  if (request.animation == "all") {
    choice.clips = ClipChoice::All;
  } else if (!request.animation.empty()) {
    choice.clips = ClipChoice::One;
    choice.clip = find(names.animations, request.animation, true);
    if (choice.clip < 0) {
      error = missing("animation", request.animation, names.animations, true);
      return false;
    }
  }
  if (!request.variant.empty()) {
    // Variants go by name alone: "0" means a variant named "0", not the first one.
    choice.variant = find(names.variants, request.variant, false);
    if (choice.variant < 0) {
      error = missing("variant", request.variant, names.variants, false);
      return false;
    }
  }
  return true;
}
