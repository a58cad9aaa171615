#include "app/data_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

TEST(DataPaths, TheFirstFolderThatHoldsTheDataWins) {
  const std::vector<std::string> candidates = dataFolderCandidates("/opt/v/bin", "/usr/share/vorbel");
  ASSERT_EQ(candidates, (std::vector<std::string>{"assets", "/opt/v/bin/assets",
                                                  "/opt/v/bin/../share/vorbel", "/usr/share/vorbel"}));
  struct Case {
    std::set<std::string> holding;
    std::string found;
  };
  const Case cases[] = {
      {{"assets", "/opt/v/bin/assets", "/usr/share/vorbel"}, "assets"},  // the repository root
      {{"/opt/v/bin/assets", "/usr/share/vorbel"}, "/opt/v/bin/assets"},  // a build tree
      {{"/opt/v/bin/../share/vorbel", "/usr/share/vorbel"}, "/opt/v/bin/../share/vorbel"},
      {{"/usr/share/vorbel"}, "/usr/share/vorbel"},  // installed, run through a copy elsewhere
      {{}, "assets"},                                // nowhere: the usual name in every message
  };
  for (const Case& c : cases) {
    std::string found = findDataFolder(
        candidates, [&](const std::string& folder) { return c.holding.count(folder) > 0; });
    EXPECT_EQ(found, c.found);
  }
  // Without a readable executable path only the working directory and the prefix remain.
  EXPECT_EQ(dataFolderCandidates("", "/usr/share/vorbel"),
            (std::vector<std::string>{"assets", "/usr/share/vorbel"}));
}

TEST(DataPaths, SettingsFromTheFolderThenTheUsersConfigThenTheShippedDefaults) {
  struct Case {
    std::set<std::string> files;
    std::string xdg, home, read;
  };
  const Case cases[] = {
      {{"assets/settings.ini", "/x/vorbel/settings.ini"}, "/x", "/h", "assets/settings.ini"},
      {{"/x/vorbel/settings.ini", "/h/.config/vorbel/settings.ini"}, "/x", "/h",
       "/x/vorbel/settings.ini"},
      {{"/h/.config/vorbel/settings.ini"}, "", "/h", "/h/.config/vorbel/settings.ini"},
      // XDG_CONFIG_HOME set: ~/.config is not looked at.
      {{"/h/.config/vorbel/settings.ini"}, "/x", "/h", "/data/settings.ini"},
      {{}, "/x", "/h", "/data/settings.ini"},
      {{}, "", "", "/data/settings.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findSettingsFile(c.xdg, c.home, "/data",
                               [&](const std::string& f) { return c.files.count(f) > 0; }),
              c.read);
  }
}

// Shipped paths move to the data folder only when the working directory lacks them; a user's own
// files under an assets/ folder of theirs are never moved.
TEST(DataPaths, OnlyMissingShippedPathsMoveToTheDataFolder) {
  namespace fs = std::filesystem;
  fs::path scratch = fs::temp_directory_path() / "vorbel_data_paths_test";
  fs::remove_all(scratch);
  fs::create_directories(scratch / "work/assets");
  std::ofstream(scratch / "work/assets/mine.gltf") << "{}";
  fs::path before = fs::current_path();
  fs::current_path(scratch / "work");
  std::string saved = dataFolder;

  dataFolder = "/usr/share/vorbel";
  EXPECT_EQ(dataPath("assets/shader/sky.frag"), "/usr/share/vorbel/shader/sky.frag");
  EXPECT_EQ(dataPath("assets/mine.gltf"), "assets/mine.gltf");
  EXPECT_EQ(dataPath("scenes/a.gltf"), "scenes/a.gltf");
  EXPECT_EQ(dataPath("/abs/assets/x"), "/abs/assets/x");
  dataFolder = "assets";  // the repository root: nothing moves
  EXPECT_EQ(dataPath("assets/shader/sky.frag"), "assets/shader/sky.frag");

  dataFolder = saved;
  fs::current_path(before);
  fs::remove_all(scratch);
}

}  // namespace
