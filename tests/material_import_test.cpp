#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <tiny_gltf.h>

#include "scene/material_import.h"
#include "scene/scene_loader.h"
#include "scene_fixtures.h"

namespace {

using fixture::json;

// A file with three textures (texture 2 with sampler 0) and the given materials and samplers.
tinygltf::Model modelWith(const json& materials, const json& samplers = json::array()) {
  fixture::Gltf g;
  g.doc["textures"] = json::array({json::object(), json::object(), {{"sampler", 0}}});
  if (!samplers.empty()) g.doc["samplers"] = samplers;
  g.doc["materials"] = materials;
  tinygltf::Model model;
  fixture::Capture quiet;
  EXPECT_TRUE(readGltfFile(g.write("materials.gltf"), model)) << quiet.text();
  return model;
}

glm::vec2 apply(const glm::mat3& m, glm::vec2 uv) { return glm::vec2(m * glm::vec3(uv, 1.0f)); }

struct ReadCase {
  const char* name;
  json material;
  std::function<void(const Material&)> check;
};

class ReadMaterial : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadMaterial, ReadsWhatTheFileSays) {
  const ReadCase& c = GetParam();
  tinygltf::Model model = modelWith(json::array({c.material}));
  fixture::Capture capture;
  Material m = readMaterial(model, 0);
  EXPECT_EQ(capture.text(), "");
  c.check(m);
}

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
                   EXPECT_EQ(m.alphaCutoff, 0.5f);
                   EXPECT_FALSE(m.doubleSided);
                   EXPECT_FALSE(m.unlit);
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
                   EXPECT_EQ(m.metallicRoughness.texCoord, 0);
                   EXPECT_EQ(m.normal.texture, 0);
                   EXPECT_EQ(m.normal.scale, 0.5f);
                   EXPECT_EQ(m.occlusion.scale, 0.25f);
                   EXPECT_EQ(m.emissive.texture, 0);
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
                   EXPECT_TRUE(m.baseColor.transformed);
                   EXPECT_EQ(m.baseColor.texCoord, 1);
                   glm::vec2 a = apply(m.baseColor.transform, glm::vec2(1.0f, 0.0f));
                   glm::vec2 b = apply(m.baseColor.transform, glm::vec2(0.0f, 1.0f));
                   EXPECT_NEAR(a.x, 0.5f, 1e-5f);
                   EXPECT_NEAR(a.y, -2.0f, 1e-5f);
                   EXPECT_NEAR(b.x, 3.5f, 1e-5f);
                   EXPECT_NEAR(b.y, 0.0f, 1e-5f);
                 }}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Each fault: one warning naming the material and the value, the glTF default in its place, the
// rest of the material as written.
struct BadCase {
  const char* name;
  json material;
  const char* warning;
  std::function<void(const Material&)> check;
};

class BadMaterial : public testing::TestWithParam<BadCase> {};

TEST_P(BadMaterial, WarnsOnceAndTakesTheDefault) {
  const BadCase& c = GetParam();
  json material = c.material;
  material["name"] = "Bad";
  material["doubleSided"] = true;  // the part the fault does not touch
  tinygltf::Model model = modelWith(json::array({material}));
  fixture::Capture capture;
  Material m = readMaterial(model, 0);
  std::string log = capture.text();
  EXPECT_EQ(fixture::countOf(log, "WARNING: material \"Bad\" (0): "), 1) << log;
  EXPECT_EQ(fixture::countOf(log, "\n"), 1) << log;
  EXPECT_NE(log.find(c.warning), std::string::npos) << log;
  EXPECT_TRUE(m.doubleSided);
  c.check(m);
}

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
                  EXPECT_EQ(m.emissive.texture, 1);
                  EXPECT_EQ(m.emissive.texCoord, 0);
                }}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(ReadMaterialIndex, OutsideTheListIsTheDefaultWithAWarning) {
  tinygltf::Model model = modelWith(json::array({{{"alphaMode", "BLEND"}}}));
  fixture::Capture capture;
  Material none = readMaterial(model, -1);
  EXPECT_EQ(capture.text(), "");
  Material missing = readMaterial(model, 4);
  EXPECT_EQ(capture.text(), "WARNING: material 4 does not exist; the glTF default material is used\n");
  EXPECT_EQ(none.alphaMode, AlphaMode::Opaque);
  EXPECT_EQ(missing.alphaMode, AlphaMode::Opaque);
}

struct SamplerCase {
  const char* name;
  json sampler;
  int texture;
  TextureSampler expected;
  bool mipmaps;
  const char* warning;  // "" for none
};

class ReadSampler : public testing::TestWithParam<SamplerCase> {};

TEST_P(ReadSampler, GivesGlState) {
  const SamplerCase& c = GetParam();
  tinygltf::Model model = modelWith(json::array(), json::array({c.sampler}));
  fixture::Capture capture;
  TextureSampler s = readTextureSampler(model, c.texture);
  EXPECT_EQ(s.wrapS, c.expected.wrapS);
  EXPECT_EQ(s.wrapT, c.expected.wrapT);
  EXPECT_EQ(s.minFilter, c.expected.minFilter);
  EXPECT_EQ(s.magFilter, c.expected.magFilter);
  EXPECT_EQ(s.usesMipmaps(), c.mipmaps);
  if (*c.warning == '\0') EXPECT_EQ(capture.text(), "");
  else EXPECT_NE(capture.text().find(c.warning), std::string::npos) << capture.text();
}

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
