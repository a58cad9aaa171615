#pragma once

#include <string>

// An OpenGL 4.3 core context without an X server: EGL on Mesa's surfaceless platform with a
// pbuffer of the frame size, so framebuffer 0 exists and the frame steps draw into it exactly
// as into a window.
struct HeadlessContext {
  void* display = nullptr;  // EGLDisplay
  void* context = nullptr;  // EGLContext
  void* surface = nullptr;  // EGLSurface (the pbuffer)
};

// Creates the context, makes it current and loads the GL entry points. On failure returns
// false with the reason in `error`, and nothing stays open.
// `debug` asks for a debug context, whose debug output reports every GL error.
bool openHeadlessContext(HeadlessContext& out, int width, int height, std::string& error,
                         bool debug = false);
void closeHeadlessContext(HeadlessContext& context);

// Whether a window can be opened at all: an X server is named in DISPLAY.
bool haveDisplay();
