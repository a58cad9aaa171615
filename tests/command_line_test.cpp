/*
 * Covers the way from the command line to a scene choice in three table-driven parts: parsing the
 * arguments, counting the frames of a recording, and matching the requested names against those in
 * a glTF file. The parser keeps scene, animation and variant as plain text; only
 * resolveSceneChoice turns them into indices, once parseGltfNames has read the file's lists.
 * Failures are checked through the returned status or bool together with the error text, so a
 * reworded message can break a row here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// One row of the parser table. It stays an aggregate, so the braces in the list below fill the
// members in this order; a new member belongs at the end, with a default, or the existing rows
// shift.
struct CommandLineCase {
  // Becomes the last part of the test's name, so googletest needs it unique and made of letters,
  // digits and underscores only.
  const char* name;
  std::vector<const char*> args;  // after the program name
  CommandLineStatus status;
  CommandLine expected;           // compared when the status is Run, Help or Version
  // The default lets rows that expect no error leave this out.
  const char* errorPart = "";     // a piece of the error text
};

// Builds an expected result by editing a default CommandLine. Fields the edit doesn't touch keep
// their defaults, so a row also fails when the parser changes a compared option that wasn't given.
// The parameter is a plain function pointer, which means the lambdas passed in can't capture
// anything.
CommandLine with(void (*edit)(CommandLine&)) {
  CommandLine c;
  edit(c);
  return c;
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ParsesAsTheUsageSays) {
  const CommandLineCase& c = GetParam();
  // The parser gets the program name in front, as main would pass it, so the count handed over
  // below is one more than the row's arguments.
  std::vector<const char*> argv = {"vorbel"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  CommandLine parsed;
  std::string error;
  // Unlike main's argv, this array has no null pointer after its last entry, so the parser must
  // stop by the count. The rows that end in an option without its value test exactly that edge.
  CommandLineStatus status = parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed, error);
  // Stops here on a wrong status, because the comparisons below depend on which kind of result
  // came back.
  ASSERT_EQ(status, c.status) << error;
  if (status == CommandLineStatus::Error) {
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    // After an error the contents of parsed are left unchecked; callers can't read a promise about
    // them from this test.
    return;
  }
  EXPECT_TRUE(error.empty());
  // Field by field comparison: a new option needs its own line here, or a wrong value for it goes
  // unnoticed. Help is told by the status, not by a field compared here.
  const CommandLine& e = c.expected;
  EXPECT_EQ(parsed.scenePath, e.scenePath);
  EXPECT_EQ(parsed.settingsPath, e.settingsPath);
  EXPECT_EQ(parsed.recordPath, e.recordPath);
  EXPECT_EQ(parsed.fps, e.fps);
  EXPECT_EQ(parsed.width, e.width);
  EXPECT_EQ(parsed.height, e.height);
  EXPECT_FLOAT_EQ(parsed.from, e.from);
  EXPECT_FLOAT_EQ(parsed.to, e.to);
  EXPECT_EQ(parsed.quality, e.quality);
  EXPECT_EQ(parsed.segment, e.segment);
  EXPECT_EQ(parsed.segments, e.segments);
  EXPECT_EQ(parsed.joinPath, e.joinPath);
  EXPECT_EQ(parsed.choose.scene, e.choose.scene);
  EXPECT_EQ(parsed.choose.animation, e.choose.animation);
  EXPECT_EQ(parsed.choose.variant, e.choose.variant);
}

// The rows that must parse come mixed with those that must fail. Limits show up as pairs:
// 1920x1080 passes but 321x180, with its odd width, doesn't; quality 18 passes and 52 fails; a
// --to of 40 after a --from of 12.5 passes, while 10 after 20 fails.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    testing::Values(
        CommandLineCase{"NoArgumentsIsTheDemoAsBefore", {}, CommandLineStatus::Run, CommandLine{}},
        CommandLineCase{"SceneGltf", {"scenes/a.gltf"}, CommandLineStatus::Run,
                        with([](CommandLine& c) { c.scenePath = "scenes/a.gltf"; })},
        CommandLineCase{"SceneGlb", {"b.glb"}, CommandLineStatus::Run,
                        with([](CommandLine& c) { c.scenePath = "b.glb"; })},
        CommandLineCase{"Settings", {"--settings", "my.ini"}, CommandLineStatus::Run,
                        with([](CommandLine& c) { c.settingsPath = "my.ini"; })},
        CommandLineCase{"RecordWithDefaults", {"--record", "demo.mp4"}, CommandLineStatus::Run,
                        with([](CommandLine& c) { c.recordPath = "demo.mp4"; })},
        CommandLineCase{"EveryRecordingOption",
                        {"x.gltf", "--record", "o.mp4", "--fps", "30", "--size", "1920x1080",
                         "--from", "12.5", "--to", "40", "--quality", "18"},
                        CommandLineStatus::Run,
                        with([](CommandLine& c) {
                          c.scenePath = "x.gltf";
                          c.recordPath = "o.mp4";
                          c.fps = 30;
                          c.width = 1920;
                          c.height = 1080;
                          c.from = 12.5f;
                          c.to = 40.0f;
                          c.quality = 18;
                        })},
        CommandLineCase{"SceneClipAndVariant",
                        {"x.glb", "--scene", "Alt", "--animation", "all", "--variant", "Red",
                         "--record", "o.mp4"},
                        CommandLineStatus::Run,
                        with([](CommandLine& c) {
                          c.scenePath = "x.glb";
                          c.recordPath = "o.mp4";
                          // Filled in the order scene, animation, variant. The word "all" is still
                          // ordinary text at this point; resolveSceneChoice gives it its meaning.
                          c.choose = {"Alt", "all", "Red"};
                        })},
        CommandLineCase{"EmptySceneName", {"--scene", ""}, CommandLineStatus::Error, {}, "--scene"},
        CommandLineCase{"AnimationWithoutValue", {"--animation"}, CommandLineStatus::Error, {},
                        "--animation needs a value"},
        CommandLineCase{"Help", {"--help"}, CommandLineStatus::Help,
                        with([](CommandLine& c) { c.help = true; })},
        CommandLineCase{"HelpWinsOverOtherOptions", {"--record", "a.mp4", "--help"},
                        CommandLineStatus::Help,
                        with([](CommandLine& c) { c.recordPath = "a.mp4"; })},
        CommandLineCase{"Version", {"--version"}, CommandLineStatus::Version, CommandLine{}},
        CommandLineCase{"Segment", {"--record", "f.mp4", "--segment", "3/16"}, CommandLineStatus::Run,
                        with([](CommandLine& c) {
                          // "3/16" splits at the slash into the segment and the count. Segments
                          // count from 1 up to and including the count, which is why 0/2 and 3/2
                          // are errors.
                          c.recordPath = "f.mp4";
                          c.segment = 3;
                          c.segments = 16;
                        })},
        CommandLineCase{"Join", {"--join", "f.mp4"}, CommandLineStatus::Run,
                        with([](CommandLine& c) { c.joinPath = "f.mp4"; })},
        CommandLineCase{"SegmentWithoutRecord", {"--segment", "1/2"}, CommandLineStatus::Error, {},
                        "--segment needs --record"},
        CommandLineCase{"SegmentPastTheCount", {"--record", "f.mp4", "--segment", "3/2"},
                        CommandLineStatus::Error, {}, "--segment"},
        CommandLineCase{"SegmentZero", {"--record", "f.mp4", "--segment", "0/2"}, CommandLineStatus::Error,
                        {}, "--segment"},
        CommandLineCase{"SegmentWithoutSlash", {"--record", "f.mp4", "--segment", "2"},
                        CommandLineStatus::Error, {}, "--segment"},
        CommandLineCase{"JoinWhileRecording", {"--record", "f.mp4", "--join", "f.mp4"},
                        CommandLineStatus::Error, {}, "do not go together"},
        CommandLineCase{"UnknownOption", {"--fast"}, CommandLineStatus::Error, {}, "unknown option --fast"},
        CommandLineCase{"MissingValue", {"--record"}, CommandLineStatus::Error, {}, "--record needs a value"},
        CommandLineCase{"MissingValueAfterOthers", {"--fps", "30", "--size"}, CommandLineStatus::Error, {},
                        "--size needs a value"},
        CommandLineCase{"FpsNotANumber", {"--fps", "sixty"}, CommandLineStatus::Error, {}, "--fps"},
        CommandLineCase{"FpsZero", {"--fps", "0"}, CommandLineStatus::Error, {}, "--fps"},
        CommandLineCase{"SizeWithoutX", {"--size", "1280"}, CommandLineStatus::Error, {}, "--size"},
        CommandLineCase{"SizeOdd", {"--size", "321x180"}, CommandLineStatus::Error, {}, "--size"},
        CommandLineCase{"NegativeFrom", {"--from", "-1"}, CommandLineStatus::Error, {}, "--from"},
        CommandLineCase{"ToBeforeFrom", {"--from", "20", "--to", "10"}, CommandLineStatus::Error, {},
                        "--to must lie after --from"},
        CommandLineCase{"QualityOutOfRange", {"--quality", "52"}, CommandLineStatus::Error, {}, "--quality"},
        CommandLineCase{"SceneOfAnotherKind", {"scene.obj"}, CommandLineStatus::Error, {}, ".gltf or .glb"},
        CommandLineCase{"TwoScenes", {"a.gltf", "b.gltf"}, CommandLineStatus::Error, {}, "more than one scene"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

}  // namespace

// A frame counts when its time, from + k / fps, lies before the end. From 0 to 0.25 at 10 fps
// those are 0, 0.1 and 0.2, so 3 frames. For 20 to 21.6f at 5 fps the product is slightly over 8,
// and simply rounding up would give 9; the count needs a small tolerance.
TEST(RecordingFrameCount, CountsFramesBeforeTheEnd) {
  struct Case {
    float from, to;
    int fps;
    long frames;
  } cases[] = {
      {0.0f, 2.0f, 10, 20},   // whole seconds
      {20.0f, 21.6f, 5, 8},   // 21.6f lies a hair above 21.6: no extra frame for it
      {0.0f, 0.25f, 10, 3},   // a partial frame interval still shows its frame
      {1.0f, 1.0f, 60, 0},    // nothing between
  };
  for (const Case& c : cases)
    EXPECT_EQ(recordingFrameCount(c.from, c.to, c.fps), c.frames) << c.from << " to " << c.to;
}

// The names asked for against what the file has: an unknown one is one line listing the file's.
TEST(SceneChoice, ResolvesNamesAndIndicesOrListsWhatTheFileHas) {
  // The lists hold the awkward cases on purpose: a scene without a name, and an animation named
  // "3" that sits at index 2.
  GltfNames names;
  ASSERT_TRUE(parseGltfNames(R"({"asset": {"version": "2.0"}, "scene": 0,
      "scenes": [{"name": "Main"}, {"name": "Alt"}, {}],
      "animations": [{"name": "Idle"}, {"name": "Walk"}, {"name": "3"}],
      "extensions": {"KHR_materials_variants": {"variants": [{"name": "Red"}, {"name": "Blue"}]}}})",
                             names));
  // An index of -1 means nothing was picked. clips tells how to read clip: an index comes with One
  // only, while Default and All leave it at -1. Variants go by name alone, so "0" is an error for
  // them, though it picks the first animation.
  struct Case {
    SceneRequest request;
    int scene, clip, variant;
    ClipChoice clips;
    const char* error;  // the whole error line, or nullptr
  } cases[] = {
      {{}, -1, -1, -1, ClipChoice::Default, nullptr},
      {{"1", "", ""}, 1, -1, -1, ClipChoice::Default, nullptr},
      {{"Alt", "Walk", "Blue"}, 1, 1, 1, ClipChoice::One, nullptr},
      {{"Main", "0", ""}, 0, 0, -1, ClipChoice::One, nullptr},
      {{"", "3", ""}, -1, 2, -1, ClipChoice::One, nullptr},  // no clip 3: the clip named "3"
      {{"", "all", ""}, -1, -1, -1, ClipChoice::All, nullptr},
      {{"Foo", "", ""}, -1, -1, -1, ClipChoice::Default,
       "the file has no scene \"Foo\"; it has: 0 \"Main\", 1 \"Alt\", 2 (unnamed)"},
      {{"7", "", ""}, -1, -1, -1, ClipChoice::Default,
       "the file has no scene 7; it has: 0 \"Main\", 1 \"Alt\", 2 (unnamed)"},
      {{"", "Run", ""}, -1, -1, -1, ClipChoice::Default,
       "the file has no animation \"Run\"; it has: 0 \"Idle\", 1 \"Walk\", 2 \"3\""},
      {{"", "", "Green"}, -1, -1, -1, ClipChoice::Default,
       "the file has no variant \"Green\"; it has: \"Red\", \"Blue\""},
      {{"", "", "0"}, -1, -1, -1, ClipChoice::Default,
       "the file has no variant \"0\"; it has: \"Red\", \"Blue\""},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so an index left by an earlier row can't make a later one pass.
    SceneChoice choice;
    std::string error;
    std::string what = c.request.scene + "|" + c.request.animation + "|" + c.request.variant;
    bool ok = resolveSceneChoice(names, c.request, choice, error);
    EXPECT_EQ(ok, c.error == nullptr) << what;
    if (!ok) {
      EXPECT_EQ(error, c.error) << what;
      // The indices in a failing row are only placeholders and are never compared.
      continue;
    }
    EXPECT_EQ(choice.scene, c.scene) << what;
    EXPECT_EQ(choice.clips, c.clips) << what;
    EXPECT_EQ(choice.clip, c.clip) << what;
    EXPECT_EQ(choice.variant, c.variant) << what;
  }
  // A file without scenes, animations or variants still parses; its lists are empty, and the
  // message then ends in "none" instead of a list.
  GltfNames none;
  ASSERT_TRUE(parseGltfNames(R"({"asset": {"version": "2.0"}})", none));
  SceneChoice choice;
  std::string error;
  EXPECT_FALSE(resolveSceneChoice(none, {"", "", "Red"}, choice, error));
  EXPECT_EQ(error, "the file has no variant \"Red\"; it has: none");
  // Text that isn't JSON makes the parse return false, and nothing is checked about the names
  // afterwards.
  EXPECT_FALSE(parseGltfNames("{not json", none));
}
