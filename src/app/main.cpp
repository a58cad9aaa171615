#include <malloc.h>

#include <iostream>
#include <string>

#include "app/command_line.h"
#include "app/data_paths.h"
#include "app/film_join.h"
#include "app/frame_loop.h"
#include "app/recorder.h"
#include "scene/scene_choice.h"

namespace {

// What --scene, --animation and --variant can choose from in the file.
void printSceneContents(const std::string& path) {
  GltfNames names;
  if (!readGltfNames(path, names)) {
    std::cout << path << " cannot be read as glTF" << std::endl;
    return;
  }
  std::cout << path << " has\n  scenes: " << listNames(names.scenes)
            << "\n  animations: " << listNames(names.animations)
            << "\n  variants: " << listNames(names.variants, false) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  // Large blocks (decoded images, the driver's textures) straight from and back to the system:
  // freed ones do not stay behind in the heap. Worth about 10 MB of resident memory.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  locateDataFolder();
  CommandLine options;
  std::string error;
  switch (parseCommandLine(argc, argv, options, error)) {
    case CommandLineStatus::Help:
      std::cout << usageText << "\n" << helpText << std::endl;
      if (!options.scenePath.empty()) printSceneContents(options.scenePath);
      return 0;
    case CommandLineStatus::Version:
      std::cout << "vorbel " << vorbelVersion << std::endl;
      std::cout << "data: " << describeDataFolder() << std::endl;
      return 0;
    case CommandLineStatus::Error:
      std::cout << "ERROR: " << error << "\n" << usageText << std::endl;
      return 2;
    case CommandLineStatus::Run:
      break;
  }
  if (!options.joinPath.empty()) return runJoin(options.joinPath);
  if (!options.recordPath.empty()) return runRecording(options);
  return runVorbel(options);
}
