#pragma once

// The frame clock's time source: the windowing library's timer while a window's context is
// current, a steady clock of our own otherwise (an off-screen context). Setting it makes the
// frame times reproducible (the benchmark's shots, the recorder). Everything that moves on screen
// follows the demo time instead, which a pause holds.
double timerSeconds();
void setTimerSeconds(double seconds);
