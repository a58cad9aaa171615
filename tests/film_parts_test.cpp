/*
 * Checks how a film is split for rendering in parts: which frames each part gets, what its file is
 * called, and which tags describe it. The cutting tests walk parts 1 to N in order and carry the
 * end of one over as the expected start of the next. The name and tag tests mostly run in pairs,
 * writing a value and parsing it back, then feed the parsers input they must refuse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/film_parts.h"

namespace {

// Every way of cutting: the parts follow each other without a gap or an overlap, cover the film
// and differ in length by at most one frame.
struct CutCase {
  long frames;
  int parts;
  std::vector<FrameRange> expected;  // empty: only the tiling is checked
};

class FilmCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(FilmCutTest, PartsTileTheFilm) {
  const CutCase& c = GetParam();
  // The first frame no part has covered yet. For 10 frames in 3 parts it goes 0, 3, 6, 10, and
  // ending on the frame count shows that nothing is left over.
  long next = 0;
  long shortest = c.frames, longest = 0;
  for (int k = 1; k <= c.parts; ++k) {
    FrameRange range;
    std::string error;
    // An assertion rather than an expectation, because the checks below read the range that only a
    // successful call fills.
    ASSERT_TRUE(filmPart(c.frames, k, c.parts, range, error)) << error;
    EXPECT_EQ(range.first, next) << "part " << k;
    EXPECT_GE(range.count, 1) << "part " << k;
    if (!c.expected.empty()) {
      // Parts count from 1, the expected list from 0.
      EXPECT_EQ(range.first, c.expected[static_cast<std::size_t>(k - 1)].first) << "part " << k;
      EXPECT_EQ(range.count, c.expected[static_cast<std::size_t>(k - 1)].count) << "part " << k;
    }
    next = range.first + range.count;
    shortest = std::min(shortest, range.count);
    longest = std::max(longest, range.count);
  }
  EXPECT_EQ(next, c.frames);
  EXPECT_LE(longest - shortest, 1);
}

// Rows with an empty list rely on the tiling checks alone: 14401 frames on 16 parts, for example,
// must give fifteen parts of 900 and one of 901.
INSTANTIATE_TEST_SUITE_P(
    Cuts, FilmCutTest,
    testing::Values(CutCase{1, 1, {{0, 1}}},                      // a one-frame film
                    CutCase{90, 3, {{0, 30}, {30, 30}, {60, 30}}},
                    CutCase{10, 3, {{0, 3}, {3, 3}, {6, 4}}},      // the remainder spread
                    CutCase{7, 7, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
                    CutCase{7200, 1, {{0, 7200}}},
                    CutCase{14400, 16, {}},                        // the demo at 60 fps on 16 machines
                    CutCase{14401, 16, {}},
                    CutCase{21600, 7, {}},
                    CutCase{100000, 997, {}}));

TEST(FilmCut, MorePartsThanFramesIsAnError) {
  struct Case {
    long frames;
    int part;
    int parts;
    const char* errorPart;
  };
  for (const Case& c : {Case{1, 1, 2, "a film of 1 frame cannot be cut into 2 parts"},
                        Case{5, 6, 6, "a film of 5 frames cannot be cut into 6 parts"},
                        Case{0, 1, 1, "cannot be cut"},
                        Case{10, 0, 3, "no part 0 of 3"},
                        Case{10, 4, 3, "no part 4 of 3"}}) {
    // No part can start at -7, so finding it unchanged afterwards shows that a refused cut leaves
    // the caller's first frame alone.
    FrameRange range{-7, -7};
    std::string error;
    EXPECT_FALSE(filmPart(c.frames, c.part, c.parts, range, error)) << c.frames << " " << c.part << "/" << c.parts;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_EQ(range.first, -7);
  }
}

TEST(FilmParts, PartNamesLieBesideTheFilmAndReadBack) {
  struct Case {
    const char* film;
    int part;
    int parts;
    const char* path;
  };
  // The part number is zero-padded to the width of the total (3 of 16 becomes 03), and the suffix
  // goes before the last extension only, or at the end if there is none.
  for (const Case& c : {Case{"film.mp4", 1, 3, "film.part-1-of-3.mp4"},
                        Case{"out/demo.mp4", 3, 16, "out/demo.part-03-of-16.mp4"},
                        Case{"/farm/a.b.mp4", 100, 100, "/farm/a.b.part-100-of-100.mp4"},
                        Case{"film", 2, 2, "film.part-2-of-2"}}) {
    std::string path = partPath(c.film, c.part, c.parts);
    EXPECT_EQ(path, c.path);
    // The parser is given the film with its directory but the part as a bare file name, so
    // everything up to the last slash is cut off here.
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    int part = 0, parts = 0;
    EXPECT_TRUE(parsePartName(c.film, name, part, parts)) << name;
    EXPECT_EQ(part, c.part);
    EXPECT_EQ(parts, c.parts);
  }
  int part = 0, parts = 0;
  // Among the refused names are a part beyond its total and an unpadded 1 of 16, which partPath
  // would write as 01.
  for (const char* other : {"film.mp4", "film.part-1-of-3.mkv", "other.part-1-of-3.mp4", "film.part-4-of-3.mp4",
                            "film.part-1-of-16.mp4", "film.part-x-of-3.mp4", "film.part-1-of-3.mp4.h-1.partial"})
    EXPECT_FALSE(parsePartName("film.mp4", other, part, parts)) << other;
}

TEST(FilmParts, TagsReadBackAndNameWhatDiffers) {
  FilmSettings film;
  film.width = 160;
  film.height = 90;
  film.fps = 30;
  film.quality = 20;
  film.from = 1.5;
  film.end = 3.0;
  film.frames = 45;
  film.parts = 3;
  film.scene = "assets/models/All/sphere.gltf";
  film.choice = "scene= animation= variant=";
  film.settings = digestOf("[window]\nwidth = 320\n");
  film.version = "1.1.0";
  FilmTags tags = filmTags(film);
  FilmSettings back;
  ASSERT_TRUE(parseFilmTags(tags, back));
  EXPECT_EQ(filmTags(back), tags);
  EXPECT_TRUE(filmDifferences(tags, filmTags(back)).empty());

  // Four fields change but three differences are expected, as width and height are reported
  // together as one size.
  FilmSettings other = film;
  other.width = 320;
  other.height = 180;
  other.settings = digestOf("[window]\nwidth = 640\n");
  other.choice = "scene= animation= variant=Blue";
  std::vector<std::string> differences = filmDifferences(tags, filmTags(other));
  ASSERT_EQ(differences.size(), 3u);
  EXPECT_EQ(differences[0], "size 320x180 instead of 160x90");
  EXPECT_EQ(differences[1], "choice scene= animation= variant=Blue instead of scene= animation= variant=");
  // Only the start is compared, since the rest depends on the digests.
  EXPECT_EQ(differences[2].rfind("settings ", 0), 0u);

  FilmTags missing = tags;
  // Removal is by position, so this relies on filmTags putting fps second.
  missing.erase(missing.begin() + 1);  // fps
  EXPECT_FALSE(parseFilmTags(missing, back));
  EXPECT_EQ(filmDifferences(tags, missing), std::vector<std::string>{"no fps"});

  int part = 0, parts = 0;
  FrameRange range;
  ASSERT_TRUE(parsePartTag(partTag(2, 3, FrameRange{15, 15}), part, parts, range));
  EXPECT_EQ(part, 2);
  EXPECT_EQ(parts, 3);
  EXPECT_EQ(range.first, 15);
  EXPECT_EQ(range.count, 15);
  EXPECT_FALSE(parsePartTag("2/3", part, parts, range));
}

}  // namespace
