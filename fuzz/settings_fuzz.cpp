// libFuzzer target: settings files.
#include <cstdio>
#include <cstdlib>

#include "fuzz_inputs.h"

// Runs each input through readSettingsInput and turns a reported problem into a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string problem = readSettingsInput(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "broken promise: %s\n", problem.c_str());
    // Aborting makes libFuzzer save the failing input.
    std::abort();
  }
  return 0;
}
