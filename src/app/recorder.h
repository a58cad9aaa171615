#pragma once

struct CommandLine;

// `vorbel --record FILE`: renders the demo offline with a fixed time step through the frame steps
// of the real-time demo and writes it, with the music, to an H.264/AAC MP4 file. Returns the exit
// status: 0 when done, 1 when the file cannot be written or nothing can be rendered, 130 when
// interrupted by a signal (the file then holds every frame written so far).
int runRecording(const CommandLine& options);
