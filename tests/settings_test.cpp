#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/settings.h"
#include "stdout_capture.h"

namespace {

struct SettingsCase {
  const char* name;
  std::string fileText;
  std::function<void(Settings&)> expect;  // edits the defaults into the expected record
};

void expectSameSettings(const Settings& actual, const Settings& expected) {
  EXPECT_EQ(actual.windowTitle, expected.windowTitle);
  EXPECT_EQ(actual.fullscreen, expected.fullscreen);
  EXPECT_EQ(actual.windowHeight, expected.windowHeight);
  EXPECT_EQ(actual.windowWidth, expected.windowWidth);
  EXPECT_EQ(actual.msaaSamples, expected.msaaSamples);
  EXPECT_FLOAT_EQ(actual.cameraFov, expected.cameraFov);
  EXPECT_FLOAT_EQ(actual.cameraNear, expected.cameraNear);
  EXPECT_FLOAT_EQ(actual.cameraFar, expected.cameraFar);
  EXPECT_FLOAT_EQ(actual.ssaoBias, expected.ssaoBias);
  EXPECT_FLOAT_EQ(actual.ssaoRadius, expected.ssaoRadius);
  EXPECT_FLOAT_EQ(actual.ssaoStrength, expected.ssaoStrength);
  EXPECT_EQ(actual.ssaoSampleSize, expected.ssaoSampleSize);
  EXPECT_FLOAT_EQ(actual.shadowBias, expected.shadowBias);
  EXPECT_EQ(actual.shadowSamples, expected.shadowSamples);
  EXPECT_EQ(actual.shadowMapSize, expected.shadowMapSize);
  EXPECT_EQ(actual.scenePath, expected.scenePath);
  EXPECT_EQ(actual.environmentPath, expected.environmentPath);
  EXPECT_FLOAT_EQ(actual.environmentIntensity, expected.environmentIntensity);
  EXPECT_FLOAT_EQ(actual.environmentRotation, expected.environmentRotation);
  EXPECT_EQ(actual.environmentBackground, expected.environmentBackground);
  EXPECT_FLOAT_EQ(actual.exposure, expected.exposure);
  EXPECT_EQ(actual.bloom, expected.bloom);
  EXPECT_FLOAT_EQ(actual.bloomStrength, expected.bloomStrength);
}

const SettingsCase cases[] = {
    {"EmptyFileGivesDefaults", "", [](Settings&) {}},
    {"HexWidth", "[window]\nwidth = 0x400\n", [](Settings& s) { s.windowWidth = 1024; }},
    {"OctalWidth", "[window]\nwidth = 010\n", [](Settings& s) { s.windowWidth = 8; }},
    {"IntegerParseStopsAtPoint", "[window]\nheight = 720.5\n",
     [](Settings& s) { s.windowHeight = 720; }},
    {"IntegerWithoutDigitsKeepsDefault", "[window]\nmsaa = abc\nwidth = \n",
     [](Settings&) {}},
    {"SectionAndKeyIgnoreCase", "[SSAO]\nSampleSize = 24.9\n",
     [](Settings& s) { s.ssaoSampleSize = 24; }},
    {"BooleanWords", "[window]\nfullscreen = Yes\n", [](Settings& s) { s.fullscreen = true; }},
    {"UnknownBooleanKeepsDefault", "[window]\nfullscreen = y\n", [](Settings&) {}},
    {"FovInDegrees", "[camera]\nfov = 90\n",
     [](Settings& s) { s.cameraFov = static_cast<float>(90.0) * 0.0174533f; }},
    {"UnparsableFovKeepsDefault", "[camera]\nfov = abc\n", [](Settings&) {}},
    {"InlineCommentAfterBlank", "[window]\nwidth = 800 ; narrow\n",
     [](Settings& s) { s.windowWidth = 800; }},
    {"SemicolonRightAfterNumber", "[window]\nwidth = 800;x\n",
     [](Settings& s) { s.windowWidth = 800; }},
    {"RepeatedKeyJoinsLines", "[window]\ntitle = A\ntitle = B\n",
     [](Settings& s) { s.windowTitle = "A\nB"; }},
    {"IndentedLineContinuesValue", "[window]\ntitle = A\n\n  B\n",
     [](Settings& s) { s.windowTitle = "A\nB"; }},
    {"TruncatedReals", "[shadows]\nsize = 2e3\nsamples = 15.9\n[ssao]\nsampleSize = -2.5\n",
     [](Settings& s) {
       s.shadowMapSize = 2000;
       s.shadowSamples = 15;
       s.ssaoSampleSize = -2;
     }},
    {"RealsNarrowed", "[camera]\nnear=0.3\nfar=1e3\n[ssao]\nbias=0.01\nradius=1.5\n"
                      "strength=3\n[shadows]\nbias=0.2\n",
     [](Settings& s) {
       s.cameraNear = static_cast<float>(0.3);
       s.cameraFar = 1000.0f;
       s.ssaoBias = static_cast<float>(0.01);
       s.ssaoRadius = 1.5f;
       s.ssaoStrength = 3.0f;
       s.shadowBias = static_cast<float>(0.2);
     }},
    {"StringsKeptAsWritten", "[window]\ntitle = My Demo\n[scene]\npath = assets/x.gltf\n",
     [](Settings& s) {
       s.windowTitle = "My Demo";
       s.scenePath = "assets/x.gltf";
     }},
    // A broken section line is skipped and the section in force stays.
    {"SyntaxErrorLineSkipped", "[window]\n[broken\nwidth = 640\n",
     [](Settings& s) { s.windowWidth = 640; }},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF[window]\nwidth = 640\n",
     [](Settings& s) { s.windowWidth = 640; }},
    // Lines are read 199 characters at a time; the rest becomes a line of its own.
    {"LongLineCut", "[window]\ntitle = " + std::string(250, 'x') + "\n",
     [](Settings& s) { s.windowTitle = std::string(199 - 8, 'x'); }},
    // Out of the 32-bit range: saturated rather than wrapped; NaN keeps the default.
    {"HugeValuesSaturate", "[window]\nwidth = 0x100000000\n[shadows]\nsize = 1e30\nsamples = nan\n",
     [](Settings& s) { s.windowWidth = INT_MAX; s.shadowMapSize = INT_MAX; }},
    {"EnvironmentAndPost",
     "[environment]\npath = sky.hdr\nintensity = 0.5\nrotation = -90\nbackground = off\n"
     "[post]\nexposure = 2\nbloom = no\nbloomStrength = 0.25\n",
     [](Settings& s) {
       s.environmentPath = "sky.hdr";
       s.environmentIntensity = 0.5f;
       s.environmentRotation = -90.0f;
       s.environmentBackground = false;
       s.exposure = 2.0f;
       s.bloom = false;
       s.bloomStrength = 0.25f;
     }},
    // Scales of light never go negative or undefined; the bloom never takes more than all light.
    {"LightScalesKeepSense",
     "[environment]\nintensity = -1\nrotation = nan\n[post]\nexposure = inf\nbloomStrength = 7\n",
     [](Settings& s) { s.bloomStrength = 1.0f; }},
};

class SettingsFile : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFile, ReadsAsExpected) {
  const SettingsCase& c = GetParam();
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / (std::string("vorbel_settings_") + c.name + ".ini");
  {
    std::ofstream file(path, std::ios::binary);
    file << c.fileText;
  }
  Settings actual;
  actual.windowTitle = "garbage";
  StdoutCapture capture;
  EXPECT_TRUE(loadSettings(path.string(), actual));
  EXPECT_EQ(capture.text(), "");
  Settings expected;
  c.expect(expected);
  expectSameSettings(actual, expected);
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFile, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, DefaultFovIsAThirdOfPi) {
  Settings s;
  EXPECT_NEAR(s.cameraFov, M_PI / 3.0, 1e-6);
  Settings wide;
  wide.cameraFov = static_cast<float>(90.0) * 0.0174533f;
  EXPECT_NEAR(wide.cameraFov, M_PI / 2.0, 1e-6);
}

TEST(Settings, MissingFileWarnsAndGivesDefaults) {
  Settings actual;
  actual.windowWidth = 3;
  StdoutCapture capture;
  EXPECT_FALSE(loadSettings("no/such/dir/settings.ini", actual));
  EXPECT_EQ(capture.text(), "WARNING: no/such/dir/settings.ini not found! Using defaults instead.\n");
  expectSameSettings(actual, Settings{});
}

// The shipped file holds every default, except that the demo plays under its night sky.
TEST(Settings, ShippedFileHoldsTheDefaults) {
  Settings actual;
  ASSERT_TRUE(loadSettings(VORBEL_SOURCE_DIR "/assets/settings.ini", actual));
  Settings expected;
  expected.environmentPath = "assets/textures/night_sky.hdr";
  expectSameSettings(actual, expected);
}

}  // namespace
