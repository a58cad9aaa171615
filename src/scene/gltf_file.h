#pragma once
// Reading a scene's bytes: a text .gltf or a binary .glb (told apart by the "glTF" magic, not by
// the name), the files its uris name, and its images, decoded here after every range check rather
// than by the glTF reader, which hands unchecked buffer-view pointers to its decoder. Nothing here
// touches GL, so the fuzz targets drive exactly this code.

#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

// Why `path` cannot be read as a whole file ("x is a folder", "x is a device or special file",
// "x does not exist", ...), or empty when it can.
std::string unreadableFileReason(const std::string& path);

// Reads the glTF file at `path` with its progress lines. A path that is not a readable file gets
// one line saying why. On failure the model is left empty, so that the build makes an empty
// scene, and the result is false.
bool readGltfFile(const std::string& path, tinygltf::Model& model);

// Reads a scene held in memory; `label` names it in the messages. Relative uris are looked up in
// `baseDir`; with `externalFiles` false no file is opened and only data URIs and the .glb's own
// buffer are read. Images are decoded into model.images, side by side on `decodeThreads` threads
// (0: one per core); one that cannot be gets a WARNING naming it and is left without pixels (the
// upload puts a 1 x 1 placeholder in its place). The lines come in image order however many
// threads decode.
bool readGltfBytes(const std::vector<unsigned char>& bytes, const std::string& label,
                   const std::string& baseDir, bool externalFiles, tinygltf::Model& model,
                   unsigned decodeThreads = 0);
