/*
 * Turns argv into a CommandLine in one pass: an argument is a flag, an option that takes the next
 * argument as its value, or the scene path. Small parsers check a whole string against its range
 * and write their outputs only on success. Rules that tie several options together are checked
 * after the loop, so the options may come in any order, and an error there wins over --help and
 * --version.
 */
#include "app/command_line.h"

#include <cmath>
#include <cstdlib>

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool parseInt(const std::string& text, int lo, int hi, int& out) {
  // An empty text would leave `end` on the terminator with value 0 and pass for 0, hence the test
  // above. Trailing text stops strtol early, so "12a" fails; a number too large for long comes
  // back as the largest long and fails the range.
  if (text.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < lo || value > hi) return false;
  out = static_cast<int>(value);
  return true;
}

bool parseSeconds(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  float value = std::strtof(text.c_str(), &end);
  // strtof accepts "inf" and "nan", so they are refused here. Refusing negatives also keeps the -1
  // that means "no --to given" out of the user's reach.
  if (*end != '\0' || !std::isfinite(value) || value < 0.0f) return false;
  out = value;
  return true;
}

// "1920x1080": both even (4:2:0 video halves the colour planes) and at most 8192.
bool parseSize(const std::string& text, int& width, int& height) {
  std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  // Only the first 'x' splits: "640x480x2" leaves "480x2" for the height, which parseInt refuses.
  if (!parseInt(text.substr(0, x), 2, 8192, w) || !parseInt(text.substr(x + 1), 2, 8192, h)) return false;
  if (w % 2 != 0 || h % 2 != 0) return false;
  width = w;
  height = h;
  return true;
}

// "3/16": 1 <= K <= N <= 100000.
bool parseSegment(const std::string& text, int& part, int& parts) {
  std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  int k = 0, n = 0;
  if (!parseInt(text.substr(0, slash), 1, 100000, k) || !parseInt(text.substr(slash + 1), 1, 100000, n))
    return false;
  if (k > n) return false;
  part = k;
  parts = n;
  return true;
}

}  // namespace

CommandLineStatus parseCommandLine(int argc, const char* const* argv, CommandLine& out,
                                   std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    if (arg == "--version") {
      out.version = true;
      continue;
    }
    // A lone "-" is no option; it goes on to the scene checks and fails for its ending.
    if (arg.size() > 1 && arg[0] == '-') {
      static const char* const withValue[] = {"--settings", "--record", "--fps", "--size",
                                              "--from", "--to", "--quality", "--segment",
                                              "--join", "--scene", "--animation", "--variant"};
      bool known = false;
      for (const char* name : withValue) known = known || arg == name;
      if (!known) {
        error = "unknown option " + arg;
        return CommandLineStatus::Error;
      }
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return CommandLineStatus::Error;
      }
      // The next argument is taken as the value whatever it looks like, and the increment keeps
      // the loop from reading it again.
      std::string value = argv[++i];
      bool ok = true;
      // The comma comes last in precedence: ok gets the emptiness test, then the text is stored,
      // even an empty one, as the error below ends the parse anyway.
      if (arg == "--settings") ok = !value.empty(), out.settingsPath = value;
      else if (arg == "--record") ok = !value.empty(), out.recordPath = value;
      else if (arg == "--fps") ok = parseInt(value, 1, 240, out.fps);
      else if (arg == "--size") ok = parseSize(value, out.width, out.height);
      else if (arg == "--from") ok = parseSeconds(value, out.from);
      else if (arg == "--to") ok = parseSeconds(value, out.to);
      else if (arg == "--quality") ok = parseInt(value, 0, 51, out.quality);
      else if (arg == "--segment") ok = parseSegment(value, out.segment, out.segments);
      else if (arg == "--join") ok = !value.empty(), out.joinPath = value;
      else if (arg == "--scene") ok = !value.empty(), out.choose.scene = value;
      else if (arg == "--animation") ok = !value.empty(), out.choose.animation = value;
      else if (arg == "--variant") ok = !value.empty(), out.choose.variant = value;
      if (!ok) {
        error = "bad value for " + arg + ": '" + value + "'";
        return CommandLineStatus::Error;
      }
      continue;
    }
    if (!out.scenePath.empty()) {
      error = "more than one scene: " + out.scenePath + " and " + arg;
      return CommandLineStatus::Error;
    }
    if (!endsWith(arg, ".gltf") && !endsWith(arg, ".glb")) {
      error = "the scene must be a .gltf or .glb file: " + arg;
      return CommandLineStatus::Error;
    }
    out.scenePath = arg;
  }
  // Without --to the value stays at -1 and the test is skipped. Equal times are refused as well,
  // since the end itself is not recorded.
  if (out.to >= 0.0f && out.to <= out.from) {
    error = "--to must lie after --from";
    return CommandLineStatus::Error;
  }
  // parseSegment accepts no N below 1, so segments above 0 means that --segment was given.
  if (out.segments > 0 && out.recordPath.empty()) {
    error = "--segment needs --record FILE";
    return CommandLineStatus::Error;
  }
  if (!out.joinPath.empty() && !out.recordPath.empty()) {
    error = "--join and --record do not go together: record the parts first, then join them";
    return CommandLineStatus::Error;
  }
  if (out.help) return CommandLineStatus::Help;
  if (out.version) return CommandLineStatus::Version;
  return CommandLineStatus::Run;
}

long recordingFrameCount(double from, double end, int fps) {
  // For 0 to 21.6f at 60 fps the product is slightly over 1296; less 0.001 it rounds up to 1296,
  // not 1297. A real fraction still counts as a frame: 1.01 s gives 60.6, so 61.
  return static_cast<long>(std::ceil((end - from) * fps - 1e-3));
}
