#pragma once
// Bounds-checked reading of glTF accessor data from a parsed model. Nothing here touches GL, so
// the importers built on it run in the CPU tests and under the sanitizers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

// Prints "WARNING: " + text as one flushed line.
void printWarning(const std::string& text);
// Prints "ERROR: " + text as one flushed line.
void printError(const std::string& text);

// A sparse accessor without a buffer view is backed by nothing but its few substitutions, so its
// count is all the file says about its size: it may claim at most this many elements (4 Mi, at
// most 256 MiB once resolved). Accessors with a view are bounded by their view's bytes.
constexpr std::size_t kMaxUnbackedElements = std::size_t{1} << 22;

// Where the elements of one accessor lie, after every range check: element k starts at
// data + k * stride and all of its bytes lie inside the accessor's buffer view and buffer.
struct AccessorView {
  const unsigned char* data = nullptr;
  std::size_t count = 0;
  std::size_t stride = 0;  // the buffer view's byteStride, or the element size when that is 0
  int componentType = 0;   // 5120 .. 5126
  int components = 0;      // 1 for SCALAR up to 16 for MAT4
  bool normalized = false;
  // A sparse accessor's elements, substituted into a copy of its base data (zeros without a
  // buffer view); `data` points into it.
  std::shared_ptr<const std::vector<unsigned char>> owned;
};

// Bytes of one component of a glTF component type; 0 for an unknown one.
int componentSize(int componentType);

// The checked view of accessor `accessor`, or nothing (with a warning naming `what`) when the
// accessor, its buffer view or its buffer is missing, a read would leave them, or a sparse
// accessor without a view claims more than kMaxUnbackedElements. Sparse
// accessors are resolved: a sparse index past the accessor's count keeps the base value there
// (one warning for the accessor), and sparse data that lies outside its buffer is not applied.
// The warning ends with `instead`: what the caller does without the data.
std::optional<AccessorView> viewAccessor(const tinygltf::Model& model, int accessor,
                                         const std::string& what,
                                         const std::string& instead = "skipped");

// Component `component` of element `element` as a float. Normalised integers map to 0..1
// (unsigned) or -1..1 (signed) as glTF defines; other integers convert to their value.
float readComponent(const AccessorView& view, std::size_t element, int component);

// The first `width` components of every element, element after element; components the
// accessor does not have stay 0.
std::vector<float> readFloats(const AccessorView& view, int width);

// Unsigned 8-, 16- or 32-bit index data widened to 32 bits; nothing for other component types.
std::optional<std::vector<std::uint32_t>> readIndices(const AccessorView& view);

// Convenience for key-frame style data: `width` floats per element of accessor `accessor`, or an
// empty list (with a warning) when it cannot be read.
std::vector<float> readAccessorFloats(const tinygltf::Model& model, int accessor, int width,
                                      const std::string& what);
