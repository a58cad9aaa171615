#pragma once

#include <vector>

// Reads finished frames back from framebuffer 0 through two pixel buffer objects: a frame's copy
// is started right after it is drawn and collected one frame later, so the read never waits for
// the frame being drawn.
struct FrameReadback {
  unsigned int buffers[2] = {0, 0};
  bool started[2] = {false, false};
  int next = 0;  // the buffer the next read goes into
  int width = 0;
  int height = 0;
};

void createReadback(FrameReadback& readback, int width, int height);
// Starts copying the frame just drawn (RGBA, bottom row first), then collects the frame before it
// into `earlier` when there is one (returns whether there was).
bool readFrame(FrameReadback& readback, std::vector<unsigned char>& earlier);
// Collects the frame still in flight into `frame`; false when none is left.
bool takeOldestFrame(FrameReadback& readback, std::vector<unsigned char>& frame);
