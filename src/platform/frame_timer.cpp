/*
 * Serves one settable clock from two sources, picked anew on each call by whether a GLFW context
 * is current.
 */
#include "platform/frame_timer.h"

#include <GLFW/glfw3.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point origin = Clock::now();

bool windowTimer() { return glfwGetCurrentContext() != nullptr; }

}  // namespace

double timerSeconds() {
  if (windowTimer()) return glfwGetTime();
  return std::chrono::duration<double>(Clock::now() - origin).count();
}

void setTimerSeconds(double seconds) {
  if (windowTimer()) {
    glfwSetTime(seconds);
    return;
  }
  // Setting 5 moves the origin five seconds into the past, so the next reading starts at about 5.
  origin = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
