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
  // Every feature a material can ask for has a name.
  for (int bit = 0; bit < feature::count; ++bit)
    EXPECT_NE(std::string(featureDefineName(bit)), "") << bit;
}

struct FeatureCase {
  const char* name;
  Material material;
  bool colors;
  bool tangents;
  std::uint32_t expected;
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
                    false, feature::alphaBlend}),
    [](const testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.name); });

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
