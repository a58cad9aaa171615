#pragma once

// Reloading while the demo plays (F6, F7); each prints one line of its own after the loaders'.

// Every shader program again from its files; a program that fails keeps the old one.
void reloadAllShaders();
// The scene file again, keeping the demo time, the camera switch and the debug camera; a file
// that does not load keeps the old scene.
void reloadDemoScene();
