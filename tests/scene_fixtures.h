#pragma once
// Small glTF files written by the tests themselves: JSON text with one buffer as a base64 data
// URI, saved under the test temp directory. Shared by the CPU and the GL scene tests.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fixture {

using json = nlohmann::json;

inline std::string base64(const std::vector<unsigned char>& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = bytes[i] << 16;
    out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
  }
  return out;
}

// A folder of this process: CTest runs the CPU and GL test processes side by side, and both
// write the same fixture names.
inline std::string tempPath(const std::string& name) {
  std::string dir = testing::TempDir() + "vorbel-fixtures-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  return dir + name;
}

inline std::string writeFile(const std::string& name, const std::string& text) {
  std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// glTF component types.
constexpr int kUByte = 5121;
constexpr int kUShort = 5123;
constexpr int kUInt = 5125;
constexpr int kFloat = 5126;

struct Gltf {
  json doc = {{"asset", {{"version", "2.0"}}}};
  std::vector<unsigned char> bin;

  // Appends `item` to the top-level array `name` and returns its index.
  int add(const char* name, json item) {
    doc[name].push_back(std::move(item));
    return static_cast<int>(doc[name].size()) - 1;
  }
  // Appends raw bytes (4-byte aligned) as a buffer view of buffer 0.
  int view(const void* data, std::size_t size, int stride = 0) {
    while (bin.size() % 4 != 0) bin.push_back(0);
    json v = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
    if (stride != 0) v["byteStride"] = stride;
    const auto* p = static_cast<const unsigned char*>(data);
    bin.insert(bin.end(), p, p + size);
    return add("bufferViews", v);
  }
  int accessor(int view, int componentType, std::size_t count, const char* type,
               std::size_t offset = 0, bool normalized = false) {
    json a = {{"bufferView", view}, {"componentType", componentType}, {"count", count},
              {"type", type}};
    if (offset != 0) a["byteOffset"] = offset;
    if (normalized) a["normalized"] = true;
    return add("accessors", a);
  }
  int floats(const std::vector<float>& values, const char* type, int width) {
    int v = view(values.data(), values.size() * sizeof(float));
    return accessor(v, kFloat, values.size() / static_cast<std::size_t>(width), type);
  }
  int indices16(const std::vector<std::uint16_t>& values) {
    int v = view(values.data(), values.size() * sizeof(std::uint16_t));
    return accessor(v, kUShort, values.size(), "SCALAR");
  }
  // A node in the default scene 0 (root) or free (root = false, for children).
  int node(json n, bool root = true) {
    int index = add("nodes", std::move(n));
    if (root) {
      if (!doc.contains("scenes")) doc["scenes"] = json::array({json{{"nodes", json::array()}}});
      doc["scenes"][0]["nodes"].push_back(index);
      doc["scene"] = 0;
    }
    return index;
  }
  // The JSON text; the buffer may be cut short to `keepBytes` to make a truncated file.
  std::string text(std::size_t keepBytes = SIZE_MAX) const {
    json d = doc;
    if (!bin.empty()) {
      std::vector<unsigned char> bytes(bin.begin(),
                                       bin.begin() + std::min(keepBytes, bin.size()));
      d["buffers"] = json::array(
          {json{{"byteLength", bytes.size()},
                {"uri", "data:application/octet-stream;base64," + base64(bytes)}}});
    }
    return d.dump(1);
  }
  std::string write(const std::string& name, std::size_t keepBytes = SIZE_MAX) const {
    return writeFile(name, text(keepBytes));
  }
  // The same scene as a binary .glb: the JSON chunk, then buffer 0 as the BIN chunk;
  // `moreBuffers` follow buffer 0 in the buffer list.
  std::string glb(const json& moreBuffers = json::array()) const {
    json d = doc;
    if (!bin.empty()) d["buffers"] = json::array({json{{"byteLength", bin.size()}}});
    for (const json& b : moreBuffers) d["buffers"].push_back(b);
    std::string js = d.dump();
    while (js.size() % 4 != 0) js += ' ';
    std::string b(bin.begin(), bin.end());
    while (b.size() % 4 != 0) b += '\0';
    auto u32 = [](std::size_t v) {
      std::string out(4, '\0');
      for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
      return out;
    };
    std::string out = "glTF" + u32(2) + u32(12 + 8 + js.size() + (b.empty() ? 0 : 8 + b.size()));
    out += u32(js.size()) + "JSON" + js;
    if (!b.empty()) out += u32(b.size()) + std::string("BIN\0", 4) + b;
    return out;
  }
};

// n positions along x (y, z = 0) as a VEC3 float accessor.
inline int positionsAlongX(Gltf& g, int n) {
  std::vector<float> p;
  for (int i = 0; i < n; ++i) p.insert(p.end(), {static_cast<float>(i), 0.0f, 0.0f});
  return g.floats(p, "VEC3", 3);
}

// Captures what std::cout receives while alive.
struct Capture {
  std::ostringstream stream;
  std::streambuf* previous;
  Capture() : previous(std::cout.rdbuf(stream.rdbuf())) {}
  ~Capture() { std::cout.rdbuf(previous); }
  std::string text() const { return stream.str(); }
};

inline int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Broken files a user might point the demo at; each must load without a crash and print
// `marker` (a warning, or the failed-read line).
struct Malformed {
  std::string name;
  std::string path;
  std::string marker;
};

inline std::vector<Malformed> malformedFiles() {
  // One triangle mesh on one root node.
  auto triangle = [](std::vector<std::uint16_t> indices = {0, 1, 2}) {
    Gltf g;
    int pos = positionsAlongX(g, 3);
    int idx = g.indices16(indices);
    g.add("meshes", {{"name", "Tri"}, {"primitives", {{{"attributes", {{"POSITION", pos}}}, {"indices", idx}}}}});
    g.node({{"name", "Tri"}, {"mesh", 0}});
    return g;
  };
  std::vector<Malformed> cases;
  auto add = [&](const std::string& name, const std::string& text, const std::string& marker) {
    cases.push_back({name, writeFile("malformed_" + name + ".gltf", text), marker});
  };
  add("truncated_buffer", triangle().text(20), "WARNING: mesh \"Tri\" primitive 0 POSITION");
  {
    json d = json::parse(triangle().text());
    d["buffers"][0]["byteLength"] = 4000;
    add("buffer_shorter_than_declared", d.dump(), "Failed to load glTF");
  }
  {
    Gltf g = triangle();
    g.doc["accessors"][0]["count"] = 50;
    add("accessor_past_its_view", g.text(), "reaches past the end of its buffer view");
  }
  add("index_out_of_range", triangle({0, 1, 9}).text(), "indices outside its vertices");
  {
    Gltf g = triangle();
    g.doc["meshes"][0]["primitives"][0]["material"] = 5;
    g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 8}}}}}});
    g.add("meshes", {{"name", "Tex"}, {"primitives", {{{"attributes", {{"POSITION", 0}}}, {"material", 0}}}}});
    g.add("cameras", {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}});
    g.node({{"name", "Bad mesh"}, {"mesh", 9}});
    g.node({{"name", "Tex"}, {"mesh", 1}});
    g.node({{"name", "Bad child"}, {"children", {42, -3}}});
    g.node({{"name", "Camera"}, {"camera", 7}});
    g.node({{"name", "Light.001"}, {"extensions", {{"KHR_lights_punctual", {{"light", 3}}}}}});
    g.doc["scenes"][0]["nodes"].push_back(99);
    add("indices_out_of_range", g.text(), "WARNING: the scene names the missing root node 99");
  }
  {
    Gltf g = triangle();
    g.add("images", {{"uri", "missing.png"}});
    g.add("textures", {{"source", 0}});
    g.add("textures", {{"source", 4}});
    g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    g.doc["meshes"][0]["primitives"][0]["material"] = 0;
    add("missing_image", g.text(), "WARNING: image 0 \"missing.png\": ");
  }
  {
    writeFile("garbage.png", "not an image at all");
    Gltf g = triangle();
    g.add("images", {{"uri", "garbage.png"}});
    g.add("images", {{"uri", "data:image/png;base64," + base64({1, 2, 3, 4, 5, 6})}});
    g.add("textures", {{"source", 0}});
    g.add("textures", {{"source", 1}});
    add("undecodable_images", g.text(), "WARNING: image 1 could not be decoded");
  }
  {
    Gltf g;
    g.node({{"name", "A"}, {"children", {1}}});
    g.node({{"name", "B"}, {"children", {0, 2}}}, false);
    g.node({{"name", "Self"}, {"children", {2}}}, false);
    add("cyclic_children", g.text(), "is reached a second time");
  }
  {
    Gltf g = triangle();
    g.doc.erase("scenes");
    g.doc.erase("scene");
    add("no_scenes", g.text(), "WARNING: the file has no scene");
  }
  add("not_json", "this is not a glTF file {", "Failed to load glTF");
  add("empty", "", "Failed to load glTF");
  add("wrong_shapes",
      R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"name": "Light",)"
      R"( "translation": [1], "rotation": [1, 2], "extras": [1], "extensions": {"KHR_lights_punctual": 3}}],)"
      R"( "extensions": {"KHR_lights_punctual": {"lights": 7}}})",
      "WARNING: node \"Light\" has a malformed translation");
  {
    json d = json::parse(triangle().text());
    d["buffers"][0]["uri"] = "missing.bin";
    add("missing_bin", d.dump(), "Failed to load glTF");
  }
  cases.push_back({"missing_file", testing::TempDir() + "no_such_scene.gltf", "Failed to load glTF"});
  return cases;
}

}  // namespace fixture
