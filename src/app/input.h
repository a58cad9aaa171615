#pragma once

struct GLFWwindow;

// What the window must do after a key event; the logic itself needs no window.
struct KeyResult {
  bool closeWindow = false;      // Escape released
  bool polygonModeChanged = false;  // F3 released: apply app.flags.wireframe to the polygon mode
};

// Key handler logic: switches on release, debug-camera moves and seeks on press and repeat. Reads
// and writes app.flags and app.scene->freeCamera; prints the switch lines. `mods` holds the
// windowing library's modifier bits (Shift lengthens a seek).
KeyResult handleKey(int key, int action, int mods = 0);
// Left button: press starts mouse look, release ends it.
void handleMouseButton(int button, int action);
// Mouse look with the cursor position truncated to integers (once per frame).
void mouseLook(int x, int y);

// The window callbacks: call the logic above and apply its window effects.
void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
void onMouseButton(GLFWwindow* window, int button, int action, int mods);
