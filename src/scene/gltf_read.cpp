#include "scene/gltf_read.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include <tiny_gltf.h>

void printWarning(const std::string& text) { std::cout << "WARNING: " << text << std::endl; }

namespace {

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
  if (count == 0) return offset <= length;
  if (offset > length || elementSize > length - offset) return false;
  std::size_t room = length - offset - elementSize;  // bytes left for the steps between elements
  return stride == 0 ? true : (count - 1) <= room / stride;
}

}  // namespace

std::optional<AccessorView> viewAccessor(const tinygltf::Model& model, int accessor,
                                         const std::string& what) {
  auto fail = [&](const std::string& why) {
    printWarning(what + ": accessor " + std::to_string(accessor) + " " + why + "; skipped");
    return std::nullopt;
  };
  if (accessor < 0 || static_cast<std::size_t>(accessor) >= model.accessors.size())
    return fail("does not exist");
  const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(accessor)];
  if (a.sparse.isSparse) return fail("is sparse, which is not supported");
  if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= model.bufferViews.size())
    return fail("has no valid buffer view");
  const tinygltf::BufferView& bv = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
  if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= model.buffers.size())
    return fail("lies in a buffer that does not exist");
  const std::vector<unsigned char>& bytes = model.buffers[static_cast<std::size_t>(bv.buffer)].data;

  int size = componentSize(a.componentType);
  int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
  if (size == 0 || components <= 0) return fail("has an unknown component type or type");
  std::size_t elementSize = static_cast<std::size_t>(size) * static_cast<std::size_t>(components);
  std::size_t stride = bv.byteStride != 0 ? bv.byteStride : elementSize;
  if (stride < elementSize) return fail("has a byte stride smaller than its elements");

  if (!fits(bv.byteOffset, 1, 0, bv.byteLength, bytes.size()))
    return fail("has a buffer view that reaches past the end of its buffer");
  if (!fits(a.byteOffset, a.count, stride, elementSize, bv.byteLength))
    return fail("reaches past the end of its buffer view");

  AccessorView view;
  view.data = bytes.data() + bv.byteOffset + a.byteOffset;
  view.count = a.count;
  view.stride = stride;
  view.componentType = a.componentType;
  view.components = components;
  view.normalized = a.normalized;
  return view;
}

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
      return static_cast<float>(load<std::uint32_t>(p));
    case TINYGLTF_COMPONENT_TYPE_INT:
      return static_cast<float>(load<std::int32_t>(p));
    default:
      return 0.0f;
  }
}

std::vector<float> readFloats(const AccessorView& view, int width) {
  std::vector<float> out(view.count * static_cast<std::size_t>(width), 0.0f);
  int n = std::min(width, view.components);
  for (std::size_t k = 0; k < view.count; ++k)
    for (int c = 0; c < n; ++c)
      out[k * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)] =
          readComponent(view, k, c);
  return out;
}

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
  if (!view) return {};
  return readFloats(*view, width);
}
