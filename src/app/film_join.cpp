/*
 * Joins the recorded parts that lie beside a film into the film. The file names tell how many
 * parts there should be; each is then read, the film's settings are chosen by majority, and the
 * parts' problems are gathered and printed together. The output is opened only when there are
 * none, so a failed check leaves an existing film untouched. The pictures are then copied part by
 * part in order, with the music written alongside, and a film that fails midway is deleted.
 */
#include "app/film_join.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include "app/data_paths.h"
#include "app/film_parts.h"
#include "app/film_sound.h"
#include "app/frame_clock.h"
#include "app/recorder.h"
#include "platform/film_file.h"
#include "platform/video_encoder.h"

namespace {

// What is known of one part. An empty path marks a part that could not be used, and an empty film
// one whose tags were never read; the later loops skip both.
struct FoundPart {
  std::string path;
  PartFile file;
  FilmTags film;
  FrameRange range;
};

// The part counts of the parts that lie beside the film.
std::set<int> partCountsBeside(const std::string& filmPath) {
  std::set<int> counts;
  std::filesystem::path folder = std::filesystem::path(filmPath).parent_path();
  // A bare "film.mp4" has no parent folder, and an empty path cannot be listed.
  if (folder.empty()) folder = ".";
  std::error_code error;
  // A folder that cannot be opened gives an empty listing here, which the caller reports as no
  // parts found.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    int part = 0, parts = 0;
    if (parsePartName(filmPath, entry.path().filename().string(), part, parts)) counts.insert(parts);
  }
  return counts;
}

std::string join(const std::vector<std::string>& pieces, const char* between) {
  std::string text;
  for (const std::string& piece : pieces) text += (text.empty() ? "" : between) + piece;
  return text;
}

}  // namespace

int runJoin(const std::string& filmPath) {
  auto start = std::chrono::steady_clock::now();
  std::set<int> counts = partCountsBeside(filmPath);
  if (counts.empty()) {
    std::cout << "ERROR: no part of " << filmPath << " lies beside it (such as " << partPath(filmPath, 1, 2)
              << ")" << std::endl;
    return 1;
  }
  // Parts from two cuts, say 2 and 4, cover the same frames twice, and nothing tells which cut is
  // wanted.
  if (counts.size() > 1) {
    std::vector<std::string> cuts;
    for (int n : counts) cuts.push_back(std::to_string(n));
    std::cout << "ERROR: parts of " << filmPath << " cut into " << join(cuts, " and into ")
              << " parts lie beside it; remove the parts of the cut that is not wanted" << std::endl;
    return 1;
  }
  const int parts = *counts.begin();

  // Every part, read far enough to know its settings; then the settings most parts share are
  // the film's, and every part that is missing, unreadable, unfinished or different is named.
  std::vector<FoundPart> found(static_cast<std::size_t>(parts));
  std::vector<std::string> problems;
  std::map<FilmTags, int> votes;
  for (int k = 1; k <= parts; ++k) {
    FoundPart& part = found[static_cast<std::size_t>(k - 1)];
    part.path = partPath(filmPath, k, parts);
    std::string error;
    if (!std::filesystem::exists(part.path)) {
      problems.push_back(part.path + " is missing (render it with --segment " + std::to_string(k) + "/" +
                         std::to_string(parts) + ")");
      // The path stays set here, but the film tags remain empty, which is enough to keep the part
      // out of the vote.
      continue;
    }
    if (!readPartFile(part.path, part.file, error)) {
      problems.push_back(part.path + " cannot be read (" + error + ")");
      part.path.clear();
      continue;
    }
    std::string place;
    part.film = filmTagsOfFile(part.file.tags, place);
    FilmSettings settings;
    int placePart = 0, placeParts = 0;
    if (!parseFilmTags(part.film, settings) || !parsePartTag(place, placePart, placeParts, part.range)) {
      problems.push_back(part.path + " is not a part recorded with --segment");
      // The film tags may already be filled in at this point, so clearing the path is what keeps
      // this part out of the vote.
      part.path.clear();
      continue;
    }
    // Parts vote together only when their whole tags are equal; one differing setting opens a
    // separate count.
    ++votes[part.film];
  }
  const FilmTags* reference = nullptr;
  int most = 0;
  for (const FoundPart& part : found) {  // ties go to the earliest part
    if (part.path.empty() || part.film.empty()) continue;
    if (votes[part.film] > most) {
      most = votes[part.film];
      reference = &part.film;
    }
  }
  FilmSettings film;
  if (reference != nullptr) parseFilmTags(*reference, film);
  const FoundPart* headersOf = nullptr;
  for (int k = 1; k <= parts; ++k) {
    FoundPart& part = found[static_cast<std::size_t>(k - 1)];
    if (part.path.empty() || part.film.empty() || reference == nullptr) continue;
    // With three parts alike and one different, the three set the reference and only the odd one
    // is reported, even if it is part 1.
    std::vector<std::string> differences = filmDifferences(*reference, part.film);
    if (!differences.empty()) {
      problems.push_back(part.path + " was made with other settings: " + join(differences, ", "));
      continue;
    }
    FrameRange expected;
    std::string error;
    // The range is worked out anew from the film's length and the number in the file name, then
    // compared with the one stored in the part. This catches a part that was renamed to another
    // number.
    if (!filmPart(film.frames, k, parts, expected, error) ||
        partTag(k, parts, expected) != partTag(k, parts, part.range)) {
      problems.push_back(part.path + " holds other frames than part " + std::to_string(k) + " of " +
                         std::to_string(parts));
      continue;
    }
    // The range tag tells what the part was meant to hold, the frame count what it does hold; a
    // recording that was cut short differs here.
    if (part.file.frames != expected.count) {
      problems.push_back(part.path + " is unfinished: " + std::to_string(part.file.frames) + " of " +
                         std::to_string(expected.count) + " frames");
      continue;
    }
    // The first part to pass the checks becomes the measure for the rest. Codec and headers must
    // be identical because the film is opened after the model of a single part and the pictures of
    // all of them are copied into it.
    if (headersOf == nullptr) headersOf = &part;
    else if (part.file.codec != headersOf->file.codec || part.file.headers != headersOf->file.headers) {
      problems.push_back(part.path + " is encoded differently from " + headersOf->path);
    }
  }
  if (!problems.empty()) {
    for (const std::string& problem : problems) std::cout << "ERROR: " << problem << std::endl;
    std::cout << "ERROR: " << filmPath << " was not joined" << std::endl;
    return 1;
  }

  std::cout << "Joining " << parts << " parts into " << filmPath << ": " << film.frames << " frames at "
            << film.fps << " fps, " << film.width << "x" << film.height << ", " << film.from << " s to "
            << film.end << " s" << std::endl;
  VideoEncoder encoder;
  VideoOptions options;
  options.path = filmPath;
  options.width = film.width;
  options.height = film.height;
  options.fps = film.fps;
  options.crf = film.quality;
  std::string error;
  // With no problems left, the first element is part 1 and stands for all the others.
  if (!openFilmLike(encoder, options, found.front().path, error)) {
    std::cout << "ERROR: " << error << std::endl;
    return 1;
  }
  // The music once for the whole film, from its first second of demo time, fade included.
  FilmSound sound;
  // Missing music is no reason to give up the film: the join goes on and the sound calls below are
  // still made.
  if (!openFilmSound(sound, dataPath(musicPath), film.from, film.fps, error)) {
    std::cout << "WARNING: " << musicPath << " cannot be decoded (" << error
              << "); the film's sound track stays silent" << std::endl;
  }
  // Sound up to the frame whose picture is written next, so that the file interleaves.
  auto soundUpTo = [&](std::int64_t frame) {
    bool ok = true;
    // The bound is inclusive, so the sound of frame 0 is written before its picture. The second
    // test stops at the film's end, and the loop relies on nextFrameSound moving nextFrame on.
    while (ok && sound.nextFrame <= frame && sound.nextFrame < film.frames)
      ok = writeAudioSamples(encoder, nextFrameSound(sound));
    return ok;
  };
  bool ok = true;
  for (const FoundPart& part : found) {
    // The elements lie in part order, so each part's frames follow on from those of the part
    // before. The callback lets the copy ask for sound as it goes.
    ok = copyPartVideo(encoder, part.path, part.range.first, part.range.count, soundUpTo, error);
    if (!ok) break;
  }
  // Writes whatever sound is still due after the last picture; film.frames lies one past the last
  // frame, and the callback's own limit ends it there. After a failed copy this is skipped.
  ok = ok && soundUpTo(film.frames);
  closeFilmSound(sound);
  std::string closeError;
  // Closed after a failure too, so that the file is finished with before it is removed below.
  bool closed = closeVideoFile(encoder, closeError);
  if (!ok || !closed) {
    std::cout << "ERROR: " << (!closeError.empty() ? closeError : error) << std::endl;
    std::remove(filmPath.c_str());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code ignored;
  double megabytes = static_cast<double>(std::filesystem::file_size(filmPath, ignored)) / 1e6;
  char summary[512];
  // snprintf cuts the text at 511 characters, so a very long path shortens the summary but cannot
  // overrun the buffer.
  std::snprintf(summary, sizeof summary, "Joined %s: %.2f s, %ld frames at %d fps, %dx%d, %d %s, %.1f MB (%.1f s)",
                filmPath.c_str(), static_cast<double>(film.frames) / film.fps, film.frames, film.fps,
                film.width, film.height, parts, parts == 1 ? "part" : "parts", megabytes, seconds);
  std::cout << summary << std::endl;
  return 0;
}
