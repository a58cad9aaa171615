#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Collects what std::cout receives while alive (CPU tests; the GL tests use gltest::CoutCapture).
struct StdoutCapture {
  std::ostringstream stream;
  std::streambuf* previous = std::cout.rdbuf(stream.rdbuf());
  ~StdoutCapture() { std::cout.rdbuf(previous); }
  std::string text() const { return stream.str(); }
};
