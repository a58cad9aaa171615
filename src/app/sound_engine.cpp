/*
 * Plays one music track at a time through SDL_mixer. A null engine from createSoundEngine means
 * silence, and the functions taking a reference need a real one. The engine owns the loaded track
 * through its music pointer, which is freed and nulled when another track replaces it or when
 * sounds stop. Volume and the paused flag live in the engine too, so they can be applied again
 * after playback restarts.
 */
#include "app/sound_engine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <iostream>

namespace {

// Mixer settings: CD-rate stereo with a small buffer; the device may choose other values.
constexpr int sampleRate = 44100;
constexpr int channels = 2;
constexpr int chunkSize = 2048;

void applyVolume(const SoundEngine& engine) {
  if (!engine.deviceOpen) return;
  Mix_VolumeMusic(mixerVolume(engine.volume));
}

}  // namespace

int mixerVolume(float volume) {
  if (!(volume > 0.0f)) return 0;  // also NaN
  if (volume >= 1.0f) return MIX_MAX_VOLUME;
  // Rounds to the nearest mixer step: with a maximum of 128, 0.5 gives 64, while 0.003 gives 0.384
  // and so 0.
  return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

SoundEngine* createSoundEngine() {
  // The demo keeps the default Ctrl-C behaviour.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::cout << "WARNING: No audio device (" << SDL_GetError() << "); the demo runs silent."
              << std::endl;
    return nullptr;
  }
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(sampleRate, MIX_DEFAULT_FORMAT, channels, chunkSize) != 0) {
    std::cout << "WARNING: No audio device (" << Mix_GetError() << "); the demo runs silent."
              << std::endl;
    Mix_Quit();
    // Closes only the audio subsystem, so a window opened through SDL stays alive.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  auto* engine = new SoundEngine;
  engine->deviceOpen = true;
  applyVolume(*engine);
  return engine;
}

bool playSound2D(SoundEngine& engine, const std::string& path) {
  if (!engine.deviceOpen) return false;
  // The old track goes before the new one loads, so a failed load leaves the engine with no music.
  if (engine.music != nullptr) {
    Mix_HaltMusic();
    Mix_FreeMusic(static_cast<Mix_Music*>(engine.music));
    engine.music = nullptr;
  }
  Mix_Music* music = Mix_LoadMUS(path.c_str());
  if (music == nullptr) {
    std::cout << "WARNING: Could not play " << path << " (" << Mix_GetError() << ")" << std::endl;
    return false;
  }
  if (Mix_PlayMusic(music, 0) != 0) {
    std::cout << "WARNING: Could not play " << path << " (" << Mix_GetError() << ")" << std::endl;
    Mix_FreeMusic(music);
    return false;
  }
  engine.music = music;
  engine.paused = false;
  applyVolume(engine);
  return true;
}

void stopAllSounds(SoundEngine& engine) {
  if (!engine.deviceOpen) return;
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  if (engine.music != nullptr) {
    Mix_FreeMusic(static_cast<Mix_Music*>(engine.music));
    engine.music = nullptr;
  }
}

bool setMusicPosition(SoundEngine& engine, double seconds) {
  if (!engine.deviceOpen || engine.music == nullptr) return false;
  auto* music = static_cast<Mix_Music*>(engine.music);
  // A track that has played to its end must be started again before it can be moved; a paused one
  // still counts as playing.
  if (Mix_PlayingMusic() == 0) {
    if (Mix_PlayMusic(music, 0) != 0) return false;
    applyVolume(engine);
  }
  bool moved = Mix_SetMusicPosition(seconds) == 0;
  // A restart above would otherwise be heard although the engine is paused.
  if (engine.paused) Mix_PauseMusic();
  return moved;
}

float musicLength(const SoundEngine& engine) {
  if (engine.music == nullptr) return 0.0f;
  // The mixer reports an unknown length as a negative number, which becomes 0 here.
  double seconds = Mix_MusicDuration(static_cast<Mix_Music*>(engine.music));
  return seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
}

void pauseMusic(SoundEngine& engine, bool paused) {
  engine.paused = paused;
  if (!engine.deviceOpen) return;
  if (paused) Mix_PauseMusic();
  else Mix_ResumeMusic();
}

float getSoundVolume(const SoundEngine& engine) { return engine.volume; }

void setSoundVolume(SoundEngine& engine, float volume) {
  engine.volume = volume;
  applyVolume(engine);
}

void destroySoundEngine(SoundEngine* engine) {
  if (engine == nullptr) return;
  if (engine->deviceOpen) {
    // The track must be freed while the mixer is still open.
    stopAllSounds(*engine);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  delete engine;
}
