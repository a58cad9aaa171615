#pragma once
// Owners of GL object names. Each holds one name of one kind and deletes it when it goes out of
// scope or is given another, so whatever holds GL objects (a mesh, a pass, a scene) frees them
// with itself. Move-only: one owner per name. Where copies must share a name (a mesh shown by
// several nodes), they share the owner through a shared pointer.
// The GL calls live in gl_object.cpp; this header does not pull in GL.

#include <utility>

enum class GlKind { Buffer, VertexArray, Texture, Framebuffer, Renderbuffer, Sampler };

// Creates a name of `kind` (needs a current context).
unsigned int createGlName(GlKind kind);
// Deletes `name` (0 is ignored).
void deleteGlName(GlKind kind, unsigned int name);

template <GlKind kind>
struct GlObject {
  unsigned int name = 0;

  GlObject() = default;
  // Takes over a name made elsewhere.
  explicit GlObject(unsigned int adopted) : name(adopted) {}
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;
  GlObject(GlObject&& other) noexcept : name(std::exchange(other.name, 0u)) {}
  GlObject& operator=(GlObject&& other) noexcept {
    if (this != &other) reset(std::exchange(other.name, 0u));
    return *this;
  }
  ~GlObject() { reset(); }

  // A fresh name of this kind (needs a current context).
  static GlObject create() { return GlObject(createGlName(kind)); }
  // Deletes the name held and holds `adopted` instead.
  void reset(unsigned int adopted = 0) {
    if (name != 0 && name != adopted) deleteGlName(kind, name);
    name = adopted;
  }
  // Gives the name up without deleting it.
  unsigned int release() { return std::exchange(name, 0u); }
  // The name itself, for GL calls.
  operator unsigned int() const { return name; }
};

using GlBuffer = GlObject<GlKind::Buffer>;
using GlVertexArray = GlObject<GlKind::VertexArray>;
using GlTexture = GlObject<GlKind::Texture>;
using GlFramebuffer = GlObject<GlKind::Framebuffer>;
using GlRenderbuffer = GlObject<GlKind::Renderbuffer>;
using GlSampler = GlObject<GlKind::Sampler>;
