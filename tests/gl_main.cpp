#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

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
  if (!listing && !gltest::createContext()) {
    std::cerr << "no OpenGL 4.3 context (run under xvfb-run)" << std::endl;
    return 1;
  }
  return RUN_ALL_TESTS();
}
