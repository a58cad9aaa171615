#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "gl_context.h"

namespace gltest {
bool createContext();
}

int main(int argc, char** argv) {
  // Test discovery only lists the tests: it must work without a display.
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  }
  testing::InitGoogleTest(&argc, argv);
  if (!listing) {
    // On a heavily loaded machine the X server now and then refuses one window; a second try
    // a moment later gets it. Three refusals in a row mean there really is no context.
    bool created = false;
    for (int attempt = 0; attempt < 3 && !created; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      created = gltest::createContext();
    }
    if (!created) {
      std::cerr << "no OpenGL 4.3 context (run under xvfb-run)" << std::endl;
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
