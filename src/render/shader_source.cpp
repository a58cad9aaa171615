/*
 * Builds the GLSL text of a program before it is compiled. composeShaderSource splits off a
 * leading version line, puts the defines after it and hands the rest to expand, which copies it
 * line by line and recurses into each include. One set of included names is shared by the whole
 * recursion, so a name is pulled in once even when two files ask for it. featureDefines turns a
 * feature mask into define lines of the kind composeShaderSource inserts.
 */
#include "render/shader_source.h"

#include <array>
#include <set>
#include <sstream>

#include "render/material_gpu.h"
#include "scene/material.h"

namespace {

// Leaves `name` untouched on false. A directive without a closed pair of quotes is no match, so
// expand copies it through as plain text.
bool includeName(const std::string& line, std::string& name) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.compare(start, 8, "#include") != 0) return false;
  std::size_t open = line.find('"', start + 8);
  if (open == std::string::npos) return false;
  std::size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return false;
  name = line.substr(open + 1, close - open - 1);
  return true;
}

void expand(const std::string& text, const IncludeReader& read, std::set<std::string>& seen,
            std::ostringstream& out, std::string* missing, int depth, int firstLine) {
  std::istringstream in(text);
  std::string line, name;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!includeName(line, name)) {
      out << line << '\n';
      continue;
    }
    if (seen.count(name) > 0) {
      out << "// " << line << " (already included)\n";
      continue;
    }
    // Past 16 levels an include counts as unreadable, which bounds the recursion.
    std::optional<std::string> body = depth < 16 ? read(name) : std::nullopt;
    if (!body) {
      out << line << '\n';
      if (missing != nullptr) *missing += (missing->empty() ? "" : " ") + name;
      continue;
    }
    // Recorded before recursing, so a file that includes itself gets the "already included" line
    // instead of looping.
    seen.insert(name);
    out << "#line 1\n";
    expand(*body, read, seen, out, missing, depth + 1, 1);
    out << "#line " << firstLine + number << '\n';
  }
}

}  // namespace

std::string composeShaderSource(const std::string& text, const std::string& defines,
                                const IncludeReader& readInclude, std::string* missing) {
  std::string head, body = text;
  std::size_t version = text.find("#version");
  if (version != std::string::npos &&
      text.find_first_not_of(" \t\r\n", 0) == version) {
    std::size_t end = text.find('\n', version);
    head = end == std::string::npos ? text + "\n" : text.substr(0, end + 1);
    body = end == std::string::npos ? std::string() : text.substr(end + 1);
  }
  std::ostringstream out;
  out << head << defines;
  // Numbering restarts after the inserted lines: line 2 of the file is line 2 again.
  if (!head.empty()) out << "#line 2\n";
  std::set<std::string> seen;
  expand(body, readInclude, seen, out, missing, 0, head.empty() ? 1 : 2);
  return out.str();
}

std::string featureDefines(std::uint64_t features) {
  std::string out;
  for (int bit = 0; bit < 64; ++bit) {
    if ((features & (1ull << bit)) == 0) continue;
    const char* name = featureDefineName(bit);
    if (*name != '\0') out += std::string("#define ") + name + "\n";
  }
  // The unit each layer texture's own sampler is bound to; one that shares its pair's unit
  // reads the first one's sampler and has none.
  std::array<int, kExtensionTextureCount> units = extensionTextureUnits(features);
  // Comparing with the previous unit alone relies on sharers being neighbours: units 0, 0, -1, 1
  // give bindings for the first and the last.
  int previous = -1;
  for (int k = 0; k < kExtensionTextureCount; ++k) {
    int unit = units[static_cast<std::size_t>(k)];
    if (unit < 0 || unit == previous) continue;
    previous = unit;
    out += std::string("#define ") + featureDefineName(feature::firstLayerMapBit + k) + "_BINDING " +
           std::to_string(kLayerUnit + unit) + "\n";
  }
  return out;
}
