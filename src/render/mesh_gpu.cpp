#include <GL/glew.h>

#include <cstddef>

#include <glm/gtc/type_ptr.hpp>

#include "scene/mesh.h"

Mesh::Mesh(std::vector<MeshVertex> vertices, std::vector<unsigned int> indices,
           std::vector<unsigned int> refs)
    : vertexList(std::move(vertices)), indexList(std::move(indices)), textureRefs(std::move(refs)) {
  uploadToGpu();
}

glm::mat3 normalMatrixOf(const glm::mat4& model) {
  return glm::mat3(glm::transpose(glm::inverse(model)));
}

void Mesh::uploadToGpu() {
  glGenVertexArrays(1, &vertexArrayId);
  glBindVertexArray(vertexArrayId);

  glGenBuffers(1, &vertexBufferId);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBufferId);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexList.size() * sizeof(MeshVertex)),
               vertexList.data(), GL_STATIC_DRAW);

  glGenBuffers(1, &indexBufferId);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferId);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(indexList.size() * sizeof(unsigned int)), indexList.data(),
               GL_STATIC_DRAW);

  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, texCoord)));

  // Unbind the vertex array first so that it keeps its index buffer.
  glBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

namespace {

void sendTransform(unsigned int program, const glm::mat4& model) {
  glUniformMatrix4fv(glGetUniformLocation(program, "modelMatrix"), 1, GL_FALSE,
                     glm::value_ptr(model));
  glm::mat3 normal = normalMatrixOf(model);
  glUniformMatrix3fv(glGetUniformLocation(program, "normalMatrix"), 1, GL_FALSE,
                     glm::value_ptr(normal));
}

void drawIndexed(const Mesh& mesh) {
  glBindVertexArray(mesh.vertexArrayId);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indexList.size()), GL_UNSIGNED_INT,
                 nullptr);
  glBindVertexArray(0);
}

}  // namespace

void Mesh::drawWithMaterial(unsigned int program, const std::vector<SceneTexture>& textures) const {
  glUniform4fv(glGetUniformLocation(program, "pbrTextures"), 1, glm::value_ptr(pbrTextureFlags));
  glUniform2f(glGetUniformLocation(program, "near_far_light"), 0.1f, 200.0f);
  sendTransform(program, modelMatrix);
  // A mesh of many primitives can list more textures than the context has units; those beyond
  // the last unit are skipped rather than bound to whatever unit happens to be active.
  static const GLint unitCount = [] {
    GLint n = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &n);
    return n;
  }();
  for (std::size_t k = 0; k < textureRefs.size() && 26 + static_cast<GLint>(k) < unitCount; ++k) {
    // A reference outside the texture list (malformed file) keeps its unit but binds nothing.
    if (textureRefs[k] >= textures.size()) continue;
    const SceneTexture& t = textures[textureRefs[k]];
    GLint unit = 26 + static_cast<GLint>(k);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    if (!t.samplerName.empty()) glUniform1i(glGetUniformLocation(program, t.samplerName.c_str()), unit);
    glBindTexture(GL_TEXTURE_2D, t.glName);
  }
  glActiveTexture(GL_TEXTURE0);
  drawIndexed(*this);
}

void Mesh::drawGeometryOnly(unsigned int program) const {
  sendTransform(program, modelMatrix);
  drawIndexed(*this);
}

unsigned int uploadTexture(const TextureImage& image) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLenum format = image.components == 1   ? GL_RED
                  : image.components == 2 ? GL_RG
                  : image.components == 3 ? GL_RGB
                                          : GL_RGBA;
  GLenum type = image.bitsPerChannel == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, format, type,
               image.pixels);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return name;
}
