/*
 * Puts meshes, instance matrices and images into GL objects and issues the indexed draws that use
 * them. A mesh uploads itself on construction; each material or geometry draw then sends its
 * transform once and walks the primitives, with drawRange making the GL call. Instanced draws
 * borrow the shared vertex array for four extra matrix columns and put it back afterwards, leaving
 * an identity matrix as the constant value for ordinary draws. Texture upload is separate: it
 * picks a storage format by channel count, bit depth and colour space, converting pixels first
 * where no sRGB format fits.
 */
#include <GL/glew.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "render/deform_gpu.h"
#include "render/material_gpu.h"
#include "scene/instancing.h"
#include "scene/mesh.h"

// Uploading here means that a GL context must already be current when a mesh is built with this
// constructor.
Mesh::Mesh(std::vector<MeshVertex> vertices, std::vector<unsigned int> indices,
           std::vector<unsigned int> refs)
    : vertexList(std::move(vertices)), indexList(std::move(indices)), textureRefs(std::move(refs)) {
  uploadToGpu();
}

// The inverse transpose keeps normals perpendicular to surfaces under uneven scale: a scale of (2,
// 1, 1) multiplies a normal's x by 0.5, not 2. The model matrix must be invertible, and the result
// isn't unit length.
glm::mat3 normalMatrixOf(const glm::mat4& model) {
  return glm::mat3(glm::transpose(glm::inverse(model)));
}

void Mesh::uploadToGpu() {
  // A fresh set of buffers is made on each call, so copies of this mesh that share the previous
  // set keep drawing from it.
  gpu = std::make_shared<MeshBuffers>();
  gpu->vertexArray = GlVertexArray::create();
  glBindVertexArray(gpu->vertexArray);

  gpu->vertices = GlBuffer::create();
  glBindBuffer(GL_ARRAY_BUFFER, gpu->vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexList.size() * sizeof(MeshVertex)),
               vertexList.data(), GL_STATIC_DRAW);

  gpu->indices = GlBuffer::create();
  // The element buffer binding is part of the vertex array's state, so this must happen while that
  // vertex array is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(indexList.size() * sizeof(unsigned int)), indexList.data(),
               GL_STATIC_DRAW);

  glEnableVertexAttribArray(0);
  // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at this moment, so the three
  // pointers of MeshVertex must be set before the extras buffer is bound.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, texCoord)));

  // The extras are a second, parallel stream read with the same indices, so entry k belongs to
  // vertex k. Without them arrays 3 to 5 stay off and the shader sees the constant attribute
  // values.
  if (!extraList.empty()) {
    gpu->extras = GlBuffer::create();
    glBindBuffer(GL_ARRAY_BUFFER, gpu->extras);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(extraList.size() * sizeof(MeshVertexExtra)),
                 extraList.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertexExtra),
                          reinterpret_cast<void*>(offsetof(MeshVertexExtra, color)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertexExtra),
                          reinterpret_cast<void*>(offsetof(MeshVertexExtra, texCoord1)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertexExtra),
                          reinterpret_cast<void*>(offsetof(MeshVertexExtra, tangent)));
    glBindBuffer(GL_ARRAY_BUFFER, gpu->vertices);
  }

  // The copies' matrices, four columns from binding 8, one matrix per instance; their arrays stay
  // off except during an instanced draw.
  for (unsigned int c = 0; c < 4; ++c) {
    // A mat4 takes four attribute locations, with columns at byte offsets 0, 16, 32 and 48. Format
    // and binding are set apart from the buffer, so each instanced draw can attach its own without
    // describing the layout again.
    glVertexAttribFormat(kInstanceLocation + c, 4, GL_FLOAT, GL_FALSE, c * sizeof(glm::vec4));
    glVertexAttribBinding(kInstanceLocation + c, kInstanceBinding);
  }
  glVertexBindingDivisor(kInstanceBinding, 1);

  // Unbind the vertex array first so that it keeps its index buffer.
  glBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Mesh::sendTransform(unsigned int program) const { sendTransform(program, modelMatrix); }

// glUniform calls act on the current program, so `program` must already be in use. A program that
// lacks one of these uniforms yields location -1, which GL ignores silently.
void Mesh::sendTransform(unsigned int program, const glm::mat4& model) const {
  glUniformMatrix4fv(glGetUniformLocation(program, "modelMatrix"), 1, GL_FALSE,
                     glm::value_ptr(model));
  glm::mat3 normal = normalMatrixOf(model);
  glUniformMatrix3fv(glGetUniformLocation(program, "normalMatrix"), 1, GL_FALSE,
                     glm::value_ptr(normal));
  bindJointMatrices(program, *this);
}

// The range counts indices, not triangles, and GL wants its start as a byte offset into the index
// buffer: firstIndex 6 becomes 24 with 4-byte indices.
void Mesh::drawRange(std::uint32_t firstIndex, std::uint32_t count, PrimitiveShape shape) const {
  if (!gpu) return;
  glBindVertexArray(gpu->vertexArray);
  glDrawElements(static_cast<GLenum>(shape), static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                 reinterpret_cast<void*>(static_cast<std::uintptr_t>(firstIndex) * sizeof(unsigned int)));
  glBindVertexArray(0);
}

void Mesh::drawInstances(std::uint32_t firstIndex, std::uint32_t count, PrimitiveShape shape,
                         const NodeInstances& instances, std::uint32_t firstInstance,
                         std::uint32_t instanceCount) const {
  if (!gpu || instances.buffer == 0 || instanceCount == 0) return;
  glBindVertexArray(gpu->vertexArray);
  // The stride is one whole matrix, 64 bytes. firstInstance shifts the fetch in this buffer, so 10
  // starts at byte 640, while gl_InstanceID in the shader still counts from 0.
  glBindVertexBuffer(kInstanceBinding, instances.buffer, 0, sizeof(glm::mat4));
  for (unsigned int c = 0; c < 4; ++c) glEnableVertexAttribArray(kInstanceLocation + c);
  glDrawElementsInstancedBaseInstance(
      static_cast<GLenum>(shape), static_cast<GLsizei>(count), GL_UNSIGNED_INT,
      reinterpret_cast<void*>(static_cast<std::uintptr_t>(firstIndex) * sizeof(unsigned int)),
      static_cast<GLsizei>(instanceCount), firstInstance);
  // The mesh is shared with nodes that show it once.
  for (unsigned int c = 0; c < 4; ++c) glDisableVertexAttribArray(kInstanceLocation + c);
  // Detaching the buffer keeps the shared vertex array from holding on to one node's matrices
  // after the draw.
  glBindVertexBuffer(kInstanceBinding, 0, 0, sizeof(glm::mat4));
  glBindVertexArray(0);
  // A draw may leave the constant value of an attribute whose array was on undefined.
  useNoInstances();
}

// With the arrays off, the shader reads these constants, so they spell out the identity matrix:
// column 0 is (1, 0, 0, 0), column 1 is (0, 1, 0, 0). GL starts every generic attribute at (0, 0,
// 0, 1), which is no usable matrix. The values belong to the context, not to a vertex array, so
// one call serves all meshes.
void useNoInstances() {
  for (unsigned int c = 0; c < 4; ++c) {
    glm::vec4 column(0.0f);
    column[static_cast<glm::length_t>(c)] = 1.0f;
    glVertexAttrib4f(kInstanceLocation + c, column.x, column.y, column.z, column.w);
  }
}

// The matrices are copied to GL here, so later changes to the list need another upload. The array
// buffer target serves just for the transfer; drawInstances attaches the buffer through its
// binding point.
void uploadInstances(NodeInstances& instances) {
  instances.buffer = GlBuffer::create();
  glBindBuffer(GL_ARRAY_BUFFER, instances.buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.matrices.size() * sizeof(glm::mat4)),
               instances.matrices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Mesh::drawWithMaterial(unsigned int program, const std::vector<SceneTexture>& textures) const {
  drawWithMaterial(program, textures, modelMatrix);
}

// The transform is sent once, as all primitives share it, while material and culling change per
// primitive. A mesh without primitives is drawn whole with a default Material.
void Mesh::drawWithMaterial(unsigned int program, const std::vector<SceneTexture>& textures,
                            const glm::mat4& model) const {
  sendTransform(program, model);
  if (primitives.empty()) {
    bindMaterial(program, Material{}, textures);
    drawRange(0, static_cast<std::uint32_t>(indexList.size()));
    return;
  }
  for (const MeshPrimitive& p : primitives) {
    bindMaterial(program, p.material, textures);
    // The returned value is handed back right after the same draw, so that each primitive's
    // culling change ends before the next one begins.
    bool culling = beginMaterialCulling(p.material);
    drawRange(p.firstIndex, p.indexCount, p.shape);
    endMaterialCulling(culling);
  }
}

void Mesh::drawGeometryOnly(unsigned int program) const { drawGeometryOnly(program, modelMatrix); }

// No material is bound here, so the program must manage with the transform and joint matrices
// alone.
void Mesh::drawGeometryOnly(unsigned int program, const glm::mat4& model) const {
  sendTransform(program, model);
  if (primitives.empty()) {
    drawRange(0, static_cast<std::uint32_t>(indexList.size()));
    return;
  }
  // Surfaces only: points and lines have nothing to shadow or occlude with.
  for (const MeshPrimitive& p : primitives)
    if (p.shape == PrimitiveShape::Triangles) drawRange(p.firstIndex, p.indexCount);
}

namespace {

// A colour image as the sampler should hold it: 8-bit grey widened to RGB (grey-alpha to RGBA),
// since sRGB formats have three or four channels; 16-bit channels decoded to linear light, alpha
// kept. The first three channels of each pixel are colour.
std::vector<unsigned char> colorTexels(const TextureImage& image, int& components) {
  std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  int in = image.components;
  if (image.bitsPerChannel == 16) {
    components = in;
    std::vector<unsigned char> out(count * static_cast<std::size_t>(in) * 2);
    const auto* src = reinterpret_cast<const std::uint16_t*>(image.pixels);
    auto* dst = reinterpret_cast<std::uint16_t*>(out.data());
    // Alpha is stored linearly even in sRGB images, so the last channel of two- and four-channel
    // pixels must skip the curve.
    bool alphaLast = in == 2 || in == 4;
    for (std::size_t k = 0; k < count * static_cast<std::size_t>(in); ++k) {
      bool alpha = alphaLast && static_cast<int>(k % static_cast<std::size_t>(in)) == in - 1;
      float c = static_cast<float>(src[k]) / 65535.0f;
      // The standard sRGB decoding: a straight line near black, a power curve above. A stored
      // 32768 is about 0.5 and becomes about 0.214 in linear light.
      float linear = alpha ? c : c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
      dst[k] = static_cast<std::uint16_t>(std::lround(linear * 65535.0f));
    }
    return out;
  }
  // One channel becomes three and two become four; three and four stay. The caller's count changes
  // with it and must be used to describe the returned pixels.
  components = in <= 2 ? in + 2 : in;
  std::vector<unsigned char> out(count * static_cast<std::size_t>(components));
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned char* p = image.pixels + k * static_cast<std::size_t>(in);
    unsigned char* q = out.data() + k * static_cast<std::size_t>(components);
    if (in <= 2) {
      q[0] = q[1] = q[2] = p[0];
      if (in == 2) q[3] = p[1];
    } else {
      for (int c = 0; c < in; ++c) q[c] = p[c];
    }
  }
  return out;
}

}  // namespace

// Returns a plain GL name that the caller must delete. The texture stays bound to the active unit,
// and the unpack alignment stays at 1.
unsigned int uploadTexture(const TextureImage& image, const TextureSampler& sampler, bool srgb) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Rows are tightly packed. A 5-pixel RGB row has 15 bytes, but GL's default alignment of 4 would
  // step 16 and skew the image.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  bool wide = image.bitsPerChannel == 16;
  GLenum type = wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  int components = image.components;
  const unsigned char* pixels = image.pixels;
  // Declared out here so that converted pixels outlive the branch and are still there when
  // glTexImage2D reads them.
  std::vector<unsigned char> colour;
  GLint internal = 0;
  if (srgb) {
    // 8-bit RGB and RGBA go up as they are: the sRGB format alone decodes them.
    if (wide || components <= 2) {
      colour = colorTexels(image, components);
      pixels = colour.data();
    }
    // GL has no 16-bit sRGB formats, so wide images use plain ones, their values having been made
    // linear already.
    internal = !wide ? (components == 3 ? GL_SRGB8 : GL_SRGB8_ALPHA8)
               : components == 1 ? GL_R16
               : components == 2 ? GL_RG16
               : components == 3 ? GL_RGB16
                                 : GL_RGBA16;
  } else {
    // Stored with the image's own channels, 8 bits each: a grey map takes a quarter of the memory
    // of RGBA. Grey reads as (g, g, g, 1) and grey-alpha as (g, g, g, a), as when expanded.
    internal = components == 1   ? GL_R8
               : components == 2 ? GL_RG8
               : components == 3 ? GL_RGB8
                                 : GL_RGBA8;
  }
  GLenum format = components == 1   ? GL_RED
                  : components == 2 ? GL_RG
                  : components == 3 ? GL_RGB
                                    : GL_RGBA;
  glTexImage2D(GL_TEXTURE_2D, 0, internal, image.width, image.height, 0, format, type, pixels);
  // This tests the count after conversion: an 8-bit grey sRGB image has three channels by now and
  // needs no swizzle, while a 16-bit one still has one.
  if (components <= 2) {
    GLint alpha = components == 2 ? GL_GREEN : GL_ONE;
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, alpha};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
  // The chain is built from level 0, so this has to follow the upload.
  if (sampler.usesMipmaps()) glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampler.minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampler.magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampler.wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampler.wrapT);
  return name;
}
