/*
 * Turns a list of draws into GL state and draw calls. For each item the draw loop picks a program
 * variant, sends the transform, passes the material's factors and textures to that program, sets
 * culling and winding, and issues a plain or an instanced draw. The occluder path collects, culls
 * and sorts its own list before it enters the same loop with base colour and alpha cut only.
 * Program, winding and culling are changed per item and put back afterwards, so order within the
 * loop matters.
 */
#include "render/material_gpu.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "app/app.h"
#include "render/shader.h"
#include "scene/instancing.h"
#include "scene/mesh.h"
#include "scene/scene.h"

namespace {

// Roles 0 (base colour) and 4 (emissive) read colour: the texture's sRGB-decoding form; so does
// role 1 for specular-glossiness (RGB specular, its alpha is linear in either form).
void sendSlot(unsigned int program, const TextureSlot& slot, int role, const char* texCoordName,
              const char* transformName, const std::vector<SceneTexture>& textures,
              bool colour = false) {
  // A slot without a usable texture returns before any GL call, so its uniforms and its unit keep
  // what an earlier material left there.
  if (!slot.present() || static_cast<std::size_t>(slot.texture) >= textures.size()) return;
  glUniform1i(glGetUniformLocation(program, texCoordName), slot.texCoord);
  glUniformMatrix3fv(glGetUniformLocation(program, transformName), 1, GL_FALSE,
                     glm::value_ptr(slot.transform));
  // The role is the offset from kMaterialUnit: role 3, the normal map, lands on unit 29.
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(kMaterialUnit + role));
  const SceneTexture& t = textures[static_cast<std::size_t>(slot.texture)];
  colour = colour || role == 0 || role == 4;
  // colorName is 0 when the texture has no sRGB-decoding form; the plain one is bound then, even
  // for a colour role.
  glBindTexture(GL_TEXTURE_2D, colour && t.colorName != 0 ? t.colorName : t.glName);
}

// The factors of the KHR_materials_* layers and their textures on the shared units.
void bindLayers(unsigned int program, const Material& m, const std::vector<SceneTexture>& textures) {
  auto location = [program](const std::string& name) {
    return glGetUniformLocation(program, name.c_str());
  };
  // Specular-glossiness is the dielectric of ior 0 coloured by its specular.
  glUniform1f(location("materialIor"), m.specularGlossiness ? 0.0f : m.ior);
  glUniform1f(location("specularFactor"), m.specularGlossiness ? 1.0f : m.specularFactor);
  glUniform3fv(location("specularColorFactor"), 1, glm::value_ptr(m.specularColorFactor));
  glUniform1f(location("glossinessFactor"), m.glossinessFactor);
  glUniform1f(location("clearcoatFactor"), m.clearcoatFactor);
  glUniform1f(location("clearcoatRoughnessFactor"), m.clearcoatRoughnessFactor);
  glUniform1f(location("clearcoatNormalScale"), m.clearcoatNormal.scale);
  glUniform3fv(location("sheenColorFactor"), 1, glm::value_ptr(m.sheenColorFactor));
  glUniform1f(location("sheenRoughnessFactor"), m.sheenRoughnessFactor);
  glUniform1f(location("transmissionFactor"), m.transmissionFactor);
  glUniform1f(location("thicknessFactor"), m.thicknessFactor);
  // The shader receives the reciprocal, so an infinite distance becomes a plain 0; a distance of
  // 0.5 gives 2.
  glUniform1f(location("attenuationDistanceInverse"),
              std::isinf(m.attenuationDistance) ? 0.0f : 1.0f / m.attenuationDistance);
  glUniform3fv(location("attenuationColor"), 1, glm::value_ptr(m.attenuationColor));
  glUniform1f(location("iridescenceFactor"), m.iridescenceFactor);
  glUniform1f(location("iridescenceIor"), m.iridescenceIor);
  glUniform2f(location("iridescenceThicknessRange"), m.iridescenceThicknessMinimum,
              m.iridescenceThicknessMaximum);
  glUniform1f(location("anisotropyStrength"), m.anisotropyStrength);
  // The angle goes over as its cosine and sine, worked out once per material; an angle of 0 sends
  // (1, 0).
  glUniform2f(location("anisotropyRotation"), std::cos(m.anisotropyRotation),
              std::sin(m.anisotropyRotation));
  glUniform1f(location("dispersion"), m.dispersion);

  // Entry k is the unit of extensionTextures[k] counted from kLayerUnit. Several textures may have
  // the same unit, which is why the work below takes two passes.
  std::array<int, kExtensionTextureCount> units = extensionTextureUnits(m);
  bool colourUnit[kExtensionUnits] = {};
  bool bound[kExtensionUnits] = {};
  // This pass must finish before anything is bound: the first slot to reach a shared unit binds
  // it, yet a later slot may be the one that reads it as colour.
  for (int k = 0; k < kExtensionTextureCount; ++k) {
    int unit = units[static_cast<std::size_t>(k)];
    if (unit >= 0 && unit < kExtensionUnits && extensionTextures[k].read == TextureRead::Color)
      colourUnit[unit] = true;
  }
  for (int k = 0; k < kExtensionTextureCount; ++k) {
    int unit = units[static_cast<std::size_t>(k)];
    const TextureSlot& slot = m.*extensionTextures[k].slot;
    // The cast turns a negative texture index into a huge number, so this one comparison rejects
    // both absent and out-of-range textures.
    if (unit < 0 || unit >= kExtensionUnits || static_cast<std::size_t>(slot.texture) >= textures.size())
      continue;
    // The unit itself is fixed in the program (render/shader_source.h).
    std::string prefix = extensionTextures[k].uniform;
    // Sent before the check for an already bound unit, because slots that share an image can still
    // differ in coordinate set and transform.
    glUniform1i(location(prefix + "TexCoord"), slot.texCoord);
    glUniformMatrix3fv(location(prefix + "Transform"), 1, GL_FALSE, glm::value_ptr(slot.transform));
    if (bound[unit]) continue;
    bound[unit] = true;
    const SceneTexture& t = textures[static_cast<std::size_t>(slot.texture)];
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(kLayerUnit + unit));
    glBindTexture(GL_TEXTURE_2D, colourUnit[unit] && t.colorName != 0 ? t.colorName : t.glName);
  }
}

}  // namespace

void bindMaterialAlpha(unsigned int program, const Material& m,
                       const std::vector<SceneTexture>& textures) {
  glUniform4fv(glGetUniformLocation(program, "baseColorFactor"), 1,
               glm::value_ptr(m.baseColorFactor));
  glUniform1f(glGetUniformLocation(program, "alphaCutoff"), m.alphaCutoff);
  glUniform1i(glGetUniformLocation(program, "doubleSided"), m.doubleSided ? 1 : 0);
  sendSlot(program, m.baseColor, 0, "baseColorTexCoord", "baseColorTransform", textures);
  // With unit 0 active again, a later glBindTexture cannot replace the base colour on unit 26 by
  // accident.
  glActiveTexture(GL_TEXTURE0);
}

void bindMaterial(unsigned int program, const Material& m,
                  const std::vector<SceneTexture>& textures) {
  auto location = [program](const char* name) { return glGetUniformLocation(program, name); };
  glUniform4fv(location("baseColorFactor"), 1, glm::value_ptr(m.baseColorFactor));
  glUniform1f(location("metallicFactor"), m.metallicFactor);
  glUniform1f(location("roughnessFactor"), m.roughnessFactor);
  // Multiplied here so that the shader needs one uniform; the result may exceed 1, as a factor of
  // 0.5 with strength 4 gives 2.
  glm::vec3 emissive = m.emissiveFactor * m.emissiveStrength;
  glUniform3fv(location("emissiveFactor"), 1, glm::value_ptr(emissive));
  glUniform1f(location("alphaCutoff"), m.alphaCutoff);
  glUniform1f(location("normalScale"), m.normal.scale);
  glUniform1f(location("occlusionStrength"), m.occlusion.scale);
  sendSlot(program, m.baseColor, 0, "baseColorTexCoord", "baseColorTransform", textures);
  sendSlot(program, m.metallicRoughness, 1, "metallicRoughnessTexCoord",
           "metallicRoughnessTransform", textures, m.specularGlossiness);
  sendSlot(program, m.occlusion, 2, "occlusionTexCoord", "occlusionTransform", textures);
  sendSlot(program, m.normal, 3, "normalTexCoord", "normalTransform", textures);
  sendSlot(program, m.emissive, 4, "emissiveTexCoord", "emissiveTransform", textures);
  // A material of the core alone sends nothing more than it always did.
  if (layerFeatures(m) != 0) bindLayers(program, m, textures);
  glActiveTexture(GL_TEXTURE0);
}

// The result has to reach endMaterialCulling after the draw. It is true only if this call changed
// the state, so a pass that runs with culling off never has it switched on.
bool beginMaterialCulling(const Material& material) {
  if (!material.doubleSided || !glIsEnabled(GL_CULL_FACE)) return false;
  glDisable(GL_CULL_FACE);
  return true;
}

void endMaterialCulling(bool turnedOff) {
  if (turnedOff) glEnable(GL_CULL_FACE);
}

// Not owned here: whoever sets it keeps the object alive while draws are issued and sets it back
// to null.
DrawnArea* drawnArea = nullptr;

void drawMaterialItems(const std::vector<DrawItem>& items, const Shader& family,
                       const std::vector<SceneTexture>& textures,
                       const std::function<void(const Shader&)>& prepare, bool alphaOnly,
                       const ItemUniforms& perItem) {
  const Shader* current = nullptr;
  // Each variant gets the pass's uniforms once, however often the draw order returns to it.
  static std::vector<const Shader*> prepared;
  // The list is static to keep its capacity. Without the clear, a variant seen in an earlier call
  // would miss this pass's uniforms. A nested call from a callback would empty it midway.
  prepared.clear();
  static const Material defaultMaterial;
  // A node whose transform mirrors (negative determinant) turns its triangles' winding round:
  // its front faces are the other winding, so that culling, the facing test of double-sided
  // materials and the normals that test turns all hold (a mirrored lamp shade is dark outside,
  // not lit from within). Passes that draw back faces keep doing so.
  // Copies that mirror inside their node turn it round once more; they come last in the node's
  // instance list and are drawn apart.
  GLint front = GL_CCW;
  glGetIntegerv(GL_FRONT_FACE, &front);
  GLint winding = front;
  // Chooses the winding relative to the one found on entry and calls GL only when it differs from
  // the current one. With GL_CW on entry, a mirrored draw gets GL_CCW.
  auto faceFor = [&](bool mirrored) {
    GLint wanted = mirrored ? (front == GL_CCW ? GL_CW : GL_CCW) : front;
    if (wanted != winding) glFrontFace(static_cast<GLenum>(winding = wanted));
  };
  useNoInstances();
  for (const DrawItem& item : items) {
    // A scale of (-1, 1, 1) has determinant -1 and counts as mirrored; (-1, -1, 1) has +1, being a
    // half turn, and does not.
    bool mirrored = glm::determinant(glm::mat3(*item.model)) < 0.0f;
    const Shader& program = family.variant(item.features);
    // Variants are told apart by address, so neighbouring items with the same variant share one
    // bind.
    if (&program != current) {
      current = &program;
      program.bind();
      if (prepare && std::find(prepared.begin(), prepared.end(), &program) == prepared.end()) {
        prepared.push_back(&program);
        prepare(program);
      }
    }
    const Material& material = item.primitive != nullptr ? item.primitive->material : defaultMaterial;
    item.mesh->sendTransform(program.programId, *item.model);
    if (alphaOnly) bindMaterialAlpha(program.programId, material, textures);
    else bindMaterial(program.programId, material, textures);
    if (perItem) perItem(program, item);
    bool culling = beginMaterialCulling(material);
    // An item without a primitive draws the mesh's whole index list as triangles, with the default
    // material.
    std::uint32_t first = 0, count = static_cast<std::uint32_t>(item.mesh->indexList.size());
    PrimitiveShape shape = PrimitiveShape::Triangles;
    if (item.primitive != nullptr) {
      first = item.primitive->firstIndex;
      count = item.primitive->indexCount;
      shape = item.primitive->shape;
    }
    // Counts items, not GL calls: a node whose copies are split into two instanced draws still
    // adds one.
    ++drawCounts.issued;
    if (drawnArea != nullptr) {
      Box box = drawWorldBox(item);
      if (box.empty()) drawnArea->everywhere = true;
      else drawnArea->box.grow(box);
    }
    const NodeInstances* copies = item.instances;
    if (copies != nullptr && copies->buffer != 0) {
      // Copies before the split keep the node's winding, the rest get the opposite. With 10 copies
      // and a split at 7, copies 0 to 6 go first, then 7 to 9; a split at 0 or 10 leaves a single
      // draw.
      std::uint32_t split = copies->mirroredFrom, all = copies->count();
      if (split > 0) {
        faceFor(mirrored);
        item.mesh->drawInstances(first, count, shape, *copies, 0, split);
      }
      if (split < all) {
        // Negated because two mirrorings cancel: a mirrored copy in a mirrored node is back to the
        // entry winding.
        faceFor(!mirrored);
        item.mesh->drawInstances(first, count, shape, *copies, split, all - split);
      }
    } else {
      faceFor(mirrored);
      item.mesh->drawRange(first, count, shape);
    }
    endMaterialCulling(culling);
  }
  // The last item may have left the winding reversed, which would turn culling round for the next
  // pass.
  if (winding != front) glFrontFace(static_cast<GLenum>(front));
  glUseProgram(0);
}

void cullToView(std::vector<DrawItem>& items, const ViewVolume& volume) {
  if (app.flags.culling) cullDraws(items, volume);
}

void drawSceneOccluders(const Scene& scene, const Shader& family,
                        const std::function<void(const Shader&)>& prepare,
                        const ViewVolume& volume, DrawSet set,
                        const ItemUniforms& perItem) {
  // Reused from call to call: no allocation once it has grown.
  static std::vector<DrawItem> items;
  items.clear();
  // Culling comes before sorting so that only surviving draws are sorted; sorting then groups
  // equal variants, which saves program switches in the draw loop.
  collectDraws(scene.nodes, set, items);
  cullToView(items, volume);
  sortByVariant(items);
  drawMaterialItems(items, family, scene.textures, prepare, true, perItem);
}
