#pragma once
// What the GL device allows and what it reports: its size limits, and the debug mode that prints
// every GL error and driver warning.

#include <string>

#include "app/settings.h"

// The device's limits for the window's targets and the shadow cube maps. Needs a current context.
DeviceLimits queryDeviceLimits();

// True when the environment variable VORBEL_GL_DEBUG is set to anything but "" or "0": the window
// then asks for a debug context.
bool glDebugRequested();

// "GL ERROR (API, error): message" or "GL WARNING (shader compiler, performance): message".
std::string glMessageLine(unsigned int source, unsigned int type, const char* message);

// Prints each GL error and each driver warning as it happens, one line each:
//   GL ERROR (API, invalid operation): glBindTexture: ...
//   GL WARNING (shader compiler, performance): ...
// Notifications are left out. Needs a current context.
void enableGlDebugOutput();
