/*
 * Keeps the GPU's copy of joint matrices, skinning attributes and morphed vertices in step with
 * the scene. uploadSkins comes first, creating a buffer and a texture for each skin that fits and
 * marking the others unusable. uploadSkinAttributes relies on that mark and on the texture's name,
 * and needs the mesh's vertex array to exist. From then on uploadDeformations refreshes what the
 * animation has changed, and bindJointMatrices gives a program access to the matrices before a
 * draw.
 */
#include "render/deform_gpu.h"

#include <GL/glew.h>

#include <cstddef>

#include "scene/deform.h"
#include "scene/gltf_read.h"
#include "scene/scene.h"

namespace {

constexpr GLuint kJoints0 = 12;
constexpr GLuint kJoints1 = 13;
constexpr GLuint kWeights0 = 14;
constexpr GLuint kWeights1 = 15;

// Overwrites the storage that uploadSkins allocated, so the number of joints must not grow after
// that.
void uploadJointMatrices(const Skin& skin) {
  glBindBuffer(GL_TEXTURE_BUFFER, skin.bufferId);
  glBufferSubData(GL_TEXTURE_BUFFER, 0,
                  static_cast<GLsizeiptr>(skin.jointMatrices.size() * sizeof(glm::mat4)),
                  skin.jointMatrices.data());
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

void uploadMorphed(SceneNode& node) {
  if (node.mesh && node.mesh->deform && node.mesh->deform->verticesChanged) {
    Mesh& mesh = *node.mesh;
    if (!mesh.gpu) return;
    glBindBuffer(GL_ARRAY_BUFFER, mesh.gpu->vertices);
    glBufferSubData(GL_ARRAY_BUFFER, 0,
                    static_cast<GLsizeiptr>(mesh.vertexList.size() * sizeof(MeshVertex)),
                    mesh.vertexList.data());
    // The second vertex stream is sent again only when the morph targets move tangents; otherwise
    // its contents are still valid.
    if (mesh.gpu->extras != 0 && !mesh.deform->morph.tangentDeltas.empty()) {
      glBindBuffer(GL_ARRAY_BUFFER, mesh.gpu->extras);
      glBufferSubData(GL_ARRAY_BUFFER, 0,
                      static_cast<GLsizeiptr>(mesh.extraList.size() * sizeof(MeshVertexExtra)),
                      mesh.extraList.data());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Cleared after the upload, so a mesh whose weights stand still costs nothing in later frames.
    mesh.deform->verticesChanged = false;
  }
  for (SceneNode& child : node.children) uploadMorphed(child);
}

}  // namespace

void uploadSkins(std::vector<Skin>& skins) {
  GLint maxTexels = 0;
  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxTexels);
  for (Skin& skin : skins) {
    if (!skin.usable) continue;
    // A matrix takes four texels, so a limit of 65536 texels allows 16384 joints.
    if (skin.jointMatrices.size() * 4 > static_cast<std::size_t>(maxTexels)) {
      printWarning("skin \"" + skin.name + "\" has " + std::to_string(skin.jointMatrices.size()) +
                   " joints, more than the device holds (" + std::to_string(maxTexels / 4) +
                   "); its meshes are drawn without it");
      skin.usable = false;
      continue;
    }
    skin.bufferId = GlBuffer::create();
    glBindBuffer(GL_TEXTURE_BUFFER, skin.bufferId);
    glBufferData(GL_TEXTURE_BUFFER,
                 static_cast<GLsizeiptr>(skin.jointMatrices.size() * sizeof(glm::mat4)),
                 skin.jointMatrices.data(), GL_DYNAMIC_DRAW);
    skin.textureId = GlTexture::create();
    glBindTexture(GL_TEXTURE_BUFFER, skin.textureId);
    // The texture refers to the buffer rather than copying it, so later writes to the buffer show
    // through without touching the texture again.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, skin.bufferId);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
  }
}

void uploadSkinAttributes(SceneNode& node, const std::vector<Skin>& skins) {
  if (node.mesh && node.mesh->deform && node.mesh->deform->skin >= 0) {
    Mesh& mesh = *node.mesh;
    MeshDeform& d = *mesh.deform;
    const Skin& skin = skins[static_cast<std::size_t>(d.skin)];
    if (!skin.usable) {
      // The mesh is drawn as a rigid one from here on, and so takes its place from the node's own
      // world matrix.
      d.skin = -1;
      node.modelMatrix = node.worldMatrix;
    } else if (!d.skinBound && mesh.gpu) {
      // skinBound keeps this to one time per mesh, also when several nodes share it.
      glBindVertexArray(mesh.gpu->vertexArray);
      mesh.gpu->skinAttributes = GlBuffer::create();
      glBindBuffer(GL_ARRAY_BUFFER, mesh.gpu->skinAttributes);
      glBufferData(GL_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(d.skinVertices.size() * sizeof(SkinVertex)),
                   d.skinVertices.data(), GL_STATIC_DRAW);
      GLsizei stride = sizeof(SkinVertex);
      glEnableVertexAttribArray(kJoints0);
      glVertexAttribIPointer(kJoints0, 4, GL_UNSIGNED_SHORT, stride,
                             reinterpret_cast<void*>(offsetof(SkinVertex, joints0)));
      glEnableVertexAttribArray(kJoints1);
      glVertexAttribIPointer(kJoints1, 4, GL_UNSIGNED_SHORT, stride,
                             reinterpret_cast<void*>(offsetof(SkinVertex, joints1)));
      glEnableVertexAttribArray(kWeights0);
      glVertexAttribPointer(kWeights0, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(offsetof(SkinVertex, weights0)));
      glEnableVertexAttribArray(kWeights1);
      glVertexAttribPointer(kWeights1, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(offsetof(SkinVertex, weights1)));
      glBindVertexArray(0);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      // Kept with the mesh so that bindJointMatrices can do without the list of skins.
      d.jointTextureId = skin.textureId;
      d.skinBound = true;
    }
  }
  for (SceneNode& child : node.children) uploadSkinAttributes(child, skins);
}

void uploadDeformations(std::vector<SceneNode>& roots, const std::vector<Skin>& skins) {
  for (const Skin& skin : skins)
    if (skin.usable && skin.bufferId != 0) uploadJointMatrices(skin);
  for (SceneNode& root : roots) uploadMorphed(root);
}

void uploadDeformations(Scene& scene) { uploadDeformations(scene.nodes, scene.skins); }

void bindJointMatrices(unsigned int program, const Mesh& mesh) {
  if (deformFeatures(mesh.deform.get()) == 0) return;
  glActiveTexture(GL_TEXTURE0 + kJointMatrixUnit);
  glBindTexture(GL_TEXTURE_BUFFER, mesh.deform->jointTextureId);
  // Writes to the program in use, so `program` must be bound already.
  glUniform1i(glGetUniformLocation(program, "jointMatrices"), kJointMatrixUnit);
  // Back to unit 0, or a later texture bind that expects it would land on the matrices' unit.
  glActiveTexture(GL_TEXTURE0);
}
