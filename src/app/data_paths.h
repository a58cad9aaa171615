#pragma once

#include <functional>
#include <string>
#include <vector>

// Vorbel's own data (shaders, font, sky, music, the demo scene, default settings) is one folder
// laid out as the repository's assets/: "assets/shader/sky.frag" names a file in it. A user's
// own files (the scene argument, --settings, --record, a scene's buffers and images) are plain
// paths relative to the working directory or to the scene file, never looked up here.

// Where the data folder is looked for, in order: the working directory's assets/ (the
// repository), the folder beside the executable (a build tree links the repository's assets/
// there), the installed data folder relative to the executable (<prefix>/bin/vorbel ->
// <prefix>/share/vorbel), then the data folder of the prefix the program was built for.
std::vector<std::string> dataFolderCandidates(const std::string& executableFolder,
                                              const std::string& installedFolder);

// The first candidate that holds Vorbel's data (as told by `holdsData`); "assets" when none does,
// so every later message names the usual place.
std::string findDataFolder(const std::vector<std::string>& candidates,
                           const std::function<bool(const std::string&)>& holdsData);

// True when `folder` holds the shader folder the renderer cannot start without.
bool folderHoldsData(const std::string& folder);

// The settings file to read when --settings gives none: assets/settings.ini in the working
// directory, else $XDG_CONFIG_HOME/vorbel/settings.ini (~/.config/vorbel/ when XDG_CONFIG_HOME
// is unset or empty), else the shipped defaults in the data folder.
std::string findSettingsFile(const std::string& xdgConfigHome, const std::string& home,
                             const std::string& dataFolder,
                             const std::function<bool(const std::string&)>& fileExists);

// The process-wide data folder, found once by locateDataFolder(); "assets" until then.
extern std::string dataFolder;
void locateDataFolder();
// The data folder as a full path for --version, or "not found" with the places looked in.
std::string describeDataFolder();
// The settings file for this run: `given` when not empty, else the lookup above.
std::string settingsFileFor(const std::string& given);

struct Settings;
// Reads the settings of this run from settingsFileFor(given) and says which file it read; false
// (after the not-found warning) when that file cannot be read, `out` then holds the defaults.
bool readRunSettings(const std::string& given, Settings& out);

// `path` as it is to be opened: a path under "assets/" that does not exist in the working
// directory moves to the data folder; every other path stays as it is.
std::string dataPath(const std::string& path);
