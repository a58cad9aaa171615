/*
 * Cuts a film into consecutive runs of frames, names the file of each part, and turns the film's
 * settings and a part's place into text and back. Settings become strings in filmTags();
 * parseFilmTags() reads them back, while filmDifferences() compares the strings themselves. No
 * state is kept between calls, so they may come in any order. The parsers write their outputs only
 * on success.
 */
#include "app/film_parts.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Tags are compared as text, so times need one fixed spelling: 1.5 becomes "1.500000", and times
// that round to the same six decimals count as equal.
std::string formatSeconds(double seconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

// strtol stops at the first character it cannot use; unless that is the terminator, as it is not
// in "12x", the text is refused.
bool parseLong(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  out = value;
  return true;
}

bool parseInt(const std::string& text, int& out) {
  long value = 0;
  if (!parseLong(text, value) || value < -2147483647L || value > 2147483647L) return false;
  out = static_cast<int>(value);
  return true;
}

bool parseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (*end != '\0') return false;
  out = value;
  return true;
}

// Null when the name is absent; of duplicates the first wins. The pointer reaches into `tags`, so
// it holds only while they live unchanged.
const std::string* tagValue(const FilmTags& tags, const std::string& name) {
  for (const auto& [key, value] : tags)
    if (key == name) return &value;
  return nullptr;
}

}  // namespace

bool filmPart(long frames, int part, int parts, FrameRange& out, std::string& error) {
  // Also keeps a count of zero away from the divisions below.
  if (parts < 1 || part < 1 || part > parts) {
    error = "there is no part " + std::to_string(part) + " of " + std::to_string(parts);
    return false;
  }
  if (frames < parts) {
    error = "a film of " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
            " cannot be cut into " + std::to_string(parts) + " parts";
    return false;
  }
  // Products of frame and part counts stay far inside 64 bits.
  long long first = static_cast<long long>(part - 1) * frames / parts;
  // Computed just as the next part computes its start, so no frame is lost or doubled: 10 frames
  // in 3 parts start at 0, 3 and 6 and give 3, 3 and 4 frames.
  long long next = static_cast<long long>(part) * frames / parts;
  out.first = static_cast<long>(first);
  out.count = static_cast<long>(next - first);
  return true;
}

std::string partPath(const std::string& filmPath, int part, int parts) {
  std::filesystem::path film(filmPath);
  std::string digits = std::to_string(parts);
  std::string number = std::to_string(part);
  // The comparison keeps the unsigned subtraction from wrapping when `part` has more digits than
  // `parts`.
  if (number.size() < digits.size()) number.insert(0, digits.size() - number.size(), '0');
  std::string name = film.stem().string() + ".part-" + number + "-of-" + digits + film.extension().string();
  return (film.parent_path() / name).string();
}

bool parsePartName(const std::string& filmPath, const std::string& fileName, int& part, int& parts) {
  std::filesystem::path film(filmPath);
  std::string head = film.stem().string() + ".part-";
  std::string tail = film.extension().string();
  // At least one character must remain between head and tail, so the two cannot overlap and the
  // substr() length below cannot wrap.
  if (fileName.size() <= head.size() + tail.size() || fileName.compare(0, head.size(), head) != 0 ||
      fileName.compare(fileName.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::string middle = fileName.substr(head.size(), fileName.size() - head.size() - tail.size());
  std::size_t of = middle.find("-of-");
  if (of == std::string::npos) return false;
  std::string k = middle.substr(0, of);
  std::string n = middle.substr(of + 4);
  int kv = 0, nv = 0;
  // parseInt() alone would let a sign or leading blanks through, as in "+3", so anything but
  // digits is refused first.
  if (k.empty() || n.empty() || k.find_first_not_of("0123456789") != std::string::npos ||
      n.find_first_not_of("0123456789") != std::string::npos || !parseInt(k, kv) || !parseInt(n, nv) ||
      kv < 1 || kv > nv)
    return false;
  // Only the name partPath() gives: one spelling per part.
  if (std::filesystem::path(partPath(filmPath, kv, nv)).filename().string() != fileName) return false;
  part = kv;
  parts = nv;
  return true;
}

// parseFilmTags() looks values up by these names, so a name changed here must change there too.
FilmTags filmTags(const FilmSettings& f) {
  return {
      {"size", std::to_string(f.width) + "x" + std::to_string(f.height)},
      {"fps", std::to_string(f.fps)},
      {"quality", std::to_string(f.quality)},
      {"from", formatSeconds(f.from)},
      {"end", formatSeconds(f.end)},
      {"frames", std::to_string(f.frames)},
      {"parts", std::to_string(f.parts)},
      {"scene", f.scene},
      {"choice", f.choice},
      {"settings", f.settings},
      {"version", f.version},
  };
}

bool parseFilmTags(const FilmTags& tags, FilmSettings& out) {
  auto get = [&](const char* name) { return tagValue(tags, name); };
  const std::string* size = get("size");
  FilmSettings f;
  if (size == nullptr) return false;
  // Splits "320x180" at the first x into 320 and 180; a second x would stay in the height and make
  // parseInt() fail.
  std::size_t x = size->find('x');
  if (x == std::string::npos || !parseInt(size->substr(0, x), f.width) || !parseInt(size->substr(x + 1), f.height))
    return false;
  const std::string* fps = get("fps");
  const std::string* quality = get("quality");
  const std::string* from = get("from");
  const std::string* end = get("end");
  const std::string* frames = get("frames");
  const std::string* parts = get("parts");
  const std::string* scene = get("scene");
  const std::string* choice = get("choice");
  const std::string* settings = get("settings");
  const std::string* version = get("version");
  // Tests presence, not content: an empty scene or choice is still a valid value.
  if (!fps || !quality || !from || !end || !frames || !parts || !scene || !choice || !settings || !version) return false;
  if (!parseInt(*fps, f.fps) || !parseInt(*quality, f.quality) || !parseDouble(*from, f.from) ||
      !parseDouble(*end, f.end) || !parseLong(*frames, f.frames) || !parseInt(*parts, f.parts))
    return false;
  if (f.fps < 1 || f.frames < 1 || f.parts < 1 || f.width < 2 || f.height < 2) return false;
  f.scene = *scene;
  f.choice = *choice;
  f.settings = *settings;
  f.version = *version;
  out = f;
  return true;
}

// Walks `expected` only: names that occur just in `found` are not reported, and an empty result
// means that every expected value matched.
std::vector<std::string> filmDifferences(const FilmTags& expected, const FilmTags& found) {
  std::vector<std::string> differences;
  for (const auto& [name, value] : expected) {
    const std::string* other = tagValue(found, name);
    if (other == nullptr) differences.push_back("no " + name);
    else if (*other != value) differences.push_back(name + " " + *other + " instead of " + value);
  }
  return differences;
}

std::string partTag(int part, int parts, const FrameRange& range) {
  return std::to_string(part) + "/" + std::to_string(parts) + " " + std::to_string(range.first) + "+" +
         std::to_string(range.count);
}

bool parsePartTag(const std::string& text, int& part, int& parts, FrameRange& range) {
  std::size_t slash = text.find('/');
  std::size_t space = text.find(' ');
  std::size_t plus = text.find('+');
  // In "2/3 30+30" the marks stand at 1, 3 and 6. Out of this order, the substr() lengths below
  // would wrap.
  if (slash == std::string::npos || space == std::string::npos || plus == std::string::npos ||
      !(slash < space && space < plus))
    return false;
  int k = 0, n = 0;
  long first = 0, count = 0;
  if (!parseInt(text.substr(0, slash), k) || !parseInt(text.substr(slash + 1, space - slash - 1), n) ||
      !parseLong(text.substr(space + 1, plus - space - 1), first) || !parseLong(text.substr(plus + 1), count))
    return false;
  part = k;
  parts = n;
  range = FrameRange{first, count};
  return true;
}

std::string digestOf(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  // Unsigned bytes keep values from 0x80 up from being sign-extended into the upper hash bits; the
  // product wraps modulo 2^64, as FNV-1a expects.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}
