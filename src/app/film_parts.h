#pragma once

#include <string>
#include <utility>
#include <vector>

// A film cut into parts that machines render apart and `vorbel --join` puts back together. Pure:
// no window, GL or file access, so every machine of a farm computes the same cut.

// Frames [first, first + count) of the film.
struct FrameRange {
  long first = 0;
  long count = 0;
};

// The part-th (1-based) of `parts` consecutive runs of a film of `frames` frames: part k starts
// at floor((k - 1) * frames / parts), so the runs tile the film and differ in length by at most
// one frame. False with `error` set when a part would be empty (more parts than frames) or
// `part` is not in 1..parts.
bool filmPart(long frames, int part, int parts, FrameRange& out, std::string& error);

// Where part `part` of `parts` of the film lies: beside it, "film.part-03-of-16.mp4" for
// "film.mp4" (the number padded to the width of the count, so the names sort in order).
std::string partPath(const std::string& filmPath, int part, int parts);
// Whether `fileName` (a name in the film's folder, without the folder) is a part of `filmPath`,
// and which.
bool parsePartName(const std::string& filmPath, const std::string& fileName, int& part, int& parts);

// What makes parts belong to one film: every value that changes its pictures or its frames, as
// name and value, in a fixed order. Stored in each part and compared by the join.
using FilmTags = std::vector<std::pair<std::string, std::string>>;
struct FilmSettings {
  int width = 0;
  int height = 0;
  int fps = 0;
  int quality = 0;
  double from = 0.0;      // seconds of demo time at frame 0
  double end = 0.0;       // seconds of demo time where the film ends
  long frames = 0;
  int parts = 0;
  std::string scene;      // the scene file as given
  std::string choice;     // --scene, --animation and --variant as given
  std::string settings;   // a digest of the settings file's bytes
  std::string version;    // of the program that rendered it
};
FilmTags filmTags(const FilmSettings& film);
// Reads filmTags() back; false when a value is missing or malformed.
bool parseFilmTags(const FilmTags& tags, FilmSettings& out);
// "size 320x180 instead of 160x90" for each value in which `found` differs from `expected`.
std::vector<std::string> filmDifferences(const FilmTags& expected, const FilmTags& found);

// The part's own place, stored beside the film's tags: "2/3 30+30" (part/parts first+count).
std::string partTag(int part, int parts, const FrameRange& range);
bool parsePartTag(const std::string& text, int& part, int& parts, FrameRange& range);

// A short digest (64-bit FNV-1a, 16 hex digits) of some bytes.
std::string digestOf(const std::string& bytes);
