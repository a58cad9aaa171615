/*
 * Tests how INI text becomes a settings record, in two separate stages. Loading or parsing turns
 * text into values over a set of defaults and a quality preset, and lets out-of-range numbers
 * through; bounding then clamps them to fixed and device limits and prints a warning for what it
 * changed. One table goes through real temporary files and compares whole records, the other
 * parses strings in memory and checks a single field plus the exact console output. Expected
 * records start from a default-constructed one and are edited, so a case states only its
 * differences. Output capture has to begin before the call whose printing is examined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/settings.h"
#include "stdout_capture.h"

namespace {

// One row of the file-reading table. A row says only how the result differs from the defaults, so
// changing a default does not mean rewriting the rows that leave that field alone.
struct SettingsCase {
  // Becomes both the test's name suffix and part of the temporary file's name, so it must be
  // unique and hold only letters, digits and underscores, as GoogleTest demands of parameter
  // names.
  const char* name;
  // An owning string, not a pointer, because the long-line row builds its text by concatenation
  // and a pointer into that temporary would dangle.
  std::string fileText;
  std::function<void(Settings&)> expect;  // edits the defaults into the expected record
};

// Compares field by field with non-fatal checks, so one run reports all the differences at once. A
// field added to Settings goes untested until it gets a line here. Floats are compared to within 4
// units in the last place, which absorbs rounding in the conversions.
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
  EXPECT_EQ(actual.renderPreset, expected.renderPreset);
  EXPECT_FLOAT_EQ(actual.renderScale, expected.renderScale);
  EXPECT_EQ(actual.targetFps, expected.targetFps);
  EXPECT_FLOAT_EQ(actual.waterViewScale, expected.waterViewScale);
}

// The settings a preset gives, as the preset table holds them.
void usePreset(Settings& s, const char* name) {
  // Copies straight from the table instead of calling applyQualityPreset, so the expected record
  // does not depend on the function that the preset tests exercise. It overwrites all the fields
  // it handles, so a row must call it before setting its own overrides.
  for (const QualityPreset& p : qualityPresets) {
    if (std::string(p.name) != name) continue;
    // Takes the table's spelling, so a file that says "Ultra" is expected to end up with the name
    // "ultra".
    s.renderPreset = p.name;
    s.msaaSamples = p.msaaSamples;
    s.shadowMapSize = p.shadowMapSize;
    s.shadowSamples = p.shadowSamples;
    s.ssaoSampleSize = p.ssaoSampleSize;
    s.waterViewScale = p.waterViewScale;
    s.bloom = p.bloom;
    s.renderScale = p.renderScale;
    return;
  }
  // Reached only when no name matched. The failure is recorded but does not stop the test, and the
  // record is left as it was.
  ADD_FAILURE() << "no preset " << name;
}

// The window numbers follow integer rules: 0x and a leading 0 choose the base and reading stops at
// the first character that does not fit, so 720.5 gives 720 and 800;x gives 800. The shadow and
// SSAO counts are read as reals and then cut, so 24.9 gives 24. Text without a usable number
// leaves the earlier value in place.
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
       // Shows that this key is read as a real: an integer parse of 2e3 would stop at the e and
       // give 2.
       s.shadowMapSize = 2000;
       s.shadowSamples = 15;
       // Truncation goes toward zero, where rounding down would give -3. The negative count also
       // shows that loading does not clamp; the bounds table has boundSettings raise -2 to 0.
       s.ssaoSampleSize = -2;
     }},
    {"RealsNarrowed", "[camera]\nnear=0.3\nfar=1e3\n[ssao]\nbias=0.01\nradius=1.5\n"
                      "strength=3\n[shadows]\nbias=0.2\n",
     [](Settings& s) {
       // The value is parsed as a double and then narrowed, so the expectation takes the same
       // route.
       s.cameraNear = static_cast<float>(0.3);
       s.cameraFar = 1000.0f;
       s.ssaoBias = static_cast<float>(0.01);
       s.ssaoRadius = 1.5f;
       s.ssaoStrength = 3.0f;
       s.shadowBias = static_cast<float>(0.2);
     }},
    {"StringsKeptAsWritten", "[window]\ntitle = My Demo\n[scene]\npath = assets/x.gltf\n",
     [](Settings& s) {
       // Blanks around the equals sign are dropped while the one inside the value survives.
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
       // Covers the false words off and no, and a negative angle that is stored as given, not
       // wrapped into 0 to 360.
       s.environmentPath = "sky.hdr";
       s.environmentIntensity = 0.5f;
       s.environmentRotation = -90.0f;
       s.environmentBackground = false;
       s.exposure = 2.0f;
       s.bloom = false;
       s.bloomStrength = 0.25f;
     }},
    {"PresetLow", "[render]\npreset = low\n", [](Settings& s) { usePreset(s, "low"); }},
    {"PresetMedium", "[render]\npreset = medium\n", [](Settings& s) { usePreset(s, "medium"); }},
    {"PresetUltraAnyCase", "[RENDER]\nPreset = Ultra\n", [](Settings& s) { usePreset(s, "ultra"); }},
    {"PresetHighIsTheDefaults", "[render]\npreset = high\n", [](Settings&) {}},
    // A key the file names wins over its preset, whether its line comes before or after the
    // preset's; the keys it does not name keep the preset's values.
    {"ExplicitKeysAfterPreset",
     "[render]\npreset = low\nscale = 0.8\n[window]\nmsaa = 4\n[post]\nbloom = on\n[water]\n"
     "viewScale = 0.9\n",
     [](Settings& s) {
       // The preset goes in first and the named keys on top, which is the precedence the loader
       // must reach whatever the order of the lines.
       usePreset(s, "low");
       s.renderScale = 0.8f;
       // The size at full scale is 256 / 0.5 = 512, and 512 * 0.8 = 409.6, rounded to the nearest
       // whole number, is 410. Truncation would give 409.
       s.shadowMapSize = 410;  // low's 256 at its 0.5, scaled to 0.8
       s.msaaSamples = 4;
       s.bloom = true;
       s.waterViewScale = 0.9f;
     }},
    {"ExplicitKeysBeforePreset",
     "[shadows]\nsamples = 15\nsize = 2048\n[ssao]\nsampleSize = 4\n[render]\npreset = low\n",
     [](Settings& s) {
       usePreset(s, "low");
       s.shadowSamples = 15;
       // Stays at 2048 although low brings a render scale of its own, because a size named in the
       // file is not rescaled.
       s.shadowMapSize = 2048;
       s.ssaoSampleSize = 4;
     }},
    {"ExplicitKeyOverUltra", "[post]\nbloom = false\n[render]\npreset = ultra\n[window]\nmsaa = 2\n",
     [](Settings& s) {
       usePreset(s, "ultra");
       s.bloom = false;
       s.msaaSamples = 2;
     }},
    // An unparsable value falls back on the preset's, not on the default.
    {"UnparsableKeyTakesThePresets", "[render]\npreset = low\n[shadows]\nsize = big\n",
     [](Settings& s) { usePreset(s, "low"); }},
    {"ScaleAndFrameRate", "[render]\nscale = 0.5\ntargetFps = 59.9\n[water]\nviewScale = 0.75\n",
     [](Settings& s) {
       s.renderScale = 0.5f;
       s.shadowMapSize = 512;  // the shadow maps follow the scale
       // Cut, not rounded: 59.9 would otherwise become 60.
       s.targetFps = 59;
       s.waterViewScale = 0.75f;
     }},
    // A shadow map size the file names is kept at any scale.
    {"ScaleKeepsANamedShadowSize", "[render]\nscale = 0.5\n[shadows]\nsize = 2048\n",
     [](Settings& s) {
       s.renderScale = 0.5f;
       s.shadowMapSize = 2048;
     }},
};

// Holds no state of its own; it exists to tie the parameterized test to its row type.
class SettingsFile : public testing::TestWithParam<SettingsCase> {};

// Writes the row's text to a file, loads it into a record that is already dirty, and compares the
// result with the defaults as edited by the row.
TEST_P(SettingsFile, ReadsAsExpected) {
  const SettingsCase& c = GetParam();
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / (std::string("vorbel_settings_") + c.name + ".ini");
  {
    // Binary mode keeps newlines and the byte order mark exactly as the row spells them on
    // platforms that translate text. The enclosing block closes the stream, so the text is flushed
    // before loadSettings opens the file.
    std::ofstream file(path, std::ios::binary);
    file << c.fileText;
  }
  Settings actual;
  // A stale value that most rows never name. It must be gone afterwards, which proves that loading
  // resets the record and does not merely overlay the file's keys.
  actual.windowTitle = "garbage";
  StdoutCapture capture;
  EXPECT_TRUE(loadSettings(path.string(), actual));
  // Loading stays silent even for unparsable or huge values; range warnings belong to
  // boundSettings.
  EXPECT_EQ(capture.text(), "");
  Settings expected;
  c.expect(expected);
  expectSameSettings(actual, expected);
  // Still reached after a mismatch, since the checks above do not end the test.
  std::filesystem::remove(path);
}

// Names each instance after its row, for example Cases/SettingsFile.ReadsAsExpected/HexWidth, so
// that a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsFile, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The field of view is held in radians, while files and warnings give it in degrees.
TEST(Settings, DefaultFovIsAThirdOfPi) {
  Settings s;
  EXPECT_NEAR(s.cameraFov, M_PI / 3.0, 1e-6);
  Settings wide;
  // 90 * 0.0174533 is 1.570797 against 1.5707963 for half of pi, about 7e-7 apart and just inside
  // the tolerance. A shorter constant such as 0.01745 would give 1.5705 and fail.
  wide.cameraFov = static_cast<float>(90.0) * 0.0174533f;
  EXPECT_NEAR(wide.cameraFov, M_PI / 2.0, 1e-6);
}

TEST(Settings, MissingFileWarnsAndGivesDefaults) {
  Settings actual;
  // Must be overwritten: a failed load still hands back complete defaults, not whatever the caller
  // had in the record.
  actual.windowWidth = 3;
  StdoutCapture capture;
  EXPECT_FALSE(loadSettings("no/such/dir/settings.ini", actual));
  // Compares the whole output, so a second message or a changed wording fails as well.
  EXPECT_EQ(capture.text(), "WARNING: no/such/dir/settings.ini not found! Using defaults instead.\n");
  expectSameSettings(actual, Settings{});
}

// The shipped file holds every default, except that the demo plays under its night sky.
TEST(Settings, ShippedFileHoldsTheDefaults) {
  Settings actual;
  // Fatal on failure, because comparing values from a file that did not load would only add noise.
  // The macro is a string literal joined to the path at compile time, so the test does not depend
  // on the working directory. A changed default has to be changed in the shipped file too.
  ASSERT_TRUE(loadSettings(VORBEL_SOURCE_DIR "/assets/settings.ini", actual));
  Settings expected;
  expected.environmentPath = "assets/textures/night_sky.hdr";
  expectSameSettings(actual, expected);
}

// An unknown preset name: one warning naming it, and high's values (the defaults) stand; the
// keys the file names still count.
TEST(Settings, UnknownPresetWarnsAndHighStandsIn) {
  Settings actual;
  // Started before parsing because the preset warning is printed by parseSettings itself, unlike
  // the range warnings.
  StdoutCapture capture;
  parseSettings("[render]\npreset = fancy\n[window]\nmsaa = 2\n", actual);
  EXPECT_EQ(capture.text(), "WARNING: [render] preset = fancy is not low, medium, high or ultra; using high\n");
  Settings expected;
  expected.msaaSamples = 2;
  // Also checks the stored preset name, which must read high and not the unknown word from the
  // file.
  expectSameSettings(actual, expected);
}

// High is today's look: exactly the defaults. From low to ultra no value gets cheaper.
TEST(Settings, PresetsRiseInCostAndHighHoldsTheDefaults) {
  Settings high;
  ASSERT_TRUE(applyQualityPreset("high", high));
  expectSameSettings(high, Settings{});
  // Starts at 1 to compare each preset with the one before it. Neighbouring pairs are enough
  // because "not greater" carries along the chain, but this makes the table's order, cheapest
  // first, part of the contract.
  for (std::size_t i = 1; i < std::size(qualityPresets); ++i) {
    const QualityPreset& a = qualityPresets[i - 1];
    const QualityPreset& b = qualityPresets[i];
    SCOPED_TRACE(std::string(a.name) + " then " + b.name);
    EXPECT_LE(a.msaaSamples, b.msaaSamples);
    EXPECT_LE(a.shadowMapSize, b.shadowMapSize);
    EXPECT_LE(a.shadowSamples, b.shadowSamples);
    EXPECT_LE(a.ssaoSampleSize, b.ssaoSampleSize);
    EXPECT_LE(a.waterViewScale, b.waterViewScale);
    // False orders before true, so once a preset turns bloom on, the later ones must keep it on.
    EXPECT_LE(a.bloom, b.bloom);
    EXPECT_LE(a.renderScale, b.renderScale);
  }
  // An unknown name is refused and the record left untouched. The fallback to high with a warning
  // is parseSettings's doing, not this function's.
  Settings unchanged;
  unchanged.msaaSamples = 3;
  EXPECT_FALSE(applyQualityPreset("fastest", unchanged));
  EXPECT_EQ(unchanged.msaaSamples, 3);
  EXPECT_EQ(unchanged.renderPreset, "high");
}

// Each bounded key below, at and above its limits: the value used and the one warning line.
struct BoundCase {
  // Has no newline at the end, so these rows also rely on the parser accepting an unterminated
  // last line.
  const char* text;
  DeviceLimits limits;
  // Picks the field under test. Widening to double lets int and float fields share one table, and
  // a 32-bit int converts exactly.
  double (*field)(const Settings&);
  double used;
  const char* line;  // the whole output, empty when the value stands
};

double width(const Settings& s) { return s.windowWidth; }
double height(const Settings& s) { return s.windowHeight; }
// Turns the stored radians back into degrees with the factor used for parsing, so the rows can be
// written in the file's unit.
double fov(const Settings& s) { return s.cameraFov / 0.0174533f; }
double nearPlane(const Settings& s) { return s.cameraNear; }
double farPlane(const Settings& s) { return s.cameraFar; }
double ssaoRadius(const Settings& s) { return s.ssaoRadius; }
double ssaoStrength(const Settings& s) { return s.ssaoStrength; }
double ssaoBias(const Settings& s) { return s.ssaoBias; }
double ssaoSamples(const Settings& s) { return s.ssaoSampleSize; }
double shadowSamples(const Settings& s) { return s.shadowSamples; }
double shadowSize(const Settings& s) { return s.shadowMapSize; }
double shadowBias(const Settings& s) { return s.shadowBias; }
double lightIntensity(const Settings& s) { return s.environmentIntensity; }
double lightRotation(const Settings& s) { return s.environmentRotation; }
double exposure(const Settings& s) { return s.exposure; }
double bloomStrength(const Settings& s) { return s.bloomStrength; }
double renderScale(const Settings& s) { return s.renderScale; }
double targetFps(const Settings& s) { return s.targetFps; }
double waterViewScale(const Settings& s) { return s.waterViewScale; }

// Default limits. A const object without an initializer compiles only because DeviceLimits
// supplies its own defaults.
const DeviceLimits any43;
// Width and height are limited separately: 5000 wide is cut to 4096, while a height of 2049 is
// already cut to 2048.
const DeviceLimits smallTargets{4096, 2048, 16384};
// Here the third number decides: a shadow map of 2048 is cut to 1024.
const DeviceLimits smallCubes{16384, 16384, 1024};

// Finite values outside a range go to its nearest end, while NaN and infinity fall back on the
// preset's value, since they have no nearest end. Warnings quote the value as stored, not as
// typed: 1e30 prints as 1e+30, and 1e300, too large for a float, prints as inf. The limits are
// copied into the rows, so the constants above must stay defined before this table.
const BoundCase boundCases[] = {
    {"[window]\nwidth = 1", any43, width, 2, "WARNING: [window] width = 1 is outside 2 to 8192; using 2\n"},
    {"[window]\nwidth = 2", any43, width, 2, ""},
    {"[window]\nwidth = 8192", any43, width, 8192, ""},
    {"[window]\nwidth = 100000", any43, width, 8192,
     "WARNING: [window] width = 100000 is outside 2 to 8192; using 8192\n"},
    {"[window]\nwidth = 5000", smallTargets, width, 4096, "WARNING: [window] width = 5000 is outside 2 to 4096; using 4096\n"},
    {"[window]\nheight = -5", any43, height, 2, "WARNING: [window] height = -5 is outside 2 to 8192; using 2\n"},
    {"[window]\nheight = 2048", smallTargets, height, 2048, ""},
    {"[window]\nheight = 2049", smallTargets, height, 2048, "WARNING: [window] height = 2049 is outside 2 to 2048; using 2048\n"},
    {"[camera]\nfov = 0", any43, fov, 1, "WARNING: [camera] fov = 0 is outside 1 to 179; using 1\n"},
    {"[camera]\nfov = 179", any43, fov, 179, ""},
    {"[camera]\nfov = 180", any43, fov, 179, "WARNING: [camera] fov = 180 is outside 1 to 179; using 179\n"},
    {"[camera]\nfov = nan", any43, fov, 60, "WARNING: [camera] fov = nan is not a finite number; using 60\n"},
    {"[camera]\nnear = 0", any43, nearPlane, 0.001, "WARNING: [camera] near = 0 is outside 0.001 to 1000; using 0.001\n"},
    {"[camera]\nnear = 0.001", any43, nearPlane, 0.001, ""},
    {"[camera]\nfar = 1.1", any43, farPlane, 1.1, ""},
    {"[camera]\nfar = 1", any43, farPlane, 1.1, "WARNING: [camera] far = 1 is outside 1.1 to 1e+06; using 1.1\n"},
    {"[camera]\nfar = inf", any43, farPlane, 100, "WARNING: [camera] far = inf is not a finite number; using 100\n"},
    {"[ssao]\nradius = -1", any43, ssaoRadius, 0, "WARNING: [ssao] radius = -1 is outside 0 to 100; using 0\n"},
    {"[ssao]\nradius = 100", any43, ssaoRadius, 100, ""},
    {"[ssao]\nradius = 1e30", any43, ssaoRadius, 100, "WARNING: [ssao] radius = 1e+30 is outside 0 to 100; using 100\n"},
    {"[ssao]\nstrength = -0.5", any43, ssaoStrength, 0, "WARNING: [ssao] strength = -0.5 is outside 0 to 100; using 0\n"},
    {"[ssao]\nbias = 1e300", any43, ssaoBias, 0.001, "WARNING: [ssao] bias = inf is not a finite number; using 0.001\n"},
    {"[ssao]\nsampleSize = 0", any43, ssaoSamples, 0, ""},
    {"[ssao]\nsampleSize = -2", any43, ssaoSamples, 0, "WARNING: [ssao] sampleSize = -2 is outside 0 to 64; using 0\n"},
    {"[ssao]\nsampleSize = 64", any43, ssaoSamples, 64, ""},
    {"[ssao]\nsampleSize = 65", any43, ssaoSamples, 64, "WARNING: [ssao] sampleSize = 65 is outside 0 to 64; using 64\n"},
    {"[shadows]\nsamples = 0", any43, shadowSamples, 1, "WARNING: [shadows] samples = 0 is outside 1 to 64; using 1\n"},
    {"[shadows]\nsamples = 1", any43, shadowSamples, 1, ""},
    {"[shadows]\nsamples = 1000", any43, shadowSamples, 64, "WARNING: [shadows] samples = 1000 is outside 1 to 64; using 64\n"},
    {"[shadows]\nsize = 0", any43, shadowSize, 1, "WARNING: [shadows] size = 0 is outside 1 to 4096; using 1\n"},
    {"[shadows]\nsize = 1", any43, shadowSize, 1, ""},
    {"[shadows]\nsize = 4096", any43, shadowSize, 4096, ""},
    {"[shadows]\nsize = 1000000000", any43, shadowSize, 4096,
     "WARNING: [shadows] size = 1000000000 is outside 1 to 4096; using 4096\n"},
    {"[shadows]\nsize = 2048", smallCubes, shadowSize, 1024, "WARNING: [shadows] size = 2048 is outside 1 to 1024; using 1024\n"},
    {"[shadows]\nbias = -1", any43, shadowBias, 0, "WARNING: [shadows] bias = -1 is outside 0 to 10; using 0\n"},
    {"[environment]\nintensity = -1", any43, lightIntensity, 0,
     "WARNING: [environment] intensity = -1 is outside 0 to 1e+06; using 0\n"},
    {"[environment]\nintensity = nan", any43, lightIntensity, 1,
     "WARNING: [environment] intensity = nan is not a finite number; using 1\n"},
    {"[environment]\nrotation = -720", any43, lightRotation, -720, ""},
    {"[environment]\nrotation = inf", any43, lightRotation, 0,
     "WARNING: [environment] rotation = inf is not a finite number; using 0\n"},
    {"[post]\nexposure = 0", any43, exposure, 0, ""},
    {"[post]\nexposure = -2", any43, exposure, 0, "WARNING: [post] exposure = -2 is outside 0 to 1e+06; using 0\n"},
    {"[post]\nexposure = inf", any43, exposure, 1, "WARNING: [post] exposure = inf is not a finite number; using 1\n"},
    {"[post]\nbloomStrength = 1", any43, bloomStrength, 1, ""},
    {"[post]\nbloomStrength = 7", any43, bloomStrength, 1,
     "WARNING: [post] bloomStrength = 7 is outside 0 to 1; using 1\n"},
    {"[render]\nscale = 0.25", any43, renderScale, 0.25, ""},
    {"[render]\nscale = 0.1", any43, renderScale, 0.25, "WARNING: [render] scale = 0.1 is outside 0.25 to 1; using 0.25\n"},
    {"[render]\nscale = 1.5", any43, renderScale, 1, "WARNING: [render] scale = 1.5 is outside 0.25 to 1; using 1\n"},
    {"[render]\nscale = nan", any43, renderScale, 1, "WARNING: [render] scale = nan is not a finite number; using 1\n"},
    {"[render]\ntargetFps = 0", any43, targetFps, 0, ""},
    {"[render]\ntargetFps = -30", any43, targetFps, 0, "WARNING: [render] targetFps = -30 is outside 0 to 1000; using 0\n"},
    {"[render]\ntargetFps = 5000", any43, targetFps, 1000, "WARNING: [render] targetFps = 5000 is outside 0 to 1000; using 1000\n"},
    {"[water]\nviewScale = 0", any43, waterViewScale, 0.25, "WARNING: [water] viewScale = 0 is outside 0.25 to 1; using 0.25\n"},
    {"[water]\nviewScale = 2", any43, waterViewScale, 1, "WARNING: [water] viewScale = 2 is outside 0.25 to 1; using 1\n"},
    // Not a number: the preset's own value.
    {"[render]\npreset = low\n[water]\nviewScale = inf", any43, waterViewScale, 0.5,
     "WARNING: [water] viewScale = inf is not a finite number; using 0.5\n"},
    {"[render]\npreset = low\nscale = nan", any43, renderScale, 0.5,
     "WARNING: [render] scale = nan is not a finite number; using 0.5\n"},
};

TEST(Settings, BoundsTable) {
  for (const BoundCase& c : boundCases) {
    Settings s;
    // Runs before the capture starts, so that only what boundSettings prints is compared. NaN and
    // infinity in real-valued keys must survive parsing for the next stage to report them.
    parseSettings(c.text, s);
    StdoutCapture capture;
    boundSettings(s, c.limits);
    // The tolerance is 1e-4, growing with values above 1, to absorb float narrowing and the trip
    // through radians. At 8192 it is about 0.82, still under 1, so an integer that is off by one
    // fails.
    EXPECT_NEAR(c.field(s), c.used, 1e-4 * std::max(1.0, std::fabs(c.used))) << c.text;
    EXPECT_EQ(capture.text(), c.line) << c.text;
  }
}

// Guards against a default or a limit being changed so that an untouched configuration would be
// clamped or would print a warning at start.
TEST(Settings, DefaultsStandWithinEveryBound) {
  Settings s;
  StdoutCapture capture;
  boundSettings(s, DeviceLimits{});
  EXPECT_EQ(capture.text(), "");
  expectSameSettings(s, Settings{});
}

}  // namespace
