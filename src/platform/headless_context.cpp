/*
 * Opens and closes an OpenGL context through EGL, with no window. Opening runs in a fixed order:
 * display, API, configuration, pbuffer, context, make current, then GLEW, which needs the current
 * context to load its functions. The handles reach the caller's struct only after the last step
 * succeeds, and closeHeadlessContext() takes them down again.
 */
#include "platform/headless_context.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

namespace {

std::string eglErrorText(const char* what) {
  // eglGetError() also resets the stored error, so it is read once, right after the call that
  // failed.
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as none.
  return display != nullptr && display[0] != '\0';
}

bool openHeadlessContext(HeadlessContext& out, int width, int height, std::string& error,
                         bool debug) {
  // This is an extension function, so its address is asked for at run time and may be null.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    error = "EGL offers no platform displays";
    return false;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) == EGL_FALSE) {
    error = eglErrorText("opening Mesa's surfaceless EGL display");
    return false;
  }
  // The error text is taken before eglTerminate, which would overwrite the code. Terminating also
  // releases the surface and context made so far, so the callers have nothing else to undo.
  auto fail = [&](const char* what) {
    error = eglErrorText(what);
    eglTerminate(display);
    return false;
  };
  // EGL starts out bound to OpenGL ES; the context created below would otherwise not be a desktop
  // GL one.
  if (eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) return fail("eglBindAPI(OpenGL)");

  // The sizes are minimums, and EGL_NONE ends the list.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                     EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // eglChooseConfig also succeeds when nothing matches, so the count has to be checked too.
  if (eglChooseConfig(display, configAttributes, &config, 1, &count) == EGL_FALSE || count < 1)
    return fail("choosing an RGBA8 pbuffer configuration");

  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
  if (surface == EGL_NO_SURFACE) return fail("creating the pbuffer");

  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_CONTEXT_OPENGL_DEBUG, debug ? EGL_TRUE : EGL_FALSE,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) return fail("creating an OpenGL 4.3 core context");
  if (eglMakeCurrent(display, surface, surface, context) == EGL_FALSE) return fail("eglMakeCurrent");

  // GLEW finds the entry points through the dispatching GL library, which follows whatever
  // context is current; afterwards it looks for a GLX display, which does not exist here, so that
  // one result counts as success.
  glewExperimental = GL_TRUE;
  GLenum status = glewInit();
  if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) {
    error = std::string("loading the GL functions failed (") +
            reinterpret_cast<const char*>(glewGetErrorString(status)) + ")";
    // The context is released from the thread first, since EGL defers destroying one that is still
    // current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(display);
    return false;
  }
  out.display = display;
  out.context = context;
  out.surface = surface;
  return true;
}

void closeHeadlessContext(HeadlessContext& context) {
  // A struct that was never opened, or is already closed, has a null display and is left alone.
  if (context.display == nullptr) return;
  eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(context.display, context.context);
  eglDestroySurface(context.display, context.surface);
  eglTerminate(context.display);
  // Clearing the handles makes a second close do nothing.
  context = HeadlessContext{};
}
