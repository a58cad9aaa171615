#pragma once
// What the fuzz targets do with one input, shared with the CPU test that replays the corpus. Each
// runs the real reading code without GL and returns the first broken promise it finds (empty when
// all hold); the fuzz targets stop on one, the replay test fails on one.

#include <cstddef>
#include <cstdint>
#include <string>

// The input as a scene file (text .gltf or binary .glb, by its first bytes; only data URIs and
// the .glb's own buffer are read): read, decode images, import nodes, meshes, textures and
// animations, and play the animations. Promises: a failed read leaves an empty model; no
// meshopt view or Draco primitive is left compressed; every index names a vertex of its mesh;
// every image has the bytes its size needs.
std::string readSceneInput(const std::uint8_t* data, std::size_t size);

// The input as a settings file: read, then bounded with the limits of a 4.3 device. Promise:
// every bounded value lies within its range.
std::string readSettingsInput(const std::uint8_t* data, std::size_t size);
