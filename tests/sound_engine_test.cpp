/*
 * Drives a SoundEngine through its free functions and reads SDL_mixer's own global state back to
 * confirm each effect. The fixture opens a fresh engine before each of its tests and destroys it
 * afterwards; the plain tests run without a device. Tests that need real music skip themselves
 * when the asset is absent.
 */
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/sound_engine.h"
#include "stdout_capture.h"

namespace {

TEST(SoundEngine, MixerVolumeIsSilentBelowZeroAndFullAboveOne) {
  struct Case {
    float volume;
    int mixer;
  };
  // Volume scales by MIX_MAX_VOLUME, which is 128, so 0.5 gives 64; -0.005 would scale to -0.64
  // and must still end at 0.
  const Case cases[] = {{1.0f, MIX_MAX_VOLUME}, {0.5f, 64}, {0.0f, 0}, {-0.005f, 0},
                        {-3.0f, 0},           {1.5f, MIX_MAX_VOLUME}};
  for (const Case& c : cases) EXPECT_EQ(mixerVolume(c.volume), c.mixer) << c.volume;
}

// SDL's dummy driver is a real output device that discards the samples, so the mixer calls run
// exactly as with a sound card.
class DummyDevice : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before createSoundEngine, since SDL reads the variable when it opens audio; the 1
    // replaces a value already set.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    StdoutCapture capture;
    engine = createSoundEngine();
    // A fatal failure here makes gtest skip the test body, so the tests can dereference engine
    // without a check.
    ASSERT_NE(engine, nullptr) << capture.text();
    EXPECT_EQ(capture.text(), "");
  }
  void TearDown() override {
    destroySoundEngine(engine);
    unsetenv("SDL_AUDIODRIVER");
  }
  SoundEngine* engine = nullptr;
};

TEST_F(DummyDevice, DecodesMp3) { EXPECT_TRUE(Mix_HasMusicDecoder("MP3")); }

TEST_F(DummyDevice, MissingFileWarnsAndPlaysNothing) {
  StdoutCapture capture;
  EXPECT_FALSE(playSound2D(*engine, "no/such/music.mp3"));
  std::string text = capture.text();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("WARNING: Could not play no/such/music.mp3", 0), 0u) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(DummyDevice, VolumeReachesTheMixerAndNeverWraps) {
  struct Case {
    float volume;
    int mixer;
  };
  // Each negative volume follows an audible one: SDL_mixer takes a negative argument as a query,
  // so passing it through would leave 64 or 128 in place.
  const Case cases[] = {{0.5f, 64}, {-0.3f, 0}, {1.0f, MIX_MAX_VOLUME}, {-0.005f, 0}};
  for (const Case& c : cases) {
    setSoundVolume(*engine, c.volume);
    EXPECT_FLOAT_EQ(getSoundVolume(*engine), c.volume);
    EXPECT_EQ(Mix_VolumeMusic(-1), c.mixer) << c.volume;
  }
}

TEST_F(DummyDevice, PlaysTheMusicInTheBackgroundUntilStopped) {
  const std::string music = VORBEL_SOURCE_DIR "/assets/sounds/samurai.mp3";
  if (!std::filesystem::exists(music)) GTEST_SKIP() << "no music file in assets";
  ASSERT_TRUE(playSound2D(*engine, music));
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  stopAllSounds(*engine);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

// Seeks land where asked (the dummy device plays on meanwhile, hence the tolerance), keep a
// paused music paused, and start a music that had ended again.
TEST_F(DummyDevice, SeeksWithinTheMusicAndKeepsItsPause) {
  const std::string music = VORBEL_SOURCE_DIR "/assets/sounds/samurai.mp3";
  if (!std::filesystem::exists(music)) GTEST_SKIP() << "no music file in assets";
  ASSERT_TRUE(playSound2D(*engine, music));
  auto* playing = static_cast<Mix_Music*>(engine->music);
  EXPECT_GT(musicLength(*engine), 60.0f);
  struct Step {
    bool pause;
    double seconds;
  };
  // Seeks forward while playing, forward and then backward while paused, and to the start once
  // resumed.
  const Step steps[] = {{false, 30.0}, {true, 150.5}, {true, 2.0}, {false, 0.0}};
  for (const Step& step : steps) {
    pauseMusic(*engine, step.pause);
    ASSERT_TRUE(setMusicPosition(*engine, step.seconds)) << step.seconds;
    EXPECT_NEAR(Mix_GetMusicPosition(playing), step.seconds, 0.5) << step.seconds;
    EXPECT_EQ(Mix_PausedMusic(), step.pause ? 1 : 0) << step.seconds;
  }
  Mix_HaltMusic();  // as when the music has played to its end
  ASSERT_TRUE(setMusicPosition(*engine, 12.0));
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  // The pointer taken before the halt is used again, so the restart has to reuse the same
  // Mix_Music.
  EXPECT_NEAR(Mix_GetMusicPosition(playing), 12.0, 0.5);
}

TEST(SoundEngine, NoMusicNoSeek) {
  SoundEngine silent;  // no device: the recorder's engine
  EXPECT_FALSE(setMusicPosition(silent, 10.0));
  EXPECT_FLOAT_EQ(musicLength(silent), 0.0f);
}

}  // namespace
