/*
 * Writes small glTF files, loads them and checks what readMaterial and readTextureSampler turn
 * them into. Most cases are rows of three tables: materials that read without a message, materials
 * with one fault that must warn once and keep the rest, and samplers with the GL state they give.
 * A row goes through modelWith, which writes and loads the file, then through the reader under
 * test, and then its values are compared. The log is part of the result, so a Capture is begun
 * after modelWith has returned and holds only the reader's own messages. Two plain tests cover
 * files that require the layer extensions and material indices outside the list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <tiny_gltf.h>

#include "scene/material_import.h"
#include "scene/scene_loader.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

// A file with six textures (texture 2 with sampler 0) and the given materials and samplers.
tinygltf::Model modelWith(const json& materials, const json& samplers = json::array()) {
  // The textures are placeholders that give the indices 0 to 5 something to point at, so a case
  // can name any of them and index 7 or 9 is sure to be missing. Only texture 2 names a sampler,
  // which lets the sampler cases compare a texture with one against a texture without.
  fixture::Gltf g;
  g.doc["textures"] = json::array({json::object(), json::object(), {{"sampler", 0}}, json::object(),
                                   json::object(), json::object()});
  // An empty list is left out of the file altogether instead of being written as an empty array.
  if (!samplers.empty()) g.doc["samplers"] = samplers;
  g.doc["materials"] = materials;
  tinygltf::Model model;
  // Messages from loading are collected here and shown only if the load fails. The capture ends
  // with this function, before the caller begins its own, so they cannot be counted as the
  // reader's messages.
  fixture::Capture quiet;
  // EXPECT, not ASSERT: GoogleTest's fatal assertions return without a value and so do not compile
  // in a function that returns a model. After a failed load the test therefore still runs on with
  // whatever the model holds.
  EXPECT_TRUE(readGltfFile(g.write("materials.gltf"), model)) << quiet.text();
  return model;
}

// The third component is 1 so that the matrix's last column, the offset, takes part; with 0 only
// the turn and scale would act. The result's third component is dropped.
glm::vec2 apply(const glm::mat3& m, glm::vec2 uv) { return glm::vec2(m * glm::vec3(uv, 1.0f)); }

// One row of the table of materials that must read without any message. The name becomes the last
// part of the test's name, so it has to be unique in the table and made of letters and digits.
struct ReadCase {
  const char* name;
  // The material object exactly as it stands in the file; it is the only one there, at index 0.
  json material;
  // Holds the expectations on the result. It runs after the log has been checked and need only
  // look at the fields the row is about.
  std::function<void(const Material&)> check;
};

// Has no state of its own; it ties the parameter type to the suite, so that TEST_P and the table
// below meet under one name.
class ReadMaterial : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadMaterial, ReadsWhatTheFileSays) {
  const ReadCase& c = GetParam();
  tinygltf::Model model = modelWith(json::array({c.material}));
  // Has to come after modelWith, or loading messages would be caught too and the comparison with
  // an empty log could fail for the wrong reason.
  fixture::Capture capture;
  Material m = readMaterial(model, 0);
  // The whole log must be empty, not just free of warnings: a valid material is read in silence.
  EXPECT_EQ(capture.text(), "");
  c.check(m);
}

// The rows run from the bare default through the core factors and texture slots to the extension
// layers. Values such as 0.25 or 0.5 are exact in binary and compared with EXPECT_EQ; values such
// as 0.2 or 0.7 are rounded on their way from the file to a float and get EXPECT_FLOAT_EQ.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMaterial,
    testing::Values(
        ReadCase{"EmptyIsTheDefault", json::object(),
                 [](const Material& m) {
                   EXPECT_EQ(m.baseColorFactor, glm::vec4(1.0f));
                   EXPECT_EQ(m.metallicFactor, 1.0f);
                   EXPECT_EQ(m.roughnessFactor, 1.0f);
                   EXPECT_EQ(m.emissiveFactor, glm::vec3(0.0f));
                   EXPECT_EQ(m.alphaMode, AlphaMode::Opaque);
                   // The cutoff has its default even though the mode is opaque, so a later switch
                   // to MASK alone finds 0.5.
                   EXPECT_EQ(m.alphaCutoff, 0.5f);
                   EXPECT_FALSE(m.doubleSided);
                   EXPECT_FALSE(m.unlit);
                   // A slot with no texture is told by present(), not by index 0, which is a real
                   // texture in other rows.
                   EXPECT_FALSE(m.baseColor.present());
                 }},
        ReadCase{"Factors",
                 {{"name", "Paint"},
                  {"pbrMetallicRoughness",
                   {{"baseColorFactor", {1.0, 0.0, 0.25, 0.5}},
                    {"metallicFactor", 0.2},
                    {"roughnessFactor", 0.7}}},
                  {"emissiveFactor", {1.0, 0.5, 0.0}},
                  {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 4.0}}}}},
                  {"alphaMode", "BLEND"},
                  {"doubleSided", true}},
                 [](const Material& m) {
                   EXPECT_EQ(m.name, "Paint");
                   EXPECT_EQ(m.baseColorFactor, glm::vec4(1.0f, 0.0f, 0.25f, 0.5f));
                   EXPECT_FLOAT_EQ(m.metallicFactor, 0.2f);
                   EXPECT_FLOAT_EQ(m.roughnessFactor, 0.7f);
                   EXPECT_EQ(m.emissiveFactor, glm::vec3(1.0f, 0.5f, 0.0f));
                   // The strength is kept beside the factor and not multiplied in: the factor
                   // above stays (1, 0.5, 0) and does not become (4, 2, 0).
                   EXPECT_EQ(m.emissiveStrength, 4.0f);
                   EXPECT_EQ(m.alphaMode, AlphaMode::Blend);
                   EXPECT_TRUE(m.doubleSided);
                 }},
        ReadCase{"MaskAndUnlit",
                 {{"alphaMode", "MASK"}, {"alphaCutoff", 0.3},
                  {"extensions", {{"KHR_materials_unlit", json::object()}}}},
                 [](const Material& m) {
                   EXPECT_EQ(m.alphaMode, AlphaMode::Mask);
                   EXPECT_FLOAT_EQ(m.alphaCutoff, 0.3f);
                   // Unlit is a flag next to the alpha mode, so one material can be both masked
                   // and unlit.
                   EXPECT_TRUE(m.unlit);
                 }},
        ReadCase{"TextureSlots",
                 {{"pbrMetallicRoughness",
                   {{"baseColorTexture", {{"index", 1}, {"texCoord", 1}}},
                    {"metallicRoughnessTexture", {{"index", 2}}}}},
                  {"normalTexture", {{"index", 0}, {"scale", 0.5}}},
                  {"occlusionTexture", {{"index", 2}, {"strength", 0.25}}},
                  {"emissiveTexture", {{"index", 0}}}},
                 [](const Material& m) {
                   EXPECT_EQ(m.baseColor.texture, 1);
                   EXPECT_EQ(m.baseColor.texCoord, 1);
                   EXPECT_EQ(m.metallicRoughness.texture, 2);
                   // The file gives no texCoord for this slot, so it takes set 0, and the set 1 of
                   // the base colour does not carry over.
                   EXPECT_EQ(m.metallicRoughness.texCoord, 0);
                   EXPECT_EQ(m.normal.texture, 0);
                   EXPECT_EQ(m.normal.scale, 0.5f);
                   // One scale member serves both slots: it holds the normal map's "scale" and the
                   // occlusion map's "strength".
                   EXPECT_EQ(m.occlusion.scale, 0.25f);
                   EXPECT_EQ(m.emissive.texture, 0);
                   // Without KHR_texture_transform the slot is marked as not transformed.
                   EXPECT_FALSE(m.emissive.transformed);
                 }},
        // Scale first, then the turn (u' = cos u + sin v, v' = -sin u + cos v), then the offset;
        // the extension's texCoord replaces the slot's.
        ReadCase{"TextureTransform",
                 {{"pbrMetallicRoughness",
                   {{"baseColorTexture",
                     {{"index", 0},
                      {"extensions",
                       {{"KHR_texture_transform",
                         {{"offset", {0.5, 0.0}},
                          {"rotation", 1.5707963267948966},
                          {"scale", {2.0, 3.0}},
                          {"texCoord", 1}}}}}}}}}},
                 [](const Material& m) {
                   // Worked through with scale (2, 3), a quarter turn and offset (0.5, 0): (1, 0)
                   // is scaled to (2, 0), turned to (0, -2) and moved to (0.5, -2). (0, 1) is
                   // scaled to (0, 3), turned to (3, 0) and moved to (3.5, 0). Another order of
                   // the steps, or a turn the other way, would miss these points.
                   EXPECT_TRUE(m.baseColor.transformed);
                   EXPECT_EQ(m.baseColor.texCoord, 1);
                   glm::vec2 a = apply(m.baseColor.transform, glm::vec2(1.0f, 0.0f));
                   glm::vec2 b = apply(m.baseColor.transform, glm::vec2(0.0f, 1.0f));
                   // A tolerance is needed because the cosine of a quarter turn is not exactly 0
                   // in floating point.
                   EXPECT_NEAR(a.x, 0.5f, 1e-5f);
                   EXPECT_NEAR(a.y, -2.0f, 1e-5f);
                   EXPECT_NEAR(b.x, 3.5f, 1e-5f);
                   EXPECT_NEAR(b.y, 0.0f, 1e-5f);
                 }},
        // The KHR_materials_* layers as exporters write them.
        ReadCase{"IorAndSpecular",
                 {{"extensions",
                   {{"KHR_materials_ior", {{"ior", 1.0}}},
                    {"KHR_materials_specular",
                     {{"specularFactor", 0.3},
                      {"specularTexture", {{"index", 1}}},
                      {"specularColorFactor", {2.0, 1.0, 0.5}},
                      {"specularColorTexture", {{"index", 2}, {"texCoord", 1}}}}}}}},
                 [](const Material& m) {
                   // 1 is the lowest ordinary ior and must pass without a warning; the fault table
                   // has 0.5, just below it.
                   EXPECT_EQ(m.ior, 1.0f);
                   EXPECT_FLOAT_EQ(m.specularFactor, 0.3f);
                   EXPECT_EQ(m.specular.texture, 1);
                   // A component of 2 is accepted here, unlike in the sheen colour, where the
                   // fault table expects a value above 1 to be refused.
                   EXPECT_EQ(m.specularColorFactor, glm::vec3(2.0f, 1.0f, 0.5f));
                   EXPECT_EQ(m.specularColor.texture, 2);
                   EXPECT_EQ(m.specularColor.texCoord, 1);
                 }},
        // 0 is the one ior below 1 that is allowed: full reflection at every angle.
        ReadCase{"IorZero", {{"extensions", {{"KHR_materials_ior", {{"ior", 0}}}}}},
                 [](const Material& m) { EXPECT_EQ(m.ior, 0.0f); }},
        ReadCase{"SpecularGlossiness",
                 {{"extensions",
                   {{"KHR_materials_pbrSpecularGlossiness",
                     {{"diffuseFactor", {0.5, 0.25, 1.0, 0.75}},
                      {"diffuseTexture", {{"index", 0}}},
                      {"specularFactor", {0.04, 0.04, 0.04}},
                      {"glossinessFactor", 0.6},
                      {"specularGlossinessTexture", {{"index", 2}}}}}}}},
                 [](const Material& m) {
                   // The older workflow shares fields with the usual one, and this flag tells
                   // which meaning they have: the diffuse colour and texture land in baseColor,
                   // the specular colour in specularColorFactor, and the specular-glossiness
                   // texture in the metallicRoughness slot.
                   EXPECT_TRUE(m.specularGlossiness);
                   EXPECT_EQ(m.baseColorFactor, glm::vec4(0.5f, 0.25f, 1.0f, 0.75f));
                   EXPECT_EQ(m.baseColor.texture, 0);
                   EXPECT_EQ(m.specularColorFactor, glm::vec3(0.04f));
                   EXPECT_FLOAT_EQ(m.glossinessFactor, 0.6f);
                   EXPECT_EQ(m.metallicRoughness.texture, 2);
                   // The file says nothing of metalness. The reader has to set 0 itself, since the
                   // usual default is 1, as the first row shows.
                   EXPECT_EQ(m.metallicFactor, 0.0f);
                 }},
        ReadCase{"ClearcoatAndSheen",
                 {{"extensions",
                   {{"KHR_materials_clearcoat",
                     {{"clearcoatFactor", 0.8},
                      {"clearcoatTexture", {{"index", 0}}},
                      {"clearcoatRoughnessFactor", 0.3},
                      {"clearcoatRoughnessTexture", {{"index", 0}}},
                      {"clearcoatNormalTexture", {{"index", 1}, {"scale", 0.5}}}}},
                    {"KHR_materials_sheen",
                     {{"sheenColorFactor", {1.0, 0.5, 0.0}},
                      {"sheenColorTexture",
                       {{"index", 2},
                        {"extensions", {{"KHR_texture_transform", {{"offset", {0.5, 0.0}}}}}}}},
                      {"sheenRoughnessFactor", 0.4},
                      {"sheenRoughnessTexture", {{"index", 2}}}}}}}},
                 [](const Material& m) {
                   EXPECT_FLOAT_EQ(m.clearcoatFactor, 0.8f);
                   EXPECT_EQ(m.clearcoat.texture, 0);
                   EXPECT_FLOAT_EQ(m.clearcoatRoughnessFactor, 0.3f);
                   EXPECT_EQ(m.clearcoatRoughness.texture, 0);
                   EXPECT_EQ(m.clearcoatNormal.texture, 1);
                   // The coat's normal map has its own scale, read the same way as the base normal
                   // map's.
                   EXPECT_EQ(m.clearcoatNormal.scale, 0.5f);
                   EXPECT_EQ(m.sheenColorFactor, glm::vec3(1.0f, 0.5f, 0.0f));
                   EXPECT_TRUE(m.sheenColor.transformed);
                   // Only an offset is given, so the scale and turn must stay neutral; the origin
                   // then lands at u = 0.5.
                   EXPECT_NEAR(apply(m.sheenColor.transform, glm::vec2(0.0f)).x, 0.5f, 1e-6f);
                   EXPECT_FLOAT_EQ(m.sheenRoughnessFactor, 0.4f);
                   EXPECT_EQ(m.sheenRoughness.texture, 2);
                 }},
        ReadCase{"TransmissionVolumeDispersion",
                 {{"extensions",
                   {{"KHR_materials_transmission",
                     {{"transmissionFactor", 0.9}, {"transmissionTexture", {{"index", 1}}}}},
                    {"KHR_materials_volume",
                     {{"thicknessFactor", 2.0},
                      {"thicknessTexture", {{"index", 1}}},
                      {"attenuationDistance", 0.5},
                      {"attenuationColor", {1.0, 0.5, 0.25}}}},
                    {"KHR_materials_dispersion", {{"dispersion", 0.3}}}}}},
                 [](const Material& m) {
                   EXPECT_FLOAT_EQ(m.transmissionFactor, 0.9f);
                   EXPECT_EQ(m.transmission.texture, 1);
                   EXPECT_EQ(m.thicknessFactor, 2.0f);
                   EXPECT_EQ(m.thickness.texture, 1);
                   EXPECT_EQ(m.attenuationDistance, 0.5f);
                   EXPECT_EQ(m.attenuationColor, glm::vec3(1.0f, 0.5f, 0.25f));
                   EXPECT_FLOAT_EQ(m.dispersion, 0.3f);
                   // Checked on a material with a transmission factor of 0.9, together with the
                   // volume and dispersion values that go with it.
                   EXPECT_TRUE(isTransmissive(m));
                 }},
        ReadCase{"IridescenceAndAnisotropy",
                 {{"extensions",
                   {{"KHR_materials_iridescence",
                     {{"iridescenceFactor", 1.0},
                      {"iridescenceTexture", {{"index", 0}}},
                      {"iridescenceIor", 1.8},
                      {"iridescenceThicknessMinimum", 200.0},
                      {"iridescenceThicknessMaximum", 800.0},
                      {"iridescenceThicknessTexture", {{"index", 0}}}}},
                    {"KHR_materials_anisotropy",
                     {{"anisotropyStrength", 0.7},
                      {"anisotropyRotation", 1.25},
                      {"anisotropyTexture", {{"index", 2}}}}}}}},
                 [](const Material& m) {
                   EXPECT_EQ(m.iridescenceFactor, 1.0f);
                   EXPECT_EQ(m.iridescence.texture, 0);
                   EXPECT_FLOAT_EQ(m.iridescenceIor, 1.8f);
                   EXPECT_EQ(m.iridescenceThicknessMinimum, 200.0f);
                   EXPECT_EQ(m.iridescenceThicknessMaximum, 800.0f);
                   EXPECT_EQ(m.iridescenceThickness.texture, 0);
                   EXPECT_FLOAT_EQ(m.anisotropyStrength, 0.7f);
                   EXPECT_FLOAT_EQ(m.anisotropyRotation, 1.25f);
                   EXPECT_EQ(m.anisotropy.texture, 2);
                 }},
        // Absent objects keep every layer at its default, which changes nothing.
        ReadCase{"EmptyLayersAreDefaults",
                 {{"extensions",
                   {{"KHR_materials_clearcoat", json::object()},
                    {"KHR_materials_volume", json::object()},
                    {"KHR_materials_iridescence", json::object()}}}},
                 [](const Material& m) {
                   EXPECT_EQ(m.clearcoatFactor, 0.0f);
                   // With no distance given the default is infinite, meaning light is not absorbed
                   // on its way through, so 0 must not stand for "absent".
                   EXPECT_TRUE(std::isinf(m.attenuationDistance));
                   EXPECT_EQ(m.iridescenceIor, 1.3f);
                   EXPECT_EQ(m.iridescenceThicknessMinimum, 100.0f);
                   EXPECT_EQ(m.iridescenceThicknessMaximum, 400.0f);
                   // The extension objects are present but their factors are 0, so no feature bit
                   // may be set: bits follow the values, not the mere presence of an extension.
                   EXPECT_EQ(layerFeatures(m), 0u);
                 }}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Each fault: one warning naming the material and the value, the glTF default in its place, the
// rest of the material as written.
struct BadCase {
  // One row of the fault table. The name follows the same rules as in ReadCase.
  const char* name;
  json material;
  // A piece of the expected message, searched for in the log; some rows give only the value's
  // name, others nearly the whole sentence.
  const char* warning;
  std::function<void(const Material&)> check;
};

// Like ReadMaterial, only the link between the row type and its tests.
class BadMaterial : public testing::TestWithParam<BadCase> {};

TEST_P(BadMaterial, WarnsOnceAndTakesTheDefault) {
  const BadCase& c = GetParam();
  // A copy, because the row is const and the name and the untouched part are added to it.
  json material = c.material;
  material["name"] = "Bad";
  material["doubleSided"] = true;  // the part the fault does not touch
  tinygltf::Model model = modelWith(json::array({material}));
  fixture::Capture capture;
  Material m = readMaterial(model, 0);
  std::string log = capture.text();
  // The prefix carries the name and, in brackets, the index, so the message can be traced to its
  // material. Exactly one is allowed: a fault reported twice fails as surely as one not reported.
  EXPECT_EQ(fixture::countOf(log, "WARNING: material \"Bad\" (0): "), 1) << log;
  // One newline means one line in all, so no message of another kind may come with the warning.
  EXPECT_EQ(fixture::countOf(log, "\n"), 1) << log;
  EXPECT_NE(log.find(c.warning), std::string::npos) << log;
  EXPECT_TRUE(m.doubleSided);
  c.check(m);
}

// Each row holds a single fault. A colour with one bad component falls back as a whole: (1, -0.5,
// 0, 1) gives (1, 1, 1, 1), not a mix of file and default. The checks also look at neighbouring
// values, to show that the fault did not spread.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMaterial,
    testing::Values(
        BadCase{"UnknownAlphaMode", {{"alphaMode", "GLASS"}}, "alphaMode \"GLASS\" is unknown",
                [](const Material& m) { EXPECT_EQ(m.alphaMode, AlphaMode::Opaque); }},
        BadCase{"NegativeFactor", {{"pbrMetallicRoughness", {{"metallicFactor", -1.0}}}},
                "metallicFactor",
                [](const Material& m) { EXPECT_EQ(m.metallicFactor, 1.0f); }},
        BadCase{"RoughnessAboveOne", {{"pbrMetallicRoughness", {{"roughnessFactor", 1.5}}}},
                "roughnessFactor",
                [](const Material& m) { EXPECT_EQ(m.roughnessFactor, 1.0f); }},
        BadCase{"NegativeColour",
                {{"pbrMetallicRoughness", {{"baseColorFactor", {1.0, -0.5, 0.0, 1.0}}}}},
                "baseColorFactor",
                [](const Material& m) { EXPECT_EQ(m.baseColorFactor, glm::vec4(1.0f)); }},
        BadCase{"NegativeEmissive", {{"emissiveFactor", {1.0, 1.0, -2.0}}}, "emissiveFactor",
                [](const Material& m) { EXPECT_EQ(m.emissiveFactor, glm::vec3(0.0f)); }},
        BadCase{"NegativeCutoff", {{"alphaMode", "MASK"}, {"alphaCutoff", -0.5}}, "alphaCutoff",
                [](const Material& m) {
                  // Only the cutoff falls back; the material is still masked.
                  EXPECT_EQ(m.alphaMode, AlphaMode::Mask);
                  EXPECT_EQ(m.alphaCutoff, 0.5f);
                }},
        BadCase{"MissingTexture",
                {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 7}}}}}},
                "baseColor texture 7 does not exist",
                [](const Material& m) { EXPECT_FALSE(m.baseColor.present()); }},
        BadCase{"MissingTexCoordSet", {{"emissiveTexture", {{"index", 1}, {"texCoord", 3}}}},
                "texCoord 3",
                [](const Material& m) {
                  // The texture exists and is kept; only the set it asks for, 3, is replaced by 0.
                  EXPECT_EQ(m.emissive.texture, 1);
                  EXPECT_EQ(m.emissive.texCoord, 0);
                }},
        // The layers' faults, each on its own.
        BadCase{"IorBelowOne", {{"extensions", {{"KHR_materials_ior", {{"ior", 0.5}}}}}},
                "the ior 0.500000 is below 1 (only 0 may be); the glTF default 1.500000 is used",
                [](const Material& m) { EXPECT_EQ(m.ior, 1.5f); }},
        BadCase{"NegativeThickness",
                {{"extensions",
                  {{"KHR_materials_transmission", {{"transmissionFactor", 1.0}}},
                   {"KHR_materials_volume", {{"thicknessFactor", -1.0}, {"attenuationDistance", 2.0}}}}}},
                "the thicknessFactor -1.000000 is out of range; the glTF default 0.000000 is used",
                [](const Material& m) {
                  // The bad thickness takes its default of 0, while the distance from the same
                  // extension and the transmission from another are kept as written.
                  EXPECT_EQ(m.thicknessFactor, 0.0f);
                  EXPECT_EQ(m.attenuationDistance, 2.0f);
                  EXPECT_EQ(m.transmissionFactor, 1.0f);
                }},
        BadCase{"ZeroAttenuationDistance",
                {{"extensions", {{"KHR_materials_volume", {{"attenuationDistance", 0.0}}}}}},
                "attenuationDistance 0.000000 is out of range",
                [](const Material& m) { EXPECT_TRUE(std::isinf(m.attenuationDistance)); }},
        BadCase{"TransmissionAboveOne",
                {{"extensions", {{"KHR_materials_transmission", {{"transmissionFactor", 1.5}}}}}},
                "transmissionFactor 1.500000 is out of range",
                [](const Material& m) { EXPECT_EQ(m.transmissionFactor, 0.0f); }},
        BadCase{"SheenColourAboveOne",
                {{"extensions",
                  {{"KHR_materials_sheen", {{"sheenColorFactor", {2.0, 0.0, 0.0}}, {"sheenRoughnessFactor", 0.5}}}}}},
                "sheenColorFactor holds the value 2.000000",
                [](const Material& m) {
                  // The colour goes back to black as a whole, and the roughness beside it stays.
                  EXPECT_EQ(m.sheenColorFactor, glm::vec3(0.0f));
                  EXPECT_EQ(m.sheenRoughnessFactor, 0.5f);
                }},
        // A reversed range is read the right way round.
        BadCase{"IridescenceRangeReversed",
                {{"extensions",
                  {{"KHR_materials_iridescence",
                    {{"iridescenceFactor", 1.0},
                     {"iridescenceThicknessMinimum", 500.0},
                     {"iridescenceThicknessMaximum", 200.0}}}}}},
                "the iridescence thickness range runs backwards; 200.000000 to 500.000000 nm is used",
                [](const Material& m) {
                  // The two ends, 500 and 200, change places. This is the fault where the file's
                  // own numbers are kept and not replaced by the defaults 100 and 400.
                  EXPECT_EQ(m.iridescenceThicknessMinimum, 200.0f);
                  EXPECT_EQ(m.iridescenceThicknessMaximum, 500.0f);
                  EXPECT_EQ(m.iridescenceFactor, 1.0f);
                }},
        BadCase{"MissingLayerTexture",
                {{"extensions",
                  {{"KHR_materials_clearcoat",
                    {{"clearcoatFactor", 1.0}, {"clearcoatTexture", {{"index", 9}}}}}}}},
                "the clearcoat texture 9 does not exist",
                [](const Material& m) {
                  // Losing the texture empties its slot only; the factor of 1 still gives a coat.
                  EXPECT_FALSE(m.clearcoat.present());
                  EXPECT_EQ(m.clearcoatFactor, 1.0f);
                }},
        // Six distinct layer textures: the sixth does not fit the shared units and is left out,
        // its factor standing.
        BadCase{"TooManyLayerTextures",
                {{"extensions",
                  {{"KHR_materials_specular", {{"specularColorTexture", {{"index", 0}}}}},
                   {"KHR_materials_clearcoat",
                    {{"clearcoatFactor", 1.0},
                     {"clearcoatTexture", {{"index", 1}}},
                     {"clearcoatRoughnessTexture", {{"index", 2}}},
                     {"clearcoatNormalTexture", {{"index", 3}}}}},
                   {"KHR_materials_sheen",
                    {{"sheenColorFactor", {1.0, 1.0, 1.0}}, {"sheenColorTexture", {{"index", 4}}}}},
                   {"KHR_materials_transmission",
                    {{"transmissionFactor", 0.5}, {"transmissionTexture", {{"index", 5}}}}}}}},
                "the transmissionTexture would need more than 5 texture units",
                [](const Material& m) {
                  // Textures 0 to 4, used by the specular, clearcoat and sheen slots, take the
                  // five units, so texture 5 finds none. The order in which slots are served
                  // decides which one loses: a change to it would drop another texture here.
                  EXPECT_FALSE(m.transmission.present());
                  EXPECT_EQ(m.transmissionFactor, 0.5f);
                  // The fifth texture still fits, so the limit is five and not four.
                  EXPECT_EQ(m.sheenColor.texture, 4);
                }}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// A file that requires every material extension read here loads, and its materials come through.
TEST(ReadMaterialExtensions, RequiredByTheFileTheyLoad) {
  // The loader has to accept each of these names when a file lists it as required.
  const char* names[] = {"KHR_materials_ior", "KHR_materials_specular",
                         "KHR_materials_pbrSpecularGlossiness", "KHR_materials_clearcoat",
                         "KHR_materials_sheen", "KHR_materials_transmission", "KHR_materials_volume",
                         "KHR_materials_iridescence", "KHR_materials_anisotropy",
                         "KHR_materials_dispersion"};
  // Built by hand instead of with modelWith, which has no way to add the lists of extensions.
  fixture::Gltf g;
  json extensions = json::object();
  for (const char* name : names) {
    g.doc["extensionsRequired"].push_back(name);
    // glTF wants a required extension to be listed as used too, so each name goes into both lists.
    g.doc["extensionsUsed"].push_back(name);
    extensions[name] = json::object();
  }
  // Replaces the empty object from the loop. A factor of 1 differs from the default of 0, so
  // finding it below proves that the extension was read and not merely tolerated.
  extensions["KHR_materials_clearcoat"] = {{"clearcoatFactor", 1.0}};
  g.doc["materials"] = json::array({{{"name", "All"}, {"extensions", extensions}}});
  tinygltf::Model model;
  fixture::Capture capture;
  // Fatal here, unlike in modelWith: without a loaded model the checks below would say nothing.
  // This capture spans both loading and reading.
  ASSERT_TRUE(readGltfFile(g.write("required_layers.gltf"), model)) << capture.text();
  Material m = readMaterial(model, 0);
  // Only warnings are ruled out, since the captured text also takes in what loading may print.
  EXPECT_EQ(capture.text().find("WARNING"), std::string::npos) << capture.text();
  EXPECT_EQ(m.clearcoatFactor, 1.0f);
  // The extension's object is empty, and its presence alone is enough to switch the workflow.
  EXPECT_TRUE(m.specularGlossiness);
}

TEST(ReadMaterialIndex, OutsideTheListIsTheDefaultWithAWarning) {
  // The one material in the file is BLEND, so that falling back to material 0 by mistake would
  // show in the alpha mode.
  tinygltf::Model model = modelWith(json::array({{{"alphaMode", "BLEND"}}}));
  fixture::Capture capture;
  // -1 is how tinygltf marks an index the file left out. Having no material is valid, so the
  // default comes without a message.
  Material none = readMaterial(model, -1);
  EXPECT_EQ(capture.text(), "");
  Material missing = readMaterial(model, 4);
  // Compared in full, newline included, so it also proves that the earlier read of -1 added
  // nothing.
  EXPECT_EQ(capture.text(), "WARNING: material 4 does not exist; the glTF default material is used\n");
  EXPECT_EQ(none.alphaMode, AlphaMode::Opaque);
  EXPECT_EQ(missing.alphaMode, AlphaMode::Opaque);
}

// One row of the sampler table: the file's only sampler, the texture to read it through, and the
// state expected.
struct SamplerCase {
  const char* name;
  json sampler;
  // Texture 2 names the sampler; any other texture, such as 0, has none.
  int texture;
  // Filled in the order wrapS, wrapT, minFilter, magFilter, using the same GL numbers as the file.
  TextureSampler expected;
  // Follows from the minifying filter: true for 9987 and 9984, which read mipmaps, and false for
  // 9728, which does not.
  bool mipmaps;
  const char* warning;  // "" for none
};

class ReadSampler : public testing::TestWithParam<SamplerCase> {};

TEST_P(ReadSampler, GivesGlState) {
  const SamplerCase& c = GetParam();
  // The material list is empty, since readTextureSampler goes from the texture to its sampler and
  // needs no material.
  tinygltf::Model model = modelWith(json::array(), json::array({c.sampler}));
  fixture::Capture capture;
  TextureSampler s = readTextureSampler(model, c.texture);
  EXPECT_EQ(s.wrapS, c.expected.wrapS);
  EXPECT_EQ(s.wrapT, c.expected.wrapT);
  EXPECT_EQ(s.minFilter, c.expected.minFilter);
  EXPECT_EQ(s.magFilter, c.expected.magFilter);
  EXPECT_EQ(s.usesMipmaps(), c.mipmaps);
  // An empty string in the row asks for silence. Otherwise the text must appear somewhere in the
  // log; how often is not checked here.
  if (*c.warning == '\0') EXPECT_EQ(capture.text(), "");
  else EXPECT_NE(capture.text().find(c.warning), std::string::npos) << capture.text();
}

// In the first row the sampler clamps, but texture 0 does not name it, so the texture still
// repeats: a sampler must not leak to textures without one. In the last row only the unknown wrapS
// falls back to 10497, while the minFilter 9984 from the same sampler is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSampler,
    testing::Values(
        SamplerCase{"NoSamplerRepeatsTrilinear", {{"wrapS", 33071}}, 0,
                    {10497, 10497, 9987, 9729}, true, ""},
        SamplerCase{"ClampMirrorNearest",
                    {{"wrapS", 33071}, {"wrapT", 33648}, {"minFilter", 9728}, {"magFilter", 9728}},
                    2, {33071, 33648, 9728, 9728}, false, ""},
        SamplerCase{"FiltersLeftOut", {{"wrapT", 33071}}, 2, {10497, 33071, 9987, 9729}, true, ""},
        SamplerCase{"UnknownWrap", {{"wrapS", 1234}, {"minFilter", 9984}}, 2,
                    {10497, 10497, 9984, 9729}, true, "unknown wrapS 1234"}),
    [](const testing::TestParamInfo<SamplerCase>& info) { return std::string(info.param.name); });

}  // namespace
