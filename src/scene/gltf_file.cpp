#include "scene/gltf_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include <stb_image.h>
#include <tiny_gltf.h>
#include <webp/decode.h>

#include "scene/compressed_geometry.h"
#include "scene/gltf_read.h"
#include "scene/gltf_rewrite.h"

namespace {

// Files past this are refused before anything is allocated for them.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(1) << 30;
// Decoded images past this many pixels (8192 x 8192, 256 MB as RGBA) are refused.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(8192) * 8192;

struct ReadContext {
  bool externalFiles = true;
  // Image i read from a uri or data URI keeps its encoded bytes here until it is decoded.
  std::vector<std::vector<unsigned char>> encoded;
};

bool fileExists(const std::string& path, void* user) {
  if (!static_cast<ReadContext*>(user)->externalFiles) return false;
  std::error_code ec;
  // A folder "exists" too, so that reading it reports what it is.
  return std::filesystem::exists(path, ec);
}

// The reader's own expansion runs the shell's word expansion on file names; names are used as
// they stand.
std::string expandPath(const std::string& path, void*) { return path; }

bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                   void* user) {
  std::string why = static_cast<ReadContext*>(user)->externalFiles
                        ? unreadableFileReason(path)
                        : path + " is not read: only data URIs are";
  if (why.empty()) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (in && !ec) {
      out->resize(static_cast<std::size_t>(size));
      if (size == 0 || in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size)))
        return true;
    }
    why = path + " cannot be read";
  }
  if (err != nullptr) *err += why;
  return false;
}

bool writeWholeFile(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
  return false;
}

// Keeps the encoded bytes of an image read from a uri; ignores the pointer the reader passes for
// a buffer-view image, which it has not checked against its buffer.
bool keepEncodedImage(tinygltf::Image* image, const int index, std::string*, std::string*, int,
                      int, const unsigned char* bytes, int size, void* user) {
  auto& encoded = static_cast<ReadContext*>(user)->encoded;
  if (image->bufferView != -1 || index < 0 || size <= 0) return true;
  if (encoded.size() <= static_cast<std::size_t>(index)) encoded.resize(static_cast<std::size_t>(index) + 1);
  encoded[static_cast<std::size_t>(index)].assign(bytes, bytes + size);
  return true;
}

// The reader's messages, one line each. Its lines about an image file it could not read are
// dropped (decodeImages names the image and says why); for a buffer file only the reason stays.
void printReaderMessages(const std::string& text, const char* prefix, bool forImages) {
  static const char* const kFileLines[] = {"File read error : ", "File not found : ",
                                           "File is empty : ", "Failed to load external 'uri'"};
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    bool aboutFile = false;
    for (const char* start : kFileLines) aboutFile = aboutFile || line.rfind(start, 0) == 0;
    if (aboutFile && forImages) continue;
    if (line.rfind(kFileLines[0], 0) == 0) line = line.substr(line.rfind(" : ") + 3);
    std::cout << prefix << line << std::endl;
  }
}

std::string imageLabel(const tinygltf::Image& image, std::size_t index) {
  const std::string& name = !image.name.empty() ? image.name : image.uri;
  return "image " + std::to_string(index) + (name.empty() ? "" : " \"" + name + "\"");
}

bool isWebp(const unsigned char* bytes, std::size_t size) {
  return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

// A WebP image as 8-bit RGB, or RGBA where the file has alpha.
std::string decodeWebp(tinygltf::Image& image, const unsigned char* bytes, std::size_t size) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes, size, &features) != VP8_STATUS_OK || features.width <= 0 ||
      features.height <= 0)
    return "could not be decoded (not a valid WebP image)";
  std::uint64_t w = static_cast<std::uint64_t>(features.width), h = static_cast<std::uint64_t>(features.height);
  if (w * h > kMaxImagePixels)
    return "has " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than 8192 x 8192";
  int n = features.has_alpha ? 4 : 3;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h) * static_cast<std::size_t>(n));
  int rowBytes = features.width * n;
  const std::uint8_t* done =
      n == 4 ? WebPDecodeRGBAInto(bytes, size, pixels.data(), pixels.size(), rowBytes)
             : WebPDecodeRGBInto(bytes, size, pixels.data(), pixels.size(), rowBytes);
  if (done == nullptr) return "could not be decoded (its WebP data is broken)";
  image.image = std::move(pixels);
  image.width = features.width;
  image.height = features.height;
  image.component = n;
  image.bits = 8;
  image.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  return {};
}

// Decodes `size` bytes into `image` with 8 or 16 bits per channel, or says why not.
std::string decodeInto(tinygltf::Image& image, const unsigned char* bytes, std::size_t size) {
  if (size == 0) return "has no bytes";
  if (size > static_cast<std::size_t>(INT_MAX)) return "is larger than 2 GB";
  if (isWebp(bytes, size)) return decodeWebp(image, bytes, size);
  int len = static_cast<int>(size);
  int w = 0, h = 0, n = 0;
  if (stbi_info_from_memory(bytes, len, &w, &h, &n) == 0 || w <= 0 || h <= 0)
    return std::string("could not be decoded (") + stbi_failure_reason() + ")";
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxImagePixels)
    return "has " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, more than 8192 x 8192";
  bool wide = stbi_is_16_bit_from_memory(bytes, len) != 0;
  // The file's own channels: a grey occlusion map stays one channel, here and on the GPU.
  void* pixels = wide ? static_cast<void*>(stbi_load_16_from_memory(bytes, len, &w, &h, &n, 0))
                      : static_cast<void*>(stbi_load_from_memory(bytes, len, &w, &h, &n, 0));
  if (pixels == nullptr) return std::string("could not be decoded (") + stbi_failure_reason() + ")";
  if (n < 1 || n > 4) {
    stbi_image_free(pixels);
    return "has " + std::to_string(n) + " channels";
  }
  std::size_t bytesOut = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                         static_cast<std::size_t>(n) * (wide ? 2 : 1);
  const auto* p = static_cast<const unsigned char*>(pixels);
  image.image.assign(p, p + bytesOut);
  stbi_image_free(pixels);
  image.width = w;
  image.height = h;
  image.component = n;
  image.bits = wide ? 16 : 8;
  image.pixel_type = wide ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  return {};
}

}  // namespace

std::string unreadableFileReason(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return path + " does not exist";
    return path + " cannot be read (" + std::strerror(errno) + ")";
  }
  if (S_ISDIR(info.st_mode)) return path + " is a folder";
  if (!S_ISREG(info.st_mode)) return path + " is a device or special file, not a file";
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes) return path + " is larger than 1 GB";
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return path + " cannot be read (" + std::strerror(errno) + ")";
  return {};
}

namespace {

// The image a texture names through extension `name` ("source" in its object), or -1.
int extensionSource(const tinygltf::Texture& texture, const char* name, std::size_t images) {
  auto it = texture.extensions.find(name);
  if (it == texture.extensions.end() || !it->second.IsObject() || !it->second.Has("source")) return -1;
  const tinygltf::Value& v = it->second.Get("source");
  if (!v.IsInt()) return -1;
  int source = v.Get<int>();
  return source >= 0 && static_cast<std::size_t>(source) < images ? source : -1;
}

// Which image each texture shows, set into texture.source: its EXT_texture_webp image where it
// names one, else its plain source. A KHR_texture_basisu texture keeps its plain source, the
// fallback that extension allows: no Basis transcoder is at hand. Per image, `fallback` is the
// image that stands in when it does not decode (-1: none), and `skip` marks images that textures
// only offer as alternatives not shown, which are then not decoded at all.
struct TextureSources {
  std::vector<int> fallback;
  std::vector<bool> skip;
};

TextureSources chooseTextureSources(tinygltf::Model& model) {
  std::size_t n = model.images.size();
  TextureSources sources{std::vector<int>(n, -1), std::vector<bool>(n, false)};
  std::vector<bool> referenced(n, false), shown(n, false);
  auto valid = [&](int i) { return i >= 0 && static_cast<std::size_t>(i) < n; };
  for (tinygltf::Texture& texture : model.textures) {
    int plain = texture.source;
    int webp = extensionSource(texture, "EXT_texture_webp", n);
    int basis = extensionSource(texture, "KHR_texture_basisu", n);
    for (int i : {plain, webp, basis})
      if (valid(i)) referenced[static_cast<std::size_t>(i)] = true;
    if (webp >= 0) {
      texture.source = webp;
      if (valid(plain) && plain != webp && sources.fallback[static_cast<std::size_t>(webp)] < 0)
        sources.fallback[static_cast<std::size_t>(webp)] = plain;
    }
    if (valid(texture.source)) shown[static_cast<std::size_t>(texture.source)] = true;
  }
  for (std::size_t i = 0; i < n; ++i) sources.skip[i] = referenced[i] && !shown[i];
  return sources;
}

// Runs work(0) .. work(count - 1) on `threads` threads (0: one per core), the calling one among
// them; returns when all are done.
void forEachIndex(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  std::size_t helpers = std::min<std::size_t>(threads, count);
  if (helpers <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < helpers; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
}

// Decodes every image from its bytes: those kept from its uri, or its buffer view's after a range
// check. One that cannot be decoded gets a WARNING naming it and width 0, which textureImageOf
// takes as "already reported" when it puts the placeholder in; where a texture offers another
// image for it (EXT_texture_webp's fallback) that one is decoded and shown instead.
void decodeImages(tinygltf::Model& model, const ReadContext& context, const std::string& baseDir,
                  unsigned threads) {
  const std::vector<std::vector<unsigned char>>& encoded = context.encoded;
  TextureSources sources = chooseTextureSources(model);
  std::size_t count = model.images.size();
  // Why image i cannot be decoded, or empty once its pixels are in place. It writes image i
  // alone and reads what no decode writes (the buffers, the kept bytes, the files): images are
  // decoded side by side.
  auto decodeOne = [&](std::size_t i) -> std::string {
    tinygltf::Image& image = model.images[i];
    image.image.clear();
    std::string why;
    if (image.bufferView >= 0) {
      // The same check as for accessors: the view lies inside its buffer, or nothing is read.
      std::size_t v = static_cast<std::size_t>(image.bufferView);
      const tinygltf::BufferView* view = v < model.bufferViews.size() ? &model.bufferViews[v] : nullptr;
      const tinygltf::Buffer* buffer =
          view != nullptr && view->buffer >= 0 && static_cast<std::size_t>(view->buffer) < model.buffers.size()
              ? &model.buffers[static_cast<std::size_t>(view->buffer)]
              : nullptr;
      if (buffer == nullptr) {
        why = "names a buffer view or buffer that does not exist";
      } else if (view->byteOffset > buffer->data.size() ||
                 view->byteLength > buffer->data.size() - view->byteOffset) {
        why = "has a buffer view (" + std::to_string(view->byteOffset) + " + " +
              std::to_string(view->byteLength) + " bytes) that reaches past the end of its buffer (" +
              std::to_string(buffer->data.size()) + " bytes)";
      } else {
        why = decodeInto(image, buffer->data.data() + view->byteOffset, view->byteLength);
      }
    } else if (i < encoded.size() && !encoded[i].empty()) {
      why = decodeInto(image, encoded[i].data(), encoded[i].size());
    } else if (image.uri.empty()) {
      why = "has no bytes";
    } else if (!context.externalFiles) {
      why = "is not read: only data URIs are";
    } else {
      std::string path = baseDir.empty() ? image.uri : (std::filesystem::path(baseDir) / image.uri).string();
      why = unreadableFileReason(path);
      if (why.empty()) why = path + " is empty";
      why = ": " + why;
    }
    if (!why.empty()) {
      image.image.clear();
      image.width = 0;
      image.height = 0;
    }
    return why;
  };
  // Every image but those only offered as alternatives is decoded first, on all cores; the rest
  // (fallbacks, and the lines in image order) follows one image after another as before.
  std::vector<std::size_t> upFront;
  for (std::size_t i = 0; i < count; ++i)
    if (!sources.skip[i]) upFront.push_back(i);
  std::vector<std::string> reasons(count);
  forEachIndex(upFront.size(), threads, [&](std::size_t k) {
    std::size_t i = upFront[k];
    // Nothing may leave a decoding thread: what would end the program becomes the image's line.
    try {
      reasons[i] = decodeOne(i);
    } catch (const std::bad_alloc&) {
      reasons[i] = "could not be decoded (out of memory)";
    } catch (const std::exception&) {
      reasons[i] = "could not be decoded";
    }
    if (!reasons[i].empty()) {
      model.images[i].image.clear();
      model.images[i].width = model.images[i].height = 0;
    }
  });
  std::vector<bool> done(count, false);
  for (std::size_t i : upFront) done[i] = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (done[i] && !model.images[i].image.empty()) continue;
    if (sources.skip[i]) {
      model.images[i].image.clear();
      model.images[i].width = 0;
      continue;
    }
    std::string why = reasons[i];
    if (why.empty()) continue;
    std::string text = imageLabel(model.images[i], i) + (why[0] == ':' ? "" : " ") + why;
    int fallback = sources.fallback[i];
    if (fallback >= 0) {
      std::size_t f = static_cast<std::size_t>(fallback);
      std::string fallbackWhy = done[f] ? (model.images[f].image.empty() ? "failed" : "") : decodeOne(f);
      done[f] = true;
      if (fallbackWhy.empty()) {
        for (tinygltf::Texture& texture : model.textures)
          if (texture.source == static_cast<int>(i)) texture.source = fallback;
        printWarning(text + "; its fallback " + imageLabel(model.images[f], f) + " stands in");
        continue;
      }
    }
    printWarning(text + "; a 1 x 1 placeholder stands in");
  }
}

}  // namespace

namespace {

// The extensions this reader takes in; a file may require any of them.
const char* const kReadExtensions[] = {
    "KHR_lights_punctual",        "KHR_materials_emissive_strength", "KHR_materials_unlit",
    "KHR_texture_transform",      "KHR_mesh_quantization",           "KHR_draco_mesh_compression",
    "EXT_meshopt_compression",    "EXT_texture_webp",                "KHR_texture_basisu",
    "KHR_materials_variants",     "EXT_mesh_gpu_instancing",         "KHR_materials_ior",
    "KHR_materials_specular",     "KHR_materials_pbrSpecularGlossiness", "KHR_materials_clearcoat",
    "KHR_materials_sheen",        "KHR_materials_transmission",      "KHR_materials_volume",
    "KHR_materials_iridescence",  "KHR_materials_anisotropy",        "KHR_materials_dispersion",
};

// A file that requires an extension this reader does not take in may not show as its author
// made it: say so once per extension, and draw what can be drawn.
void warnUnreadRequirements(const tinygltf::Model& model) {
  for (const std::string& name : model.extensionsRequired) {
    bool known = false;
    for (const char* read : kReadExtensions) known = known || name == read;
    if (!known)
      printWarning("the file requires the extension " + name +
                   ", which is not read; what it adds is left out");
  }
}

}  // namespace

bool readGltfBytes(const std::vector<unsigned char>& original, const std::string& label,
                   const std::string& baseDir, bool externalFiles, tinygltf::Model& model,
                   unsigned decodeThreads) {
  bool binary = original.size() >= 4 && std::memcmp(original.data(), "glTF", 4) == 0;
  std::optional<std::vector<unsigned char>> rewritten = readableGltfBytes(original, binary);
  const std::vector<unsigned char>& bytes = rewritten ? *rewritten : original;
  ReadContext context;
  context.externalFiles = externalFiles;
  tinygltf::TinyGLTF loader;
  tinygltf::FsCallbacks fs{fileExists, expandPath, readWholeFile, writeWholeFile, &context};
  loader.SetFsCallbacks(fs);
  loader.SetImageLoader(keepEncodedImage, &context);
  std::string warnings, errors;
  bool ok = false;
  try {
    if (binary) {
      if (bytes.size() > UINT_MAX) {
        errors = label + " is too large for a binary glTF file";
      } else {
        ok = loader.LoadBinaryFromMemory(&model, &errors, &warnings, bytes.data(),
                                         static_cast<unsigned int>(bytes.size()), baseDir);
      }
    } else {
      std::string text(bytes.begin(), bytes.end());
      ok = loader.LoadASCIIFromString(&model, &errors, &warnings, text.c_str(),
                                      static_cast<unsigned int>(text.size()), baseDir);
    }
  } catch (const std::exception& e) {
    // The reader throws on some malformed input (for instance std::out_of_range); say what it
    // was reading instead of naming the exception.
    errors += label + " is not a valid glTF file";
    ok = false;
    (void)e;
  }
  printReaderMessages(warnings, "WARN: ", true);
  printReaderMessages(errors, "ERR: ", false);
  if (ok) {
    warnUnreadRequirements(model);
    decodeMeshoptViews(model);
    decodeDracoPrimitives(model);
    decodeImages(model, context, baseDir, decodeThreads);
  } else {
    model = tinygltf::Model();
  }
  return ok;
}

bool readGltfFile(const std::string& path, tinygltf::Model& model) {
  model = tinygltf::Model();
  std::string why = unreadableFileReason(path);
  std::vector<unsigned char> bytes;
  if (why.empty()) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) why = path + " cannot be read";
  }
  bool ok = false;
  if (!why.empty()) {
    std::cout << "ERROR: " << why << std::endl;
  } else {
    std::string baseDir = std::filesystem::path(path).parent_path().string();
    ok = readGltfBytes(bytes, path, baseDir, true, model);
  }
  std::cout << (ok ? "Loaded glTF: " : "Failed to load glTF: ") << path << std::endl;
  return ok;
}
