#pragma once

// How long the GPU took over each frame's drawing, read back a few frames late so that asking
// never stalls the pipeline. Unlike the time between buffer swaps it does not include the wait
// for the display, so a frame rate held by the swap does not hide how much room is left.
struct GpuFrameTimer {
  static constexpr int depth = 4;
  unsigned int queries[depth] = {};
  float tags[depth] = {};          // what the caller said the frame was drawn with
  float cpuSeconds[depth] = {};    // the processor's part, given at end()
  bool pending[depth] = {};
  int next = 0;
  bool open = false;

  void begin();  // makes the queries on first use; needs a current GL context
  void end(float tag, float cpuFrameSeconds);
  // The oldest finished frame not yet collected: true with its time (the larger of the GPU's and
  // the processor's) and tag; false when none has finished.
  bool collect(float& seconds, float& tag);
  void release();  // deletes the queries; the context must still be current
};
