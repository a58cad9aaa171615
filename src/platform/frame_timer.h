#pragma once

// The clock the water and the pool animate with: the windowing library's timer while a window's
// context is current, a steady clock of our own otherwise (an off-screen context). Setting it
// makes a frame at a chosen time reproducible (the benchmark's shots, the recorder).
double timerSeconds();
void setTimerSeconds(double seconds);
