/*
 * Turns the accessors of a parsed glTF model into range-checked views and copies their elements
 * out as floats or 32-bit indices. viewAccessor does the checking: it works out the element size,
 * has viewBytes prove that the data lies inside its buffer view and buffer, and lets applySparse
 * replace the base data with a patched copy. The read functions then index straight into the view
 * without checking again, so they depend on a view that viewAccessor built. A plain view points
 * into the model's own buffers, so the model must outlive it unchanged, while a resolved sparse
 * view carries its own bytes.
 */
#include "scene/gltf_read.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>

#include <tiny_gltf.h>

void printWarning(const std::string& text) { std::cout << "WARNING: " << text << std::endl; }

void printError(const std::string& text) { std::cout << "ERROR: " << text << std::endl; }

// The 0 for an unknown type is what viewAccessor tests to refuse the accessor, so a new type needs
// a case here as well as in readComponent.
int componentSize(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

namespace {

// Copies instead of casting the pointer, because file offsets and strides need not be aligned for
// T. The bytes are taken in the host's order.
template <typename T>
T load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

// True when `count` elements of `elementSize` bytes, `stride` apart, starting at `offset` fit into
// `length` bytes. Written so that no sum can overflow.
bool fits(std::size_t offset, std::size_t count, std::size_t stride, std::size_t elementSize,
          std::size_t length) {
  // An empty range needs no room, but its offset must still lie within the data or exactly at its
  // end.
  if (count == 0) return offset <= length;
  if (offset > length || elementSize > length - offset) return false;
  // The last element needs only its own size, not a whole stride. With offset 4, 3 elements of 8
  // bytes, stride 12 and length 36, room is 24 and 24 / 12 allows the 2 steps needed; with length
  // 35, room is 23, which allows only 1 step, and the range is refused.
  std::size_t room = length - offset - elementSize;  // bytes left for the steps between elements
  return stride == 0 ? true : (count - 1) <= room / stride;
}

}  // namespace

namespace {

// The bytes `count` elements of `elementSize` occupy from `offset` on in buffer view `index`, or
// null (with `why` set) when they do not fit.
const unsigned char* viewBytes(const tinygltf::Model& model, int index, std::size_t offset,
                               std::size_t count, std::size_t stride, std::size_t elementSize,
                               std::string& why) {
  // An index of -1, which stands for no buffer view, ends here too.
  if (index < 0 || static_cast<std::size_t>(index) >= model.bufferViews.size()) {
    why = "has no valid buffer view";
    return nullptr;
  }
  const tinygltf::BufferView& bv = model.bufferViews[static_cast<std::size_t>(index)];
  if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= model.buffers.size()) {
    why = "lies in a buffer that does not exist";
    return nullptr;
  }
  const std::vector<unsigned char>& bytes = model.buffers[static_cast<std::size_t>(bv.buffer)].data;
  // The whole view is tested as one element of byteLength bytes. This has to hold before the
  // accessor's range is compared with byteLength alone, since only both checks together keep the
  // final pointer inside the buffer.
  if (!fits(bv.byteOffset, 1, 0, bv.byteLength, bytes.size())) {
    why = "has a buffer view that reaches past the end of its buffer";
    return nullptr;
  }
  if (!fits(offset, count, stride, elementSize, bv.byteLength)) {
    why = "reaches past the end of its buffer view";
    return nullptr;
  }
  return bytes.data() + bv.byteOffset + offset;
}

// Resolves a sparse accessor into `view` (already sized): a dense copy of the base values with
// the listed elements replaced. False (with `why`) when the sparse data cannot be read.
bool applySparse(const tinygltf::Model& model, const tinygltf::Accessor& a, std::size_t elementSize,
                 AccessorView& view, std::string& why, const std::string& label) {
  // Both callers bound the count already (by the view's bytes or kMaxUnbackedElements); the
  // product is checked all the same, since a wrapped size would be written far past its end.
  if (elementSize == 0 || view.count > SIZE_MAX / elementSize) {
    why = "has more elements than it can hold";
    return false;
  }
  // Zero-filled, so that without base data the elements that are not listed read as zeros. The
  // base copy packs the elements tightly, dropping any gaps the stride left.
  auto dense = std::make_shared<std::vector<unsigned char>>(view.count * elementSize, 0);
  if (view.data != nullptr)
    for (std::size_t k = 0; k < view.count; ++k)
      std::memcpy(dense->data() + k * elementSize, view.data + k * view.stride, elementSize);
  // A negative count is taken as no substitutions, though the index and value views must still be
  // valid.
  std::size_t n = a.sparse.count < 0 ? 0 : static_cast<std::size_t>(a.sparse.count);
  int indexSize = componentSize(a.sparse.indices.componentType);
  if (a.sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      a.sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
      a.sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
    why = "has sparse indices that are not unsigned integers";
    return false;
  }
  const unsigned char* indices =
      viewBytes(model, a.sparse.indices.bufferView, static_cast<std::size_t>(a.sparse.indices.byteOffset),
                n, static_cast<std::size_t>(indexSize), static_cast<std::size_t>(indexSize), why);
  if (indices == nullptr) {
    // The text viewBytes left in `why` becomes the inner part, as in "has sparse indices it cannot
    // read (the data reaches past the end of its buffer view)".
    why = "has sparse indices it cannot read (the data " + why + ")";
    return false;
  }
  const unsigned char* values =
      viewBytes(model, a.sparse.values.bufferView, static_cast<std::size_t>(a.sparse.values.byteOffset),
                n, elementSize, elementSize, why);
  if (values == nullptr) {
    why = "has sparse values it cannot read (the data " + why + ")";
    return false;
  }
  // Counted instead of reported one by one, so that a file full of bad indices prints a single
  // warning.
  std::size_t outside = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char* p = indices + k * static_cast<std::size_t>(indexSize);
    std::uint32_t target = indexSize == 1   ? load<std::uint8_t>(p)
                           : indexSize == 2 ? load<std::uint16_t>(p)
                                            : load<std::uint32_t>(p);
    // The index comes from the file and is used as a write position below, so this test is what
    // keeps the copy inside `dense`. When an index is listed twice, the later value wins.
    if (target >= view.count) {
      ++outside;
      continue;
    }
    std::memcpy(dense->data() + target * elementSize, values + k * elementSize, elementSize);
  }
  if (outside > 0)
    printWarning(label + " has " + std::to_string(outside) +
                 " sparse indices past its count; those keep the base value");
  // The pointer is taken before `dense` is moved from. The move and later copies of the view hand
  // on ownership of the same vector, so `data` stays valid as long as one of them lives. The
  // stride becomes the element size because the copy has no gaps.
  view.data = dense->data();
  view.stride = elementSize;
  view.owned = std::move(dense);
  return true;
}

}  // namespace

std::optional<AccessorView> viewAccessor(const tinygltf::Model& model, int accessor,
                                         const std::string& what, const std::string& instead) {
  // Prints the one warning for the accessor and yields the empty result, so each refusal below is
  // a single return.
  auto fail = [&](const std::string& why) {
    printWarning(what + ": accessor " + std::to_string(accessor) + " " + why + "; " + instead);
    return std::nullopt;
  };
  if (accessor < 0 || static_cast<std::size_t>(accessor) >= model.accessors.size())
    return fail("does not exist");
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(accessor)];
  int size = componentSize(a.componentType);
  // tinygltf answers a type it does not know with a negative number, so the sign is tested before
  // the value is cast to size_t and multiplied.
  int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
  if (size == 0 || components <= 0) return fail("has an unknown component type or type");
  std::size_t elementSize = static_cast<std::size_t>(size) * static_cast<std::size_t>(components);

  AccessorView view;
  view.count = a.count;
  view.stride = elementSize;
  view.componentType = a.componentType;
  view.components = components;
  view.normalized = a.normalized;
  std::string why;
  // Must come before applySparse, which allocates count elements: with no buffer view, nothing
  // else bounds that number.
  if (a.sparse.isSparse && a.bufferView == -1 && a.count > kMaxUnbackedElements)
    return fail("is sparse without a buffer view and claims " + std::to_string(a.count) +
                " elements, more than the " + std::to_string(kMaxUnbackedElements) +
                " such an accessor may hold");
  // A sparse accessor may leave out its buffer view: its base values are then zeros.
  if (a.bufferView != -1 || !a.sparse.isSparse) {
    std::size_t stride = elementSize;
    // The index is checked here only because byteStride is read ahead of viewBytes. A bad index
    // falls through with the packed stride, and viewBytes then gives the reason.
    if (a.bufferView >= 0 && static_cast<std::size_t>(a.bufferView) < model.bufferViews.size()) {
      std::size_t declared = model.bufferViews[static_cast<std::size_t>(a.bufferView)].byteStride;
      stride = declared != 0 ? declared : elementSize;
      if (stride < elementSize) return fail("has a byte stride smaller than its elements");
    }
    view.data = viewBytes(model, a.bufferView, a.byteOffset, a.count, stride, elementSize, why);
    if (view.data == nullptr) return fail(why);
    view.stride = stride;
  }
  // Unreadable sparse data fails the whole accessor, even when its base values passed their
  // checks.
  if (a.sparse.isSparse &&
      !applySparse(model, a, elementSize, view, why, what + ": accessor " + std::to_string(accessor)))
    return fail(why);
  return view;
}

// Makes no range check: `element` must be below view.count and `component` below view.components.
float readComponent(const AccessorView& view, std::size_t element, int component) {
  const unsigned char* p = view.data + element * view.stride +
                           static_cast<std::size_t>(component * componentSize(view.componentType));
  switch (view.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return load<float>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
      float v = static_cast<float>(load<std::uint8_t>(p));
      return view.normalized ? v / 255.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      float v = static_cast<float>(load<std::int8_t>(p));
      // The signed range has one more negative value than positive: -128 / 127 is about -1.008,
      // which is raised to -1. The 16-bit case below does the same for -32768.
      return view.normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      float v = static_cast<float>(load<std::uint16_t>(p));
      return view.normalized ? v / 65535.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      float v = static_cast<float>(load<std::int16_t>(p));
      return view.normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      // 32-bit integers ignore `normalized`, and above 2^24 the float may be rounded: 16777217
      // becomes 16777216.
      return static_cast<float>(load<std::uint32_t>(p));
    case TINYGLTF_COMPONENT_TYPE_INT:
      return static_cast<float>(load<std::int32_t>(p));
    default:
      return 0.0f;
  }
}

std::vector<float> readFloats(const AccessorView& view, int width) {
  std::vector<float> out(view.count * static_cast<std::size_t>(width), 0.0f);
  // Taking the smaller number drops the extra components of a wider accessor and keeps the reads
  // inside each element of a narrower one. With width 4 on a VEC3, component 1 of element 2 lands
  // at 2 * 4 + 1 = 9, and slot 11 stays 0.
  int n = std::min(width, view.components);
  for (std::size_t k = 0; k < view.count; ++k)
    for (int c = 0; c < n; ++c)
      out[k * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)] =
          readComponent(view, k, c);
  return out;
}

// Reads just the first component of each element. The type is tested inside the loop, so an empty
// view gives an empty list whatever its type.
std::optional<std::vector<std::uint32_t>> readIndices(const AccessorView& view) {
  std::vector<std::uint32_t> out(view.count);
  for (std::size_t k = 0; k < view.count; ++k) {
    const unsigned char* p = view.data + k * view.stride;
    switch (view.componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        out[k] = load<std::uint8_t>(p);
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        out[k] = load<std::uint16_t>(p);
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        out[k] = load<std::uint32_t>(p);
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::vector<float> readAccessorFloats(const tinygltf::Model& model, int accessor, int width,
                                      const std::string& what) {
  std::optional<AccessorView> view = viewAccessor(model, accessor, what);
  // An accessor with no elements also gives an empty list, so callers cannot tell it from a failed
  // read except by the warning.
  if (!view) return {};
  return readFloats(*view, width);
}
