/*
 * Turns one glTF material into a plain Material record and one glTF sampler into a TextureSampler.
 * readMaterial checks the index, builds a MaterialReader that carries the model and the label for
 * warnings, and reads the core factors and texture slots through it. readLayers then adds the
 * KHR_materials_* extensions; it has to run last, because specular-glossiness overwrites core
 * values and because the texture units are counted over the finished slots. A faulty value does
 * not stop the import: it is replaced by a fallback, so callers always get a complete record.
 */
#include "scene/material_import.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <tiny_gltf.h>

#include "scene/gltf_read.h"

namespace {

// Helpers that share the model and the warning label. The model is held by reference, so a reader
// must not outlive it. The methods are const and return or fill one value at a time, so a fault in
// one field leaves the others as the file gives them.
struct MaterialReader {
  const tinygltf::Model& model;
  std::string label;  // material "name" (index)

  // Both arguments are pieces of one sentence, so `fallback` has to read well after "the glTF
  // default". A result looks like: material "Glass" (3): the metallicFactor 1.500000 is out of
  // range; the glTF default 1.000000 is used.
  void warn(const std::string& what, const std::string& fallback) const {
    printWarning(label + ": " + what + "; the glTF default " + fallback + " is used");
  }

  // A factor must be finite and not negative; `limit` caps factors whose range ends at 1.
  float factor(double value, float fallback, const char* name, bool upToOne) const {
    // A value out of range is replaced, not clamped: a roughnessFactor of -0.2 becomes the
    // fallback 1, not 0. The finite test is needed because NaN compares false with both bounds and
    // would pass them.
    if (!std::isfinite(value) || value < 0.0 || (upToOne && value > 1.0)) {
      warn(std::string("the ") + name + " " + std::to_string(value) + " is out of range",
           std::to_string(fallback));
      return fallback;
    }
    return static_cast<float>(value);
  }

  // Reads exactly `n` numbers, all or nothing: with `upToOne`, {0.5, 2, 0, 1} gives the whole
  // fallback, not a mix. An empty list means the file left the value out and is silent. `n` may be
  // at most 4, the size of the result.
  glm::vec4 factors(const std::vector<double>& values, std::size_t n, const glm::vec4& fallback,
                    const char* name, bool upToOne) const {
    if (values.empty()) return fallback;
    if (values.size() != n) {
      warn(std::string("the ") + name + " has " + std::to_string(values.size()) + " numbers",
           "value");
      return fallback;
    }
    // Components past `n` keep the fallback's value; with n = 3 the fourth is the caller's to
    // ignore.
    glm::vec4 out = fallback;
    for (std::size_t i = 0; i < n; ++i) {
      double v = values[i];
      if (!std::isfinite(v) || v < 0.0 || (upToOne && v > 1.0)) {
        warn(std::string("the ") + name + " holds the value " + std::to_string(v), "value");
        return fallback;
      }
      out[static_cast<int>(i)] = static_cast<float>(v);
    }
    return out;
  }

  // A value of another type, including the null value tinygltf's Get returns for a missing key,
  // gives the fallback without a warning. JSON integers count as numbers too.
  static double number(const tinygltf::Value& v, double fallback) {
    return v.IsNumber() ? v.GetNumberAsDouble() : fallback;
  }

  // For core textures, whose extensions come as a map. Without the extension the slot stays
  // untouched.
  void readTransform(const tinygltf::ExtensionMap& extensions, TextureSlot& slot,
                     const char* role) const {
    auto it = extensions.find("KHR_texture_transform");
    if (it != extensions.end()) readTransform(it->second, slot, role);
  }

  // Takes the extension's value itself. Anything but an object is ignored silently, which lets
  // callers pass the result of a Get without asking first whether the key exists. Members left out
  // keep their identity values.
  void readTransform(const tinygltf::Value& t, TextureSlot& slot, const char* role) const {
    if (!t.IsObject()) return;
    glm::vec2 offset(0.0f), scale(1.0f);
    float rotation = 0.0f;
    // Writes `out` only for an array of exactly two numbers; otherwise the identity value set
    // above stays.
    auto pair = [&](const char* key, glm::vec2& out) {
      const tinygltf::Value& a = t.Get(key);
      if (a.IsArray() && a.ArrayLen() == 2 && a.Get(0).IsNumber() && a.Get(1).IsNumber())
        out = glm::vec2(static_cast<float>(a.Get(0).GetNumberAsDouble()),
                        static_cast<float>(a.Get(1).GetNumberAsDouble()));
    };
    pair("offset", offset);
    pair("scale", scale);
    rotation = static_cast<float>(number(t.Get("rotation"), 0.0));
    // One sum tests all five numbers: NaN or an infinity in any of them makes it non-finite, and
    // opposite infinities add up to NaN. Returning here leaves the slot as it was, with no
    // transform.
    if (!std::isfinite(offset.x + offset.y + scale.x + scale.y + rotation)) {
      warn(std::string("the ") + role + " texture transform is not finite", "identity");
      return;
    }
    // The extension's texCoord replaces the one of the texture reference, so this has to run after
    // the slot has stored its own.
    if (t.Has("texCoord")) {
      int set = static_cast<int>(number(t.Get("texCoord"), 0.0));
      if (set == 0 || set == 1) slot.texCoord = set;
      else warn(std::string("the ") + role + " transform names texCoord " + std::to_string(set), "0");
    }
    // uv' = T x R x S x uv; R turns the coordinates as the extension defines (column-major:
    // u' = cos u + sin v, v' = -sin u + cos v).
    float c = std::cos(rotation), s = std::sin(rotation);
    // glm matrices are indexed by column: column 2 is added to a coordinate whose third component
    // is 1.
    glm::mat3 translate(1.0f);
    translate[2] = glm::vec3(offset, 1.0f);
    // The values are listed column by column. For a quarter turn, c = 0 and s = 1, so uv (1, 0)
    // becomes (0, -1).
    glm::mat3 rotate(c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f);
    glm::mat3 scaling(scale.x, 0.0f, 0.0f, 0.0f, scale.y, 0.0f, 0.0f, 0.0f, 1.0f);
    // Read from right to left: the scale acts first and the offset last, so the offset is not
    // scaled. With scale 2, no rotation and offset 0.5, u = 0.25 becomes 0.5 + 0.5 = 1.
    slot.transform = translate * rotate * scaling;
    // Set for an extension object without members too; its matrix is then the identity.
    slot.transformed = true;
  }

  // Checks a texture reference and fills a slot from it. An index of -1 means the file names no
  // texture and returns the empty slot silently; another index outside the list does so with a
  // warning. The index comes first because the coordinate set and the transform mean nothing
  // without a texture.
  TextureSlot slot(int index, int texCoord, const tinygltf::ExtensionMap& extensions,
                   const char* role) const {
    TextureSlot s;
    if (index == -1) return s;
    if (index < 0 || static_cast<std::size_t>(index) >= model.textures.size()) {
      warn(std::string("the ") + role + " texture " + std::to_string(index) + " does not exist",
           "(no texture)");
      return s;
    }
    s.texture = index;
    // A mesh vertex carries two coordinate sets, texCoord and texCoord1, so other numbers have
    // nothing to read from. The slot then keeps its default set.
    if (texCoord == 0 || texCoord == 1) {
      s.texCoord = texCoord;
    } else {
      warn(std::string("the ") + role + " texture uses texCoord " + std::to_string(texCoord) +
               ", which is not read",
           "texCoord 0");
    }
    // Must follow the texCoord assignment above, which it may override.
    readTransform(extensions, s, role);
    return s;
  }

  // A texture reference inside an extension object: {"index", "texCoord", "scale",
  // "extensions": {"KHR_texture_transform"}}; `role` names it in warnings.
  TextureSlot slot(const tinygltf::Value& ext, const char* key) const {
    // A missing key is normal and gives an empty slot without a word; an object without a usable
    // index is a fault of the file and is warned about.
    TextureSlot s;
    const tinygltf::Value& info = ext.Get(key);
    if (!info.IsObject()) return s;
    int index = static_cast<int>(number(info.Get("index"), -1.0));
    if (index == -1) {
      warn(std::string("the ") + key + " has no texture index", "(no texture)");
      return s;
    }
    int texCoord = static_cast<int>(number(info.Get("texCoord"), 0.0));
    // "clearcoatTexture" -> "clearcoat", as the core textures are named in warnings.
    std::string role(key);
    // Looks at the last seven characters, the length of "Texture". The size test runs first so
    // that the unsigned subtraction cannot wrap round for a short key.
    if (role.size() > 7 && role.compare(role.size() - 7, 7, "Texture") == 0) role.resize(role.size() - 7);
    // The map is empty on purpose: here the transform is a Value inside `info`, read below through
    // the other readTransform, and only when the slot holds a texture.
    s = slot(index, texCoord, tinygltf::ExtensionMap{}, role.c_str());
    if (s.present()) {
      const tinygltf::Value& extensions = info.Get("extensions");
      if (extensions.IsObject())
        readTransform(extensions.Get("KHR_texture_transform"), s, role.c_str());
    }
    return s;
  }

  // The number `key` of extension object `ext`, `fallback` when absent; out of [low, high] (or
  // not a finite number) it takes the fallback with a warning.
  float value(const tinygltf::Value& ext, const char* key, float fallback, double low,
              double high) const {
    // Asking Has first keeps apart a key that is absent, which is silent, and one that is present
    // but wrong, which warns.
    if (!ext.Has(key)) return fallback;
    const tinygltf::Value& v = ext.Get(key);
    // A value that is no number becomes NaN, so the single test below rejects it along with the
    // values out of range. The bounds themselves are allowed.
    double x = v.IsNumber() ? v.GetNumberAsDouble() : std::nan("");
    if (!std::isfinite(x) || x < low || x > high) {
      warn(std::string("the ") + key + " " + (v.IsNumber() ? std::to_string(x) : "(not a number)") +
               " is out of range",
           std::to_string(fallback));
      return fallback;
    }
    return static_cast<float>(x);
  }

  // A colour of `n` numbers in [0, high], `fallback` when absent or faulty (with a warning).
  glm::vec3 colour(const tinygltf::Value& ext, const char* key, const glm::vec3& fallback,
                   double high) const {
    if (!ext.Has(key)) return fallback;
    const tinygltf::Value& a = ext.Get(key);
    // An entry that is no number goes in as NaN instead of being left out, so it still counts: [1,
    // "a", 0] passes the length check and fails in the loop below. A value that is no array leaves
    // the list empty and is reported as having 0 numbers.
    std::vector<double> values;
    if (a.IsArray())
      for (std::size_t i = 0; i < a.ArrayLen(); ++i)
        values.push_back(a.Get(static_cast<int>(i)).IsNumber() ? a.Get(static_cast<int>(i)).GetNumberAsDouble()
                                                               : std::nan(""));
    if (values.size() != 3) {
      warn(std::string("the ") + key + " has " + std::to_string(values.size()) + " numbers", "value");
      return fallback;
    }
    // One faulty channel discards the whole colour, as in factors.
    for (double v : values) {
      if (!std::isfinite(v) || v < 0.0 || v > high) {
        warn(std::string("the ") + key + " holds the value " + std::to_string(v), "value");
        return fallback;
      }
    }
    return glm::vec3(static_cast<float>(values[0]), static_cast<float>(values[1]),
                     static_cast<float>(values[2]));
  }
};

// Stands for "no upper limit" in the range checks. It is finite and well below the largest float
// (about 3.4e38), so a value that passes still fits when it is narrowed to float.
constexpr double kUnbounded = 1e30;

// The object of extension `name` on material `g`, or null.
const tinygltf::Value* extensionOf(const tinygltf::Material& g, const char* name) {
  // An extension stored as something other than an object counts as absent. The pointer leads into
  // the material's own map, so it holds only as long as that map is unchanged.
  auto it = g.extensions.find(name);
  return it != g.extensions.end() && it->second.IsObject() ? &it->second : nullptr;
}

// The KHR_materials_* layers of `g` (specular-glossiness included) into `m`.
void readLayers(const tinygltf::Material& g, const MaterialReader& r, Material& m) {
  // Replaces the core base colour and metallic-roughness values read earlier. The block stands
  // before KHR_materials_specular, which also writes specularColorFactor; if a material has both,
  // the later one wins.
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_pbrSpecularGlossiness")) {
    m.specularGlossiness = true;
    glm::vec4 diffuse(1.0f);
    if (e->Has("diffuseFactor")) {
      const tinygltf::Value& a = e->Get("diffuseFactor");
      std::vector<double> values;
      if (a.IsArray())
        for (std::size_t i = 0; i < a.ArrayLen(); ++i)
          values.push_back(a.Get(static_cast<int>(i)).IsNumber()
                               ? a.Get(static_cast<int>(i)).GetNumberAsDouble()
                               : std::nan(""));
      // factors takes an empty list for an absent value and stays silent. The key is present here,
      // so an empty or non-array value is passed as a single NaN, which fails the length check and
      // is warned about.
      diffuse = r.factors(values.empty() ? std::vector<double>{std::nan("")} : values, 4,
                          glm::vec4(1.0f), "diffuseFactor", true);
    }
    m.baseColorFactor = diffuse;
    m.baseColor = r.slot(*e, "diffuseTexture");
    m.specularColorFactor = r.colour(*e, "specularFactor", glm::vec3(1.0f), 1.0);
    m.glossinessFactor = r.value(*e, "glossinessFactor", 1.0f, 0.0, 1.0);
    // Shares the slot of the metallic-roughness texture. The assignment also clears a core texture
    // when the extension names none, so the two kinds never mix.
    m.metallicRoughness = r.slot(*e, "specularGlossinessTexture");
    // Specular-glossiness has no metalness; the core value, 1 by default, would otherwise stay in
    // force.
    m.metallicFactor = 0.0f;
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_ior")) {
    if (e->Has("ior")) {
      const tinygltf::Value& v = e->Get("ior");
      // Checked by hand because the allowed values are 0 and everything from 1 up, which the
      // single interval of value() cannot express: 0 and 1.33 pass, 0.5 is refused and leaves the
      // ior at the record's default.
      double x = v.IsNumber() ? v.GetNumberAsDouble() : std::nan("");
      // 0 is allowed: it reflects fully at every angle.
      if (std::isfinite(x) && (x == 0.0 || x >= 1.0)) m.ior = static_cast<float>(x);
      else r.warn("the ior " + std::to_string(x) + " is below 1 (only 0 may be)", "1.500000");
    }
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_specular")) {
    m.specularFactor = r.value(*e, "specularFactor", 1.0f, 0.0, 1.0);
    m.specular = r.slot(*e, "specularTexture");
    // Unlike specularFactor, this colour may go above 1, so only negative or non-finite channels
    // are faults in practice.
    m.specularColorFactor = r.colour(*e, "specularColorFactor", glm::vec3(1.0f), kUnbounded);
    m.specularColor = r.slot(*e, "specularColorTexture");
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_clearcoat")) {
    m.clearcoatFactor = r.value(*e, "clearcoatFactor", 0.0f, 0.0, 1.0);
    m.clearcoat = r.slot(*e, "clearcoatTexture");
    m.clearcoatRoughnessFactor = r.value(*e, "clearcoatRoughnessFactor", 0.0f, 0.0, 1.0);
    m.clearcoatRoughness = r.slot(*e, "clearcoatRoughnessTexture");
    m.clearcoatNormal = r.slot(*e, "clearcoatNormalTexture");
    // slot() does not read the scale, so it is taken here from the same texture object, and only
    // when there is a texture to scale. Negative values are allowed, as for the core normal map.
    if (m.clearcoatNormal.present())
      m.clearcoatNormal.scale =
          r.value(e->Get("clearcoatNormalTexture"), "scale", 1.0f, -kUnbounded, kUnbounded);
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_sheen")) {
    m.sheenColorFactor = r.colour(*e, "sheenColorFactor", glm::vec3(0.0f), 1.0);
    m.sheenColor = r.slot(*e, "sheenColorTexture");
    m.sheenRoughnessFactor = r.value(*e, "sheenRoughnessFactor", 0.0f, 0.0, 1.0);
    m.sheenRoughness = r.slot(*e, "sheenRoughnessTexture");
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_transmission")) {
    m.transmissionFactor = r.value(*e, "transmissionFactor", 0.0f, 0.0, 1.0);
    m.transmission = r.slot(*e, "transmissionTexture");
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_volume")) {
    m.thicknessFactor = r.value(*e, "thicknessFactor", 0.0f, 0.0, kUnbounded);
    m.thickness = r.slot(*e, "thicknessTexture");
    // A distance of 0 would absorb everything at once: only positive ones are read.
    m.attenuationDistance = r.value(*e, "attenuationDistance", m.attenuationDistance, 1e-30,
                                    std::numeric_limits<double>::infinity());
    m.attenuationColor = r.colour(*e, "attenuationColor", glm::vec3(1.0f), 1.0);
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_iridescence")) {
    m.iridescenceFactor = r.value(*e, "iridescenceFactor", 0.0f, 0.0, 1.0);
    m.iridescence = r.slot(*e, "iridescenceTexture");
    m.iridescenceIor = r.value(*e, "iridescenceIor", 1.3f, 1.0, kUnbounded);
    m.iridescenceThicknessMinimum = r.value(*e, "iridescenceThicknessMinimum", 100.0f, 0.0, kUnbounded);
    m.iridescenceThicknessMaximum = r.value(*e, "iridescenceThicknessMaximum", 400.0f, 0.0, kUnbounded);
    m.iridescenceThickness = r.slot(*e, "iridescenceThicknessTexture");
    // Needs both ends read first, since a default can cause the clash as well: a minimum of 500
    // with no maximum given meets the default 400 and becomes 400 to 500.
    if (m.iridescenceThicknessMinimum > m.iridescenceThicknessMaximum) {
      std::swap(m.iridescenceThicknessMinimum, m.iridescenceThicknessMaximum);
      printWarning(r.label + ": the iridescence thickness range runs backwards; " +
                   std::to_string(m.iridescenceThicknessMinimum) + " to " +
                   std::to_string(m.iridescenceThicknessMaximum) + " nm is used");
    }
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_anisotropy")) {
    m.anisotropyStrength = r.value(*e, "anisotropyStrength", 0.0f, 0.0, 1.0);
    // An angle, so either sign is valid and the range is symmetric.
    m.anisotropyRotation = r.value(*e, "anisotropyRotation", 0.0f, -kUnbounded, kUnbounded);
    m.anisotropy = r.slot(*e, "anisotropyTexture");
  }
  if (const tinygltf::Value* e = extensionOf(g, "KHR_materials_dispersion"))
    m.dispersion = r.value(*e, "dispersion", 0.0f, 0.0, kUnbounded);

  // The layers' textures beyond the shared units cannot be bound.
  std::array<int, kExtensionTextureCount> units = extensionTextureUnits(m);
  // The units were assigned once, before the loop. Clearing a slot here therefore does not move a
  // later texture into the freed unit during this pass.
  for (int k = 0; k < kExtensionTextureCount; ++k) {
    if (units[static_cast<std::size_t>(k)] < kExtensionUnits) continue;
    printWarning(r.label + ": the " + extensionTextures[k].name + " would need more than " +
                 std::to_string(kExtensionUnits) +
                 " texture units for the material's layers; it is left out (its factor stands)");
    // The table holds pointers to members, so this clears the field of `m` that entry k names.
    // Only the slot is reset; the layer stays active through its factor.
    m.*extensionTextures[k].slot = TextureSlot{};
  }
}

}  // namespace

Material readMaterial(const tinygltf::Model& model, int index) {
  // Starts with the default values, so every early return below hands back a usable material.
  Material m;
  if (index == -1) return m;
  if (index < 0 || static_cast<std::size_t>(index) >= model.materials.size()) {
    printWarning("material " + std::to_string(index) +
                 " does not exist; the glTF default material is used");
    return m;
  }
  const tinygltf::Material& g = model.materials[static_cast<std::size_t>(index)];
  // Filled in the order of the members: the model first, then the label, such as material "Glass"
  // (3).
  MaterialReader r{model, "material \"" + g.name + "\" (" + std::to_string(index) + ")"};
  m.name = g.name;
  const tinygltf::PbrMetallicRoughness& pbr = g.pbrMetallicRoughness;
  m.baseColorFactor = r.factors(pbr.baseColorFactor, 4, glm::vec4(1.0f), "baseColorFactor", true);
  m.metallicFactor = r.factor(pbr.metallicFactor, 1.0f, "metallicFactor", true);
  m.roughnessFactor = r.factor(pbr.roughnessFactor, 1.0f, "roughnessFactor", true);
  // Read through the vec4 helper with three numbers; the conversion drops the unused fourth.
  // Channels end at 1 here, and brighter light comes from emissiveStrength below.
  m.emissiveFactor =
      glm::vec3(r.factors(g.emissiveFactor, 3, glm::vec4(0.0f), "emissiveFactor", true));
  m.baseColor = r.slot(pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord,
                       pbr.baseColorTexture.extensions, "baseColor");
  m.metallicRoughness =
      r.slot(pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
             pbr.metallicRoughnessTexture.extensions, "metallicRoughness");
  m.normal = r.slot(g.normalTexture.index, g.normalTexture.texCoord, g.normalTexture.extensions,
                    "normal");
  if (m.normal.present()) {
    // The scale may be negative (it flips the bumps), but must be a number.
    m.normal.scale = std::isfinite(g.normalTexture.scale) ? static_cast<float>(g.normalTexture.scale)
                                                          : 1.0f;
    if (!std::isfinite(g.normalTexture.scale)) r.warn("the normal texture scale is not finite", "1");
  }
  m.occlusion = r.slot(g.occlusionTexture.index, g.occlusionTexture.texCoord,
                       g.occlusionTexture.extensions, "occlusion");
  // The occlusion strength is kept in the slot's scale, the same field that holds the bump scale
  // of a normal map.
  if (m.occlusion.present())
    m.occlusion.scale = r.factor(g.occlusionTexture.strength, 1.0f, "occlusion strength", true);
  m.emissive = r.slot(g.emissiveTexture.index, g.emissiveTexture.texCoord,
                      g.emissiveTexture.extensions, "emissive");

  // "OPAQUE" has no assignment because the record starts that way; an unknown mode ends up there
  // too, but with a warning.
  if (g.alphaMode == "MASK") m.alphaMode = AlphaMode::Mask;
  else if (g.alphaMode == "BLEND") m.alphaMode = AlphaMode::Blend;
  else if (g.alphaMode != "OPAQUE") r.warn("the alphaMode \"" + g.alphaMode + "\" is unknown", "OPAQUE");
  // Read whatever the alpha mode is. glTF sets no upper limit for the cutoff, so values above 1
  // are kept.
  m.alphaCutoff = r.factor(g.alphaCutoff, 0.5f, "alphaCutoff", false);
  m.doubleSided = g.doubleSided;

  // Kept as a separate multiplier, so that it may exceed 1 while the emissive colour may not. A
  // strength that is no number is passed over silently.
  auto strength = g.extensions.find("KHR_materials_emissive_strength");
  if (strength != g.extensions.end() && strength->second.IsObject()) {
    const tinygltf::Value& v = strength->second.Get("emissiveStrength");
    if (v.IsNumber()) m.emissiveStrength = r.factor(v.GetNumberAsDouble(), 1.0f, "emissiveStrength", false);
  }
  // The extension has no members of its own; its presence alone switches lighting off.
  m.unlit = g.extensions.count("KHR_materials_unlit") > 0;
  readLayers(g, r, m);
  return m;
}

// A texture index outside the list, or a texture that names no sampler, gives the default sampler
// silently. Only a sampler index that points nowhere is warned about.
TextureSampler readTextureSampler(const tinygltf::Model& model, int texture) {
  TextureSampler s;
  if (texture < 0 || static_cast<std::size_t>(texture) >= model.textures.size()) return s;
  int index = model.textures[static_cast<std::size_t>(texture)].sampler;
  if (index == -1) return s;
  if (index < 0 || static_cast<std::size_t>(index) >= model.samplers.size()) {
    printWarning("texture " + std::to_string(texture) + " names the missing sampler " +
                 std::to_string(index) + "; repeat and trilinear filtering are used");
    return s;
  }
  const tinygltf::Sampler& g = model.samplers[static_cast<std::size_t>(index)];
  // A value of -1 is tinygltf's mark for a setting the file left out, so it takes the fallback
  // without a warning; another code outside `allowed` takes it with one.
  auto pick = [&](int value, int fallback, std::initializer_list<int> allowed, const char* what) {
    if (value == -1) return fallback;
    for (int a : allowed)
      if (a == value) return value;
    printWarning("sampler " + std::to_string(index) + " has the unknown " + what + " " +
                 std::to_string(value) + "; the default is used");
    return fallback;
  };
  // glTF stores these settings as GL enum values, so a code that passes is handed on unchanged.
  const std::initializer_list<int> wraps = {33071, 33648, 10497};
  s.wrapS = pick(g.wrapS, 10497, wraps, "wrapS");
  s.wrapT = pick(g.wrapT, 10497, wraps, "wrapT");
  s.minFilter = pick(g.minFilter, 9987, {9728, 9729, 9984, 9985, 9986, 9987}, "minFilter");
  // Magnifying never reads mipmaps, so the list is shorter than the one for minFilter.
  s.magFilter = pick(g.magFilter, 9729, {9728, 9729}, "magFilter");
  return s;
}
