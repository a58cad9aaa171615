/*
 * Finds the data folder and the settings file, and turns "assets/..." paths into paths that can be
 * opened. The lookups take their candidates and file tests as arguments and so do not touch the
 * disk themselves; the functions after them supply the executable's folder, the environment and
 * the real file test. The result lives in dataFolder, which settingsFileFor and dataPath read, so
 * locateDataFolder must run before them wherever the data is not in the working directory.
 */
#include "app/data_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/settings.h"

#ifndef VORBEL_INSTALLED_DATA_DIR
#define VORBEL_INSTALLED_DATA_DIR "/usr/local/share/vorbel"
#endif

std::string dataFolder = "assets";

namespace {

constexpr const char* kAssetsPrefix = "assets/";

bool isFile(const std::string& path) {
  // With an error code the query does not throw on a file system error; a path that cannot be
  // examined counts as no file.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The folder of the running executable, from the kernel's link; empty when it cannot be read.
std::string executableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

}  // namespace

std::vector<std::string> dataFolderCandidates(const std::string& executableFolder,
                                              const std::string& installedFolder) {
  std::vector<std::string> candidates = {"assets"};
  // An empty folder would turn into "/assets" at the root of the file system, so its two
  // candidates are left out.
  if (!executableFolder.empty()) {
    candidates.push_back(executableFolder + "/assets");
    candidates.push_back(executableFolder + "/../share/vorbel");
  }
  if (!installedFolder.empty()) candidates.push_back(installedFolder);
  return candidates;
}

std::string findDataFolder(const std::vector<std::string>& candidates,
                           const std::function<bool(const std::string&)>& holdsData) {
  for (const std::string& folder : candidates)
    if (holdsData(folder)) return folder;
  return "assets";
}

bool folderHoldsData(const std::string& folder) {
  // One file that has to be there stands for the whole folder; the rest is not checked.
  return isFile(folder + "/shader/common.glsl");
}

std::string findSettingsFile(const std::string& xdgConfigHome, const std::string& home,
                             const std::string& dataFolder,
                             const std::function<bool(const std::string&)>& fileExists) {
  const std::string local = "assets/settings.ini";
  if (fileExists(local)) return local;
  std::string config;
  // A set XDG_CONFIG_HOME replaces ~/.config: when it holds no settings file, the home folder is
  // not tried after it.
  if (!xdgConfigHome.empty()) config = xdgConfigHome;
  else if (!home.empty()) config = home + "/.config";
  if (!config.empty() && fileExists(config + "/vorbel/settings.ini"))
    return config + "/vorbel/settings.ini";
  // Returned without a test, so the caller finds out on reading whether it exists.
  return dataFolder + "/settings.ini";
}

void locateDataFolder() {
  std::vector<std::string> candidates =
      dataFolderCandidates(executableFolder(), VORBEL_INSTALLED_DATA_DIR);
  std::string found = findDataFolder(candidates, folderHoldsData);
  // "assets" must stay exactly this text: dataPath and describeDataFolder compare with it to tell
  // that the working directory's folder is in use.
  if (found != "assets") {
    // A full path, so that --version says plainly where it is.
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(found, ec);
    // When the path cannot be resolved, the candidate is kept as found and still works.
    if (!ec) found = canonical.string();
  }
  dataFolder = found;
}

std::string describeDataFolder() {
  if (dataFolder != "assets") return dataFolder;
  std::error_code ec;
  // dataFolder is "assets" both when that folder was found and when none was, so the folder is
  // tested again to tell the two apart.
  if (folderHoldsData("assets")) return std::filesystem::absolute("assets", ec).string();
  std::string places;
  for (const std::string& folder : dataFolderCandidates(executableFolder(), VORBEL_INSTALLED_DATA_DIR))
    places += (places.empty() ? "" : ", ") + folder;
  return "not found (looked in " + places + ")";
}

std::string settingsFileFor(const std::string& given) {
  if (!given.empty()) return given;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // getenv gives null for an unset variable, from which no std::string may be built; empty means
  // unset to the lookup.
  return findSettingsFile(xdg != nullptr ? xdg : "", home != nullptr ? home : "", dataFolder,
                          isFile);
}

std::string dataPath(const std::string& path) {
  if (dataFolder == "assets" || path.rfind(kAssetsPrefix, 0) != 0) return path;
  std::error_code ec;
  // A file in the working directory wins over the shipped one. Otherwise the prefix is swapped:
  // with the data in /usr/share/vorbel, "assets/shader/sky.frag" becomes
  // "/usr/share/vorbel/shader/sky.frag".
  if (std::filesystem::exists(path, ec)) return path;
  return dataFolder + "/" + path.substr(std::char_traits<char>::length(kAssetsPrefix));
}

bool readRunSettings(const std::string& given, Settings& out) {
  std::string path = settingsFileFor(given);
  bool read = loadSettings(path, out);
  if (read) std::cout << "Settings: " << path << std::endl;
  // The default scene (and a settings file's own "assets/..." scene) is shipped data.
  out.scenePath = dataPath(out.scenePath);
  return read;
}
