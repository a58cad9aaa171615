#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include <stb_image_write.h>
#include <tiny_gltf.h>
#include <webp/encode.h>

#include "scene/gltf_file.h"
#include "scene/mesh_import.h"
#include "scene/scene_loader.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

// A w x h PNG of one colour, as an exporter embeds it.
std::vector<unsigned char> png(int w, int h, std::array<unsigned char, 4> rgba) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgba[i % 4];
  std::vector<unsigned char> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        bytes->insert(bytes->end(), static_cast<unsigned char*>(data),
                      static_cast<unsigned char*>(data) + size);
      },
      &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

// One textured triangle; image 0 (red, 2 x 2) and image 1 (green, 3 x 1) both sit in buffer
// views of buffer 0, the way exporters write .glb files.
fixture::Gltf texturedTriangle() {
  fixture::Gltf g;
  int pos = fixture::positionsAlongX(g, 3);
  int idx = g.indices16({0, 1, 2});
  std::vector<unsigned char> red = png(2, 2, {200, 0, 0, 255});
  std::vector<unsigned char> green = png(3, 1, {0, 200, 0, 255});
  int redView = g.view(red.data(), red.size());
  int greenView = g.view(green.data(), green.size());
  g.add("images", {{"bufferView", redView}, {"mimeType", "image/png"}, {"name", "red"}});
  g.add("images", {{"bufferView", greenView}, {"mimeType", "image/png"}, {"name", "green"}});
  g.add("textures", {{"source", 0}});
  g.add("textures", {{"source", 1}});
  json baseColor = {{"baseColorTexture", {{"index", 0}}}};
  g.add("materials", {{"pbrMetallicRoughness", baseColor}, {"normalTexture", {{"index", 1}}}});
  g.add("meshes", {{"name", "Tri"},
                   {"primitives", {{{"attributes", {{"POSITION", pos}}}, {"indices", idx}, {"material", 0}}}}});
  g.node({{"name", "Tri"}, {"mesh", 0}});
  return g;
}

int warningLines(const std::string& log) {
  return fixture::countOf("\n" + log, "\nWARNING: ") + fixture::countOf("\n" + log, "\nWARN: ");
}

struct ImageCase {
  const char* name;
  bool binary;
  std::function<void(fixture::Gltf&)> spoil;  // breaks image 1, or leaves the file whole
  const char* line;                           // the one warning expected, or "" for none
};

const std::string& fixtureFolder() {
  static const std::string folder = [] {
    std::string path = fixture::tempPath("a_folder");
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

const ImageCase imageCases[] = {
    {"WholeText", false, [](fixture::Gltf&) {}, ""},
    {"WholeBinary", true, [](fixture::Gltf&) {}, ""},
    {"ViewPastItsBufferText", false,
     [](fixture::Gltf& g) { g.doc["bufferViews"][3]["byteLength"] = g.bin.size(); },
     "WARNING: image 1 \"green\" has a buffer view ("},
    {"ViewPastItsBufferBinary", true,
     [](fixture::Gltf& g) { g.doc["bufferViews"][3]["byteLength"] = g.bin.size(); },
     "that reaches past the end of its buffer"},
    {"ViewAtHugeOffsetText", false,
     [](fixture::Gltf& g) { g.doc["bufferViews"][3]["byteOffset"] = std::size_t(1) << 30; },
     "WARNING: image 1 \"green\" has a buffer view (1073741824 + "},
    {"ViewAtHugeOffsetBinary", true,
     [](fixture::Gltf& g) { g.doc["bufferViews"][3]["byteOffset"] = std::size_t(1) << 30; },
     "WARNING: image 1 \"green\" has a buffer view (1073741824 + "},
    {"ViewNotAnImage", true,
     [](fixture::Gltf& g) { g.doc["bufferViews"][3] = g.doc["bufferViews"][0]; },
     "WARNING: image 1 \"green\" could not be decoded"},
    {"UriNamingAFolder", false,
     [](fixture::Gltf& g) {
       fixtureFolder();  // next to the scene file: the uri is relative
       g.doc["images"][1] = {{"uri", "a_folder"}, {"name", "green"}};
     },
     " is a folder; a 1 x 1 placeholder stands in"},
    {"UriNamingADevice", false,
     [](fixture::Gltf& g) { g.doc["images"][1] = {{"uri", "/dev/zero"}, {"name", "green"}}; },
     "WARNING: image 1 \"green\": /dev/zero is a device or special file, not a file; a 1 x 1 placeholder stands in"},
};

class ImageBytes : public testing::TestWithParam<ImageCase> {};

// Image 1 is broken in one way each; image 0, the mesh and the node load all the same, and the
// fault gets exactly one line.
TEST_P(ImageBytes, DecodedOnlyWhenInRange) {
  const ImageCase& c = GetParam();
  fixture::Gltf g = texturedTriangle();
  c.spoil(g);
  // The content decides the form: both files are named .gltf.
  std::string path = fixture::writeFile(std::string("image_") + c.name + ".gltf",
                                        c.binary ? g.glb() : g.text());
  tinygltf::Model model;
  fixture::Capture capture;
  ASSERT_TRUE(readGltfFile(path, model)) << capture.text();
  std::vector<SceneNode> roots = importRootNodes(model);
  std::string log = capture.text();

  ASSERT_EQ(model.images.size(), 2u);
  const tinygltf::Image& red = model.images[0];
  ASSERT_EQ(red.width, 2);
  ASSERT_EQ(red.height, 2);
  ASSERT_EQ(red.image.size(), 16u);
  EXPECT_EQ(red.image[0], 200);
  EXPECT_EQ(red.image[1], 0);
  ASSERT_EQ(roots.size(), 1u);
  ASSERT_TRUE(roots[0].mesh);
  EXPECT_EQ(roots[0].mesh->indexList.size(), 3u);

  const tinygltf::Image& green = model.images[1];
  if (std::string(c.line).empty()) {
    EXPECT_EQ(warningLines(log), 0) << log;
    ASSERT_EQ(green.width, 3);
    ASSERT_EQ(green.image.size(), 12u);
    EXPECT_EQ(green.image[1], 200);
  } else {
    EXPECT_EQ(warningLines(log), 1) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_TRUE(green.image.empty());
    // The placeholder goes in without a second line.
    fixture::Capture quiet;
    TextureImage placeholder = textureImageOf(model, 1, "normalMap");
    EXPECT_EQ(placeholder.width, 1);
    EXPECT_EQ(quiet.text(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageBytes, testing::ValuesIn(imageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Paths that are not files: one line that says what they are, an empty model, no exception.
TEST(SceneFile, PathsThatAreNotFilesSaySo) {
  fixture::Gltf withFolderBuffer = texturedTriangle();
  json doc = json::parse(withFolderBuffer.text());
  doc["buffers"].push_back({{"byteLength", 4}, {"uri", "a_folder"}});
  struct Case {
    std::string path;
    std::string line;
  } cases[] = {
      {fixtureFolder(), "ERROR: " + fixtureFolder() + " is a folder"},
      {"/dev/null", "ERROR: /dev/null is a device or special file, not a file"},
      {fixture::tempPath("no_such.glb"), "ERROR: " + fixture::tempPath("no_such.glb") + " does not exist"},
      {fixture::writeFile("folder_buffer.gltf", doc.dump()), "ERR: " + fixtureFolder() + " is a folder"},
  };
  for (const Case& c : cases) {
    tinygltf::Model model;
    fixture::Capture capture;
    EXPECT_FALSE(readGltfFile(c.path, model));
    std::string log = capture.text();
    EXPECT_EQ(log, c.line + "\nFailed to load glTF: " + c.path + "\n");
    EXPECT_TRUE(model.nodes.empty() && model.buffers.empty()) << c.path;
  }
}

std::string dataUri(const char* mime, const std::vector<unsigned char>& bytes) {
  return std::string("data:") + mime + ";base64," + fixture::base64(bytes);
}

// A w x h picture whose every texel differs from its neighbours, so that a mix-up shows.
std::vector<unsigned char> pattern(int w, int h, int seed) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + seed * 31);
  return pixels;
}

std::vector<unsigned char> pngOf(const std::vector<unsigned char>& rgba, int w, int h) {
  std::vector<unsigned char> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        bytes->insert(bytes->end(), static_cast<unsigned char*>(data),
                      static_cast<unsigned char*>(data) + size);
      },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

std::vector<std::string> warningsIn(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("WARNING: ", 0) == 0) lines.push_back(line);
  return lines;
}

// A file may require extensions: those the reader takes in pass quietly, each other one gets one
// line, and the file loads all the same.
TEST(SceneFile, RequiredExtensionsNotReadAreNamed) {
  json doc = json::parse(texturedTriangle().text());
  doc["extensionsUsed"] = {"KHR_mesh_quantization", "EXT_lights_image_based", "KHR_texture_transform"};
  doc["extensionsRequired"] = {"KHR_mesh_quantization", "EXT_lights_image_based"};
  std::string text = doc.dump();
  tinygltf::Model model;
  fixture::Capture capture;
  EXPECT_TRUE(readGltfBytes(std::vector<unsigned char>(text.begin(), text.end()), "required.gltf", "",
                            false, model));
  std::vector<std::string> lines = warningsIn(capture.text());
  ASSERT_EQ(lines.size(), 1u) << capture.text();
  EXPECT_EQ(lines[0],
            "WARNING: the file requires the extension EXT_lights_image_based, which is not read; what it "
            "adds is left out");
  EXPECT_EQ(model.meshes.size(), 1u);
}

// Nine images decoded one after another and side by side give the same pixels and the same
// lines in the same order: good ones of several sizes, bytes that are no image, a broken WebP
// with its PNG fallback and one without, a file the reader may not open, and a fallback that
// stands in only for the broken image.
TEST(SceneFile, ImagesDecodedSideBySideMatchThemDecodedInTurn) {
  fixture::Gltf g;
  int pos = fixture::positionsAlongX(g, 3);
  g.add("meshes", {{"name", "Tri"}, {"primitives", {{{"attributes", {{"POSITION", pos}}}, {"material", 0}}}}});
  g.node({{"name", "Tri"}, {"mesh", 0}});
  std::vector<unsigned char> broken;
  {
    std::uint8_t* encoded = nullptr;
    std::vector<unsigned char> leaf = pattern(8, 8, 5);
    std::size_t size = WebPEncodeLosslessRGBA(leaf.data(), 8, 8, 32, &encoded);
    broken.assign(encoded, encoded + size);
    WebPFree(encoded);
    for (std::size_t i = 20; i < broken.size(); ++i) broken[i] = static_cast<unsigned char>(i * 37);
  }
  const int sizes[][2] = {{4, 4}, {0, 0}, {3, 2}, {0, 0}, {5, 7}, {0, 0}, {64, 48}, {0, 0}, {1, 1}};
  for (int i = 0; i < 9; ++i) {
    std::string name = "picture " + std::to_string(i);
    if (i == 1) g.add("images", {{"uri", dataUri("image/png", pattern(4, 4, 1))}, {"name", name}});
    else if (i == 3 || i == 7) g.add("images", {{"uri", dataUri("image/webp", broken)}, {"name", name}});
    else if (i == 5) g.add("images", {{"uri", "elsewhere.png"}, {"name", name}});
    else
      g.add("images", {{"uri", dataUri("image/png", pngOf(pattern(sizes[i][0], sizes[i][1], i), sizes[i][0], sizes[i][1]))},
                       {"name", name}});
  }
  // Texture 2 shows the WebP image 3 and offers image 4 in its place; image 8 is only ever
  // a fallback (of texture 6, whose WebP image 7 does not decode either way).
  for (int t = 0; t < 8; ++t) {
    json texture = {{"source", t}};
    if (t == 2) texture = {{"source", 4}, {"extensions", {{"EXT_texture_webp", {{"source", 3}}}}}};
    if (t == 6) texture = {{"source", 8}, {"extensions", {{"EXT_texture_webp", {{"source", 7}}}}}};
    if (t == 3 || t == 4 || t == 7) texture = {{"source", t == 3 ? 5 : t == 4 ? 6 : 0}};
    g.add("textures", texture);
  }
  g.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
  g.doc["extensionsUsed"] = {"EXT_texture_webp"};
  std::string text = g.text();
  std::vector<unsigned char> bytes(text.begin(), text.end());

  tinygltf::Model serial, parallel;
  std::string serialLog, parallelLog;
  {
    fixture::Capture capture;
    ASSERT_TRUE(readGltfBytes(bytes, "test", "", false, serial, 1));
    serialLog = capture.text();
  }
  {
    fixture::Capture capture;
    ASSERT_TRUE(readGltfBytes(bytes, "test", "", false, parallel, 4));
    parallelLog = capture.text();
  }
  EXPECT_EQ(parallelLog, serialLog);
  std::vector<std::string> lines = warningsIn(serialLog);
  ASSERT_EQ(lines.size(), 4u) << serialLog;
  EXPECT_NE(lines[0].find("image 1 \"picture 1\" could not be decoded"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("image 3 \"picture 3\" could not be decoded"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("its fallback image 4 \"picture 4\" stands in"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("image 5 \"picture 5\" is not read"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("image 7 \"picture 7\" could not be decoded"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("its fallback image 8 \"picture 8\" stands in"), std::string::npos) << lines[3];

  ASSERT_EQ(parallel.images.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    EXPECT_EQ(parallel.images[i].width, serial.images[i].width);
    EXPECT_EQ(parallel.images[i].height, serial.images[i].height);
    EXPECT_EQ(parallel.images[i].component, serial.images[i].component);
    EXPECT_TRUE(parallel.images[i].image == serial.images[i].image);
    bool good = sizes[i][0] > 0;
    EXPECT_EQ(parallel.images[i].width, good ? sizes[i][0] : 0);
    if (good) {
      std::vector<unsigned char> expected = pattern(sizes[i][0], sizes[i][1], static_cast<int>(i));
      EXPECT_TRUE(parallel.images[i].image == expected);
    }
  }
  for (std::size_t t = 0; t < parallel.textures.size(); ++t)
    EXPECT_EQ(parallel.textures[t].source, serial.textures[t].source) << "texture " << t;
  EXPECT_EQ(parallel.textures[2].source, 4);
  EXPECT_EQ(parallel.textures[6].source, 8);
}

}  // namespace
