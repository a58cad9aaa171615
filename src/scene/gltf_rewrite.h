#pragma once
// The JSON of a scene file rewritten where the glTF reader would refuse what the file's extensions
// rightly contain, before the reader sees it. Nothing here touches GL.

#include <optional>
#include <vector>

// The file (`binary`: a .glb) made readable, or nothing when nothing needs to change:
// - The reader fails a whole file on a buffer without a uri (in a .gltf, or past the .glb's own
//   chunk), which is how EXT_meshopt_compression marks a fallback buffer: such a buffer becomes
//   one byte, since only decoded views are read.
// - It refuses a primitive whose indices accessor has no buffer view, which is how Draco
//   primitives come: those indices move into the extension's object (kStashedDracoIndices) until
//   the primitive is decoded.
// - It knows no data URI of WebP or KTX2 images: they become plain binary data URIs, told apart
//   by their first bytes when decoded.
// A file whose JSON does not parse is left as it is, for the reader to report.
std::optional<std::vector<unsigned char>> readableGltfBytes(const std::vector<unsigned char>& bytes, bool binary);
