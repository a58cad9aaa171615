/*
 * Times each frame with a ring of GL queries. begin() and end() bracket the drawing and fill one
 * slot; collect() polls for finished slots without waiting.
 */
#include "platform/gpu_frame_timer.h"

#include <GL/glew.h>

#include <algorithm>

void GpuFrameTimer::begin() {
  if (queries[0] == 0) glGenQueries(depth, queries);
  // A slot still waiting for its answer is given up: the newest frames matter more.
  pending[next] = false;
  glBeginQuery(GL_TIME_ELAPSED, queries[next]);
  open = true;
}

void GpuFrameTimer::end(float tag, float cpuFrameSeconds) {
  // Without a matching begin() there is no query to end, and the ring must not advance.
  if (!open) return;
  glEndQuery(GL_TIME_ELAPSED);
  open = false;
  tags[next] = tag;
  cpuSeconds[next] = cpuFrameSeconds;
  pending[next] = true;
  next = (next + 1) % depth;
}

bool GpuFrameTimer::collect(float& seconds, float& tag) {
  // Oldest first: the slot after the newest one.
  for (int k = 0; k < depth; ++k) {
    int slot = (next + k) % depth;
    if (!pending[slot]) continue;
    GLint available = 0;
    glGetQueryObjectiv(queries[slot], GL_QUERY_RESULT_AVAILABLE, &available);
    // Later slots were issued after this one, so stopping here keeps results in frame order.
    if (available == 0) return false;
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(queries[slot], GL_QUERY_RESULT, &nanoseconds);
    pending[slot] = false;
    // 8,000,000 ns against 0.012 s of processor time gives 0.012.
    seconds = std::max(static_cast<float>(static_cast<double>(nanoseconds) * 1e-9), cpuSeconds[slot]);
    tag = tags[slot];
    return true;
  }
  return false;
}

void GpuFrameTimer::release() {
  if (queries[0] != 0) glDeleteQueries(depth, queries);
  *this = GpuFrameTimer{};
}
