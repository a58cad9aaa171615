#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/music_reader.h"

// The sound track of a film: the music from the film's first second of demo time on, at the
// gain the real-time demo plays it (the fade is a function of demo time), cut frame by frame so
// that a recording made in one go and a film joined from parts carry the same samples.
struct FilmSound {
  MusicReader music;
  double from = 0.0;   // demo time of frame 0
  int fps = 60;
  long nextFrame = 0;  // the frame whose samples come next
  float gain = 1.0f;   // the gain at the start of nextFrame
};

// Opens the music and skips it to `from`. False with `error` set when the music cannot be
// decoded: the sound then stays silent (frames still come, as silence).
bool openFilmSound(FilmSound& sound, const std::string& musicFile, double from, int fps, std::string& error);
// Interleaved stereo samples of frame `nextFrame`, which then moves on by one. The gain ramps
// from this frame's to the next one's so that the fade does not click.
std::vector<float> nextFrameSound(FilmSound& sound);
void closeFilmSound(FilmSound& sound);
// The gain the music plays at demo time t, with the mixer's steps, as the real-time demo sounds.
float heardGain(float t);
