#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "render/shader_source.h"
#include "scene/material.h"

namespace {

IncludeReader from(const std::map<std::string, std::string>& files) {
  return [files](const std::string& name) -> std::optional<std::string> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

struct ComposeCase {
  const char* name;
  std::string text;
  std::string defines;
  std::map<std::string, std::string> files;
  std::string expected;
  std::string missing;
};

class ComposeShaderSource : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeShaderSource, Composes) {
  const ComposeCase& c = GetParam();
  std::string missing;
  EXPECT_EQ(composeShaderSource(c.text, c.defines, from(c.files), &missing), c.expected);
  EXPECT_EQ(missing, c.missing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeShaderSource,
    testing::Values(
        // Defines go after #version (which must stay the first line) and numbering resumes at 2.
        ComposeCase{"DefinesAfterVersion", "#version 430 core\nvoid main() {}\n",
                    "#define A\n#define B\n", {},
                    "#version 430 core\n#define A\n#define B\n#line 2\nvoid main() {}\n", ""},
        ComposeCase{"NoVersion", "void main() {}\n", "#define A\n", {},
                    "#define A\nvoid main() {}\n", ""},
        // An include is replaced in place, line numbers of the including file kept after it.
        ComposeCase{"Include", "#version 430\n#include \"c.glsl\"\nint x;\n", "",
                    {{"c.glsl", "float f();\n"}},
                    "#version 430\n#line 2\n#line 1\nfloat f();\n#line 3\nint x;\n", ""},
        // Nested includes; a file included twice is pulled in once.
        ComposeCase{"NestedOnce", "#include \"a\"\n#include \"b\"\n", "",
                    {{"a", "#include \"b\"\nA\n"}, {"b", "B\n"}},
                    "#line 1\n#line 1\nB\n#line 2\nA\n#line 2\n// #include \"b\" (already included)\n",
                    ""},
        // A missing file keeps the directive, so the compiler reports it too.
        ComposeCase{"Missing", "  #include \"gone.glsl\"\nx\n", "", {},
                    "  #include \"gone.glsl\"\nx\n", "gone.glsl"}),
    [](const testing::TestParamInfo<ComposeCase>& info) { return std::string(info.param.name); });

TEST(FeatureDefines, OneLinePerBitInBitOrder) {
  EXPECT_EQ(featureDefines(0), "");
  EXPECT_EQ(featureDefines(feature::alphaMask | feature::baseColorMap),
            "#define BASE_COLOR_MAP\n#define ALPHA_MASK\n");
  // Every feature a material can ask for has a name, the layers' too (bits 32 and up).
  for (int bit = 0; bit < feature::count; ++bit)
    EXPECT_NE(std::string(featureDefineName(bit)), "") << bit;
  for (int bit = feature::firstLayerBit; bit < feature::layerBitEnd; ++bit)
    EXPECT_NE(std::string(featureDefineName(bit)), "") << bit;
  EXPECT_EQ(featureDefines(feature::clearcoat | feature::layerMap(2) | feature::alphaMask),
            "#define ALPHA_MASK\n#define CLEARCOAT\n#define CLEARCOAT_MAP\n#define CLEARCOAT_MAP_BINDING 35\n");
  // A pair packed into one image: the second texture reads the first one's sampler, which alone
  // has a unit.
  EXPECT_EQ(featureDefines(feature::sheen | feature::layerMap(5) | feature::layerMap(6) |
                           feature::layerShare(2) | feature::layerMap(11)),
            "#define SHEEN\n#define SHEEN_COLOR_MAP\n#define SHEEN_ROUGHNESS_MAP\n"
            "#define ANISOTROPY_MAP\n#define SHEEN_ROUGHNESS_SHARED\n"
            "#define SHEEN_COLOR_MAP_BINDING 35\n#define ANISOTROPY_MAP_BINDING 36\n");
}

struct FeatureCase {
  const char* name;
  Material material;
  bool colors;
  bool tangents;
  std::uint64_t expected;
};

Material with(void (*edit)(Material&)) {
  Material m;
  edit(m);
  return m;
}

class MaterialFeatures : public testing::TestWithParam<FeatureCase> {};

TEST_P(MaterialFeatures, AskOnlyForWhatIsUsed) {
  const FeatureCase& c = GetParam();
  EXPECT_EQ(materialFeatures(c.material, c.colors, c.tangents), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialFeatures,
    testing::Values(
        FeatureCase{"FactorsOnly", Material{}, false, false, 0},
        FeatureCase{"ColoursAndUnusedTangents", Material{}, true, true, feature::vertexColor},
        FeatureCase{"NormalMapWithTangents",
                    with([](Material& m) { m.normal.texture = 0; }), false, true,
                    feature::normalMap | feature::vertexTangent},
        FeatureCase{"SecondSetAndTransform",
                    with([](Material& m) {
                      m.emissive.texture = 1;
                      m.emissive.texCoord = 1;
                      m.occlusion.texture = 2;
                      m.occlusion.transformed = true;
                    }),
                    false, false,
                    feature::emissiveMap | feature::occlusionMap | feature::texCoord1 |
                        feature::textureTransform},
        // Occlusion in the red channel of the metallic-roughness texture, read the same way.
        FeatureCase{"PackedOcclusion",
                    with([](Material& m) { m.occlusion.texture = m.metallicRoughness.texture = 3; }),
                    false, false,
                    feature::metallicRoughnessMap | feature::occlusionMap |
                        feature::occlusionInMetallicRoughness},
        FeatureCase{"SameImageOtherSet",
                    with([](Material& m) {
                      m.occlusion.texture = m.metallicRoughness.texture = 3;
                      m.occlusion.texCoord = 1;
                    }),
                    false, false,
                    feature::metallicRoughnessMap | feature::occlusionMap | feature::texCoord1},
        FeatureCase{"SameImageOtherTransform",
                    with([](Material& m) {
                      m.occlusion.texture = m.metallicRoughness.texture = 3;
                      m.occlusion.transformed = true;
                      m.occlusion.transform[2] = glm::vec3(0.5f, 0.0f, 1.0f);
                    }),
                    false, false,
                    feature::metallicRoughnessMap | feature::occlusionMap |
                        feature::textureTransform},
        FeatureCase{"UnlitReadsBaseColourOnly",
                    with([](Material& m) {
                      m.unlit = true;
                      m.baseColor.texture = 0;
                      m.normal.texture = 1;
                      m.metallicRoughness.texture = 2;
                    }),
                    false, true, feature::unlit | feature::baseColorMap},
        FeatureCase{"Mask", with([](Material& m) { m.alphaMode = AlphaMode::Mask; }), false,
                    false, feature::alphaMask},
        FeatureCase{"Blend", with([](Material& m) { m.alphaMode = AlphaMode::Blend; }), false,
                    false, feature::alphaBlend},
        // Layers at the values that change nothing ask for nothing: the core programs draw them.
        FeatureCase{"NeutralLayers",
                    with([](Material& m) {
                      m.ior = 1.5f;
                      m.clearcoat.texture = 0;  // factor 0: no coat
                      m.sheenRoughnessFactor = 0.5f;  // black sheen
                      m.thicknessFactor = 1.0f;  // no transmission: no volume
                      m.dispersion = 1.0f;
                    }),
                    false, true, 0},
        FeatureCase{"IorAndSpecular",
                    with([](Material& m) {
                      m.ior = 1.0f;
                      m.specularFactor = 0.5f;
                      m.specularColor.texture = 1;
                      m.specularColor.texCoord = 1;
                    }),
                    false, false,
                    feature::ior | feature::specular | feature::layerMap(1) | feature::texCoord1},
        // Specular-glossiness reads its textures through the base colour and metallic-roughness
        // slots; the ior and specular layers have no say.
        FeatureCase{"SpecularGlossiness",
                    with([](Material& m) {
                      m.specularGlossiness = true;
                      m.ior = 1.0f;
                      m.specular.texture = 0;
                      m.metallicRoughness.texture = 2;
                    }),
                    false, false, feature::specularGlossiness | feature::metallicRoughnessMap},
        // Tangents serve the coat's normal map and the anisotropy as they serve the normal map.
        FeatureCase{"CoatNormalAndGrainTakeTangents",
                    with([](Material& m) {
                      m.clearcoatFactor = 1.0f;
                      m.clearcoatNormal.texture = 0;
                      m.anisotropyStrength = 0.5f;
                      m.anisotropy.texture = 1;
                      m.anisotropy.transformed = true;
                    }),
                    false, true,
                    feature::clearcoat | feature::layerMap(4) | feature::anisotropy |
                        feature::layerMap(11) | feature::textureTransform | feature::vertexTangent},
        FeatureCase{"VolumeAndDispersionOnlyWithTransmission",
                    with([](Material& m) {
                      m.transmissionFactor = 1.0f;
                      m.thicknessFactor = 0.5f;
                      m.thickness.texture = 0;
                      m.dispersion = 0.3f;
                    }),
                    false, false,
                    feature::transmission | feature::volume | feature::dispersion |
                        feature::layerMap(8)},
        FeatureCase{"UnlitHasNoLayers",
                    with([](Material& m) {
                      m.unlit = true;
                      m.clearcoatFactor = 1.0f;
                      m.transmissionFactor = 1.0f;
                    }),
                    false, false, feature::unlit}),
    [](const testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.name); });

// The layers' textures share five units: a layer's two textures packed into one image read the
// same way (or the alpha beside either form) take one unit; as colour and as data, or in two
// layers, two. The program variant carries the same assignment.
TEST(ExtensionTextureUnits, ShareUnitsByTextureAndForm) {
  Material m;
  m.clearcoatFactor = 1.0f;
  m.clearcoat.texture = 3;
  m.clearcoatRoughness.texture = 3;  // R and G of one image: one unit
  m.sheenColorFactor = glm::vec3(1.0f);
  m.sheenColor.texture = 4;           // colour
  m.sheenRoughness.texture = 4;       // its alpha: the same unit
  m.specularColor.texture = 3;        // texture 3 as colour: a unit of its own
  m.transmissionFactor = 0.0f;
  m.transmission.texture = 5;         // no transmission: no unit
  m.iridescenceFactor = 1.0f;
  m.iridescence.texture = 3;          // texture 3 in another layer: a unit of its own
  m.iridescenceThickness.texture = 5;
  std::array<int, kExtensionTextureCount> units = extensionTextureUnits(m);
  EXPECT_EQ(units[1], 0);   // specular colour comes first in the list
  EXPECT_EQ(units[2], 1);
  EXPECT_EQ(units[3], 1);
  EXPECT_EQ(units[5], 2);
  EXPECT_EQ(units[6], 2);
  EXPECT_EQ(units[7], -1);
  EXPECT_EQ(units[0], -1);
  EXPECT_EQ(units[9], 3);
  EXPECT_EQ(units[10], 4);
  std::uint64_t f = materialFeatures(m, false, false);
  EXPECT_EQ(extensionTextureUnits(f), units);
  EXPECT_NE(f & feature::layerShare(1), 0u);   // clearcoat roughness
  EXPECT_NE(f & feature::layerShare(2), 0u);   // sheen roughness
  EXPECT_EQ(f & feature::layerShare(4), 0u);   // iridescence thickness
  EXPECT_TRUE(isTransmissive(with([](Material& t) { t.transmissionFactor = 0.2f; })));
  EXPECT_FALSE(isTransmissive(m));
}

}  // namespace

// GL refuses every draw of a program in which two samplers of different types share a texture
// unit. The shared files are included into many programs, so every fixed binding in the shader
// folder keeps one sampler type per unit (the joint matrices once sat on the image light's unit).
TEST(ShaderBindings, EveryFixedUnitHoldsOneSamplerType) {
  const std::regex binding(R"(layout\s*\(\s*binding\s*=\s*(\d+)\s*\)\s*uniform\s+(\w+)\s+(\w+))");
  std::map<int, std::pair<std::string, std::string>> typeOfUnit;  // unit -> (type, where)
  int seen = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VORBEL_SOURCE_DIR) + "/assets/shader")) {
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    std::string source = text.str();
    for (std::sregex_iterator m(source.begin(), source.end(), binding), end; m != end; ++m) {
      ++seen;
      int unit = std::stoi((*m)[1]);
      std::string type = (*m)[2], where = entry.path().filename().string() + " " + (*m)[3].str();
      auto [it, fresh] = typeOfUnit.emplace(unit, std::make_pair(type, where));
      EXPECT_TRUE(fresh || it->second.first == type)
          << "unit " << unit << ": " << it->second.first << " in " << it->second.second << ", "
          << type << " in " << where;
    }
  }
  EXPECT_GE(seen, 10);  // the lit programs' maps, at least
}
