#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_inputs.h"

namespace {

struct Target {
  const char* name;
  std::string (*run)(const std::uint8_t*, std::size_t);
};

// Every seed and every input that once broke a promise, run through the fuzz targets' own
// code; under the sanitizer build a read outside a buffer stops the test.
TEST(FuzzCorpus, EveryInputKeepsItsPromises) {
  const Target targets[] = {{"gltf", readSceneInput}, {"settings", readSettingsInput}};
  for (const Target& t : targets) {
    std::filesystem::path folder = std::filesystem::path(VORBEL_SOURCE_DIR) / "fuzz" / "corpus" / t.name;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_EQ(t.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
          << entry.path();
      ++inputs;
    }
    EXPECT_GT(inputs, 0) << "no corpus for " << t.name;
  }
}

}  // namespace
