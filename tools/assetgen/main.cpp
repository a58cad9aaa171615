// Writes the demo's assets: the terrace scene as glTF with its buffer and textures, the night
// sky and studio environments as Radiance .hdr, and the music as WAV (the caller encodes it to
// MP3). Everything is computed from fixed seeds, so the same build writes the same bytes every
// time.
//
// Usage: vorbel_assetgen <model directory> <wav path> <environment directory>

#include "environments.h"
#include "gltf_writer.h"
#include "music.h"
#include "scene.h"
#include "textures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool writeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::printf("cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: %s <model directory> <wav path> <environment directory>\n", argv[0]);
        return 2;
    }
    std::string modelDir = argv[1];
    std::string wavPath = argv[2];
    std::string environmentDir = argv[3];
    std::error_code ec;
    std::filesystem::create_directories(modelDir + "/textures", ec);
    if (!ec) std::filesystem::create_directories(environmentDir, ec);
    if (ec) {
        std::printf("cannot create %s/textures or %s\n", modelDir.c_str(), environmentDir.c_str());
        return 1;
    }

    std::vector<assetgen::TextureSetFiles> sets = assetgen::writeTextureSets(modelDir);
    if (sets.empty()) return 1;

    std::vector<std::string> problems;
    assetgen::GltfDocument doc = assetgen::buildScene(sets, problems);
    for (const std::string& p : problems) std::printf("problem: %s\n", p.c_str());
    if (!problems.empty()) return 1;

    std::vector<uint8_t> binary;
    std::string json = assetgen::writeGltf(doc, "sphere.bin", binary);
    if (!writeFile(modelDir + "/sphere.gltf", json.data(), json.size())) return 1;
    if (!writeFile(modelDir + "/sphere.bin", binary.data(), binary.size())) return 1;

    if (!assetgen::writeEnvironments(environmentDir)) return 1;
    if (!assetgen::writeMusicWav(wavPath)) return 1;
    std::printf("wrote %s and %s\n", (modelDir + "/sphere.gltf").c_str(), wavPath.c_str());
    return 0;
}
