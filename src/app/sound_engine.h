#pragma once

#include <string>

// The small sound engine that plays the music, on SDL2_mixer. All calls come from the main
// thread; the mixer runs its own audio thread.
struct SoundEngine {
  bool deviceOpen = false;  // false for an engine without output (tests): volume is still kept
  float volume = 1.0f;      // master volume as last set; may fall below 0 (heard as silence)
  void* music = nullptr;    // the playing Mix_Music, freed when it is stopped or replaced
  bool paused = false;
};

// Opens the default audio device. Returns null (after one "WARNING: " line) when no device
// opens; the demo then runs silent.
SoundEngine* createSoundEngine();
// Starts `path` in 2-D, not looped, and returns at once; a file that cannot be played prints a
// "WARNING: " line. Returns whether playback started.
bool playSound2D(SoundEngine& engine, const std::string& path);
void stopAllSounds(SoundEngine& engine);
// Moves the music to `seconds` from its start; music that has already ended starts again there
// (staying paused when paused). Returns false without music or when the decoder cannot seek.
bool setMusicPosition(SoundEngine& engine, double seconds);
// Length of the loaded music in seconds, 0 without music.
float musicLength(const SoundEngine& engine);
// Pauses or resumes the music where it is.
void pauseMusic(SoundEngine& engine, bool paused);
float getSoundVolume(const SoundEngine& engine);
// 0 is silent, 1 full; values below 0 stay silent and values above 1 play at full volume.
void setSoundVolume(SoundEngine& engine, float volume);
// Stops everything and closes the device.
void destroySoundEngine(SoundEngine* engine);

// The mixer volume (0..128) a master volume is played at.
int mixerVolume(float volume);
