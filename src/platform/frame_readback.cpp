/*
 * Copies frames from the default framebuffer into two pixel buffers used in turn. After
 * createReadback(), each readFrame() starts a copy into one buffer and collects the other, so
 * frames come out one call late. When drawing ends, takeOldestFrame() fetches what is still in
 * flight. All of it needs the GL context current.
 */
#include "platform/frame_readback.h"

#include <GL/glew.h>

#include <cstring>

#include "app/app.h"

namespace {

// A window shows its back buffer until the swap; an off-screen pbuffer has only a front buffer.
GLenum presentedBuffer() { return app.window != nullptr ? GL_BACK : GL_FRONT; }

std::size_t frameBytes(const FrameReadback& r) {
  return static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4;
}

void collect(FrameReadback& r, int index, std::vector<unsigned char>& out) {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffers[index]);
  out.resize(frameBytes(r));
  // Mapping waits if the GPU has not finished the copy. When mapping fails, `out` still has the
  // full frame size but receives no pixels.
  const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(out.size()),
                                      GL_MAP_READ_BIT);
  if (data != nullptr) std::memcpy(out.data(), data, out.size());
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  r.started[index] = false;
}

}  // namespace

void createReadback(FrameReadback& r, int width, int height) {
  r.width = width;
  r.height = height;
  glGenBuffers(2, r.buffers);
  for (unsigned int buffer : r.buffers) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(frameBytes(r)), nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

bool readFrame(FrameReadback& r, std::vector<unsigned char>& earlier) {
  int index = r.next;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(presentedBuffer());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffers[index]);
  // With a pack buffer bound the last argument is an offset into it, so null means its start and
  // the call need not wait for the pixels.
  glReadPixels(0, 0, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  r.started[index] = true;
  // The previous frame's copy has had a whole frame to finish.
  int other = 1 - index;
  r.next = other;
  // The first call has nothing to collect: it fills buffer 0 and returns false; the second fills
  // buffer 1 and returns the first frame.
  if (!r.started[other]) return false;
  collect(r, other, earlier);
  return true;
}

bool takeOldestFrame(FrameReadback& r, std::vector<unsigned char>& frame) {
  // r.next comes first because, if both buffers were started, it holds the older copy.
  for (int index : {r.next, 1 - r.next}) {
    if (r.started[index]) {
      collect(r, index, frame);
      return true;
    }
  }
  return false;
}
