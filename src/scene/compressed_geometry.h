#pragma once
// Compressed geometry, decoded right after the file is parsed so that every importer reads plain
// accessors: EXT_meshopt_compression buffer views and KHR_draco_mesh_compression primitives.
// Nothing here touches GL. Every decoder reads only bytes that were range-checked against their
// buffer first, and writes only into storage sized for what the file declares.

#include <cstddef>

namespace tinygltf {
class Model;
}

// A compressed buffer view may expand to at most this many times its own bytes: both codecs
// spend at least a few bits per element, so a larger claim is a broken file, not a big mesh.
// It keeps a small file from asking for gigabytes.
constexpr std::size_t kMaxExpansion = 256;
// Decoded bytes of one buffer view or Draco primitive attribute at most (1 GiB).
constexpr std::size_t kMaxDecodedBytes = std::size_t{1} << 30;

// The key under which the file read keeps a Draco primitive's indices accessor in the extension's
// object while the accessor has no data (the glTF reader would refuse the primitive).
constexpr const char* kStashedDracoIndices = "stashedIndices";

// Replaces every EXT_meshopt_compression buffer view by its decoded bytes (a new buffer the view
// then points into), with its filter undone. A view that does not decode, or decodes to another
// size than the view says, gets one WARNING naming the view and the meshes that read it: where
// the view's own bytes are there (the extension's uncompressed fallback) they stand in, otherwise
// the primitives that read it are left out.
void decodeMeshoptViews(tinygltf::Model& model);

// Decodes every primitive with KHR_draco_mesh_compression into new accessors that the primitive
// then names, for its indices and for every attribute the extension lists. A stream that does
// not decode, or decodes to other counts than the primitive's accessors say, gets one WARNING
// naming the mesh: the primitive's uncompressed accessors stand in where they all have data,
// otherwise the primitive is left out.
void decodeDracoPrimitives(tinygltf::Model& model);
