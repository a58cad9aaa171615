/*
 * Checks frame timing, the music fade and restart that depend on it, the frame-time text and the
 * sample-count clamp. The fixture tests share the global app: advanceClock sets lastTime and
 * deltaTime, the next frame adds deltaTime to demoTime, and fadeMusic turns demoTime into the
 * engine's volume. Since app outlives each test, its flags and times are reset before and after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/app.h"
#include "app/frame_clock.h"
#include "app/sound_engine.h"
#include "stdout_capture.h"

namespace {

// An engine without an output device keeps its volume like an open one.
class FrameClock : public testing::Test {
 protected:
  void SetUp() override {
    app.flags = RenderFlags{};
    app.lastTime = app.deltaTime = app.demoTime = 0.0f;
  }
  void TearDown() override { SetUp(); }
  SoundEngine engine;
};

TEST_F(FrameClock, AdvanceClockMeasuresThePreviousFrame) {
  struct Step {
    float now, deltaTime;
  };
  // Each step builds on the lastTime left by the one before; the repeated 0.75 must give a zero
  // delta.
  const Step steps[] = {{0.5f, 0.5f}, {0.75f, 0.25f}, {0.75f, 0.0f}};
  for (const Step& s : steps) {
    advanceClock(s.now);
    EXPECT_FLOAT_EQ(app.lastTime, s.now);
    EXPECT_FLOAT_EQ(app.deltaTime, s.deltaTime);
  }
}

TEST(MusicGain, FallsFromTwoThirtySevenSecondsToSilence) {
  struct Case {
    float demoTime, gain;
  };
  // The gain drops 0.3 per second from 237: 238.5 gives 1 - 0.3 * 1.5 = 0.55. At 240.5 that line
  // would be at -0.05, so 0 is expected.
  const Case cases[] = {{0.0f, 1.0f},    {236.9f, 1.0f},  {237.0f, 1.0f}, {238.0f, 0.7f},
                        {238.5f, 0.55f}, {239.5f, 0.25f}, {240.0f, 0.1f}, {240.5f, 0.0f},
                        {400.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(musicGainAt(c.demoTime), c.gain, 1e-4f) << c.demoTime;
}

// The frame loop's order: demoTime advances with the animation step, the fade follows, the clock
// is read at the end of the frame.
void runFrames(SoundEngine* engine, int frames, float frameTime, float& now) {
  for (int i = 0; i < frames; ++i) {
    // After a reset deltaTime is 0, so the first pass adds nothing and n frames advance demoTime
    // by n - 1 steps.
    app.demoTime += app.deltaTime;
    fadeMusic(engine);
    now += frameTime;
    advanceClock(now);
  }
}

// The old fade stepped 0.005 per frame past 1/60 s: its length followed the frame rate.
TEST_F(FrameClock, TheFadeIsTheSameAtAnyFrameRate) {
  for (float frameTime : {1.0f / 60.0f, 1.0f / 3.0f, 0.5f}) {
    // Clears the deltaTime left by the previous rate, which the first frame would otherwise add to
    // 236.
    SetUp();
    float now = 0.0f;
    app.demoTime = 236.0f;
    setSoundVolume(engine, 1.0f);
    // The extra frame makes up for the first one's zero step: at 1/60 s, 181 frames advance 3 s to
    // 239, where the gain is 1 - 0.3 * 2 = 0.4.
    runFrames(&engine, static_cast<int>(std::lround(3.0f / frameTime)) + 1, frameTime, now);
    EXPECT_NEAR(app.demoTime, 239.0f, 1e-3f) << frameTime;
    EXPECT_NEAR(getSoundVolume(engine), 0.4f, 1e-3f) << frameTime;
  }
}

TEST_F(FrameClock, APausedDemoKeepsItsVolume) {
  app.demoTime = 239.0f;
  // An unpaused fade at 239 would give 0.4, so 0.9 shows that nothing was written.
  setSoundVolume(engine, 0.9f);
  app.flags.paused = true;
  fadeMusic(&engine);
  EXPECT_FLOAT_EQ(getSoundVolume(engine), 0.9f);
}

TEST_F(FrameClock, BeforeTheEndTheVolumeIsUntouched) {
  float now = 0.0f;
  runFrames(&engine, 50, 0.1f, now);
  EXPECT_FLOAT_EQ(getSoundVolume(engine), 1.0f);
  // 50 frames make 49 steps of 0.1 s.
  EXPECT_NEAR(app.demoTime, 4.9f, 1e-4f);
}

TEST_F(FrameClock, RestartResetsDemoTimeAndVolume) {
  app.demoTime = 250.0f;
  setSoundVolume(engine, 0.3f);
  app.flags.restartRequested = true;
  restartMusic(&engine);
  EXPECT_FALSE(app.flags.restartRequested);
  EXPECT_FLOAT_EQ(app.demoTime, 0.0f);
  EXPECT_FLOAT_EQ(getSoundVolume(engine), 1.0f);
}

TEST_F(FrameClock, NoRestartWithoutRequest) {
  app.demoTime = 12.0f;
  setSoundVolume(engine, 0.3f);
  restartMusic(&engine);
  EXPECT_FLOAT_EQ(app.demoTime, 12.0f);
  EXPECT_FLOAT_EQ(getSoundVolume(engine), 0.3f);
}

TEST_F(FrameClock, SilentDemoStillRestartsTheDemoTime) {
  app.demoTime = 250.0f;
  fadeMusic(nullptr);
  app.flags.restartRequested = true;
  restartMusic(nullptr);
  EXPECT_FALSE(app.flags.restartRequested);
  EXPECT_FLOAT_EQ(app.demoTime, 0.0f);
}

TEST(FrameTimeText, FormatsBothValuesWithSixDecimals) {
  // 1/64 is exact in binary, so both numbers print without rounding.
  EXPECT_EQ(frameTimeText(1.0f / 64.0f), "FT: 0.015625; FPS: 64.000000");
  EXPECT_EQ(frameTimeText(0.5f), "FT: 0.500000; FPS: 2.000000");
  EXPECT_EQ(frameTimeText(0.0f), "FT: 0.000000; FPS: inf");
  EXPECT_EQ(frameTimeText(0.5f, "clip: Walk"), "FT: 0.500000; FPS: 2.000000; clip: Walk");
}

TEST(SampleCount, ClampedToTheDeviceAndAtLeastOne) {
  struct Case {
    int requested, deviceMax, expected;
  };
  // With a device maximum of 0 the lower bound of 1 wins.
  const Case cases[] = {{8, 4, 4}, {4, 4, 4}, {2, 4, 2}, {0, 4, 1}, {-3, 4, 1}, {8, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(clampSampleCount(c.requested, c.deviceMax), c.expected)
        << c.requested << " on " << c.deviceMax;
  }
}

}  // namespace
