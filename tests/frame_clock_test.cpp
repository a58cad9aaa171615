#include <gtest/gtest.h>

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
    app.lastTime = app.deltaTime = app.demoTime = app.fadeTimer = 0.0f;
  }
  void TearDown() override { SetUp(); }
  SoundEngine engine;
};

TEST_F(FrameClock, AdvanceClockMeasuresThePreviousFrame) {
  struct Step {
    float now, deltaTime, fadeTimer;
  };
  const Step steps[] = {{0.5f, 0.5f, 0.5f}, {0.75f, 0.25f, 0.75f}, {0.75f, 0.0f, 0.75f}};
  for (const Step& s : steps) {
    advanceClock(s.now);
    EXPECT_FLOAT_EQ(app.lastTime, s.now);
    EXPECT_FLOAT_EQ(app.deltaTime, s.deltaTime);
    EXPECT_FLOAT_EQ(app.fadeTimer, s.fadeTimer);
  }
}

struct FadeCase {
  const char* name;
  float demoTime, fadeTimer, volume;
  float expectedVolume, expectedFadeTimer;
};

const FadeCase fadeCases[] = {
    {"AtExactly237Untouched", 237.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {"TimerBelowSixtiethUntouched", 238.0f, 0.0166f, 1.0f, 1.0f, 0.0166f},
    {"FadesOneStep", 238.0f, 0.016666668f, 1.0f, static_cast<float>(1.0 - 0.005), 0.0f},
    {"NoLowerLimit", 300.0f, 0.5f, 0.002f, static_cast<float>(0.002f - 0.005), 0.0f},
};

class MusicFade : public FrameClock, public testing::WithParamInterface<FadeCase> {};

TEST_P(MusicFade, LowersTheVolume) {
  const FadeCase& c = GetParam();
  app.demoTime = c.demoTime;
  app.fadeTimer = c.fadeTimer;
  setSoundVolume(engine, c.volume);
  fadeMusic(&engine);
  EXPECT_FLOAT_EQ(getSoundVolume(engine), c.expectedVolume);
  EXPECT_FLOAT_EQ(app.fadeTimer, c.expectedFadeTimer);
}

INSTANTIATE_TEST_SUITE_P(Cases, MusicFade, testing::ValuesIn(fadeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame loop's order: demoTime advances with the animation step, the fade follows, the clock
// is read at the end of the frame.
void runFrames(SoundEngine* engine, int frames, float frameTime, float& now) {
  for (int i = 0; i < frames; ++i) {
    app.demoTime += app.deltaTime;
    fadeMusic(engine);
    now += frameTime;
    advanceClock(now);
  }
}

TEST_F(FrameClock, FadeFallsAboutPointThreePerSecondWithShortFrames) {
  float now = 0.0f;
  app.demoTime = 240.0f;
  // 1/100 s frames: the fade timer passes 1/60 every second frame.
  runFrames(&engine, 100, 0.01f, now);
  EXPECT_NEAR(getSoundVolume(engine), 0.75f, 0.006f);
  EXPECT_NEAR(app.demoTime, 240.99f, 2e-3f);
}

TEST_F(FrameClock, FadeStepsOncePerFrameWithLongFrames) {
  float now = 0.0f;
  app.demoTime = 240.0f;
  runFrames(&engine, 10, 0.1f, now);
  // The first frame's fade timer is still 0.
  EXPECT_NEAR(getSoundVolume(engine), 1.0f - 9 * 0.005f, 1e-5f);
}

TEST_F(FrameClock, BeforeTheEndTheVolumeIsUntouched) {
  float now = 0.0f;
  runFrames(&engine, 50, 0.1f, now);
  EXPECT_FLOAT_EQ(getSoundVolume(engine), 1.0f);
  EXPECT_NEAR(app.demoTime, 4.9f, 1e-4f);
}

TEST_F(FrameClock, RestartResetsDemoTimeAndVolume) {
  app.demoTime = 250.0f;
  app.fadeTimer = 0.01f;
  setSoundVolume(engine, 0.3f);
  app.flags.restartRequested = true;
  restartMusic(&engine);
  EXPECT_FALSE(app.flags.restartRequested);
  EXPECT_FLOAT_EQ(app.demoTime, 0.0f);
  EXPECT_FLOAT_EQ(getSoundVolume(engine), 1.0f);
  EXPECT_FLOAT_EQ(app.fadeTimer, 0.01f);  // not reset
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
  app.fadeTimer = 1.0f;
  fadeMusic(nullptr);
  EXPECT_FLOAT_EQ(app.fadeTimer, 1.0f);
  app.flags.restartRequested = true;
  restartMusic(nullptr);
  EXPECT_FALSE(app.flags.restartRequested);
  EXPECT_FLOAT_EQ(app.demoTime, 0.0f);
}

TEST(FrameTimeText, FormatsBothValuesWithSixDecimals) {
  EXPECT_EQ(frameTimeText(1.0f / 64.0f), "FT: 0.015625; FPS: 64.000000");
  EXPECT_EQ(frameTimeText(0.5f), "FT: 0.500000; FPS: 2.000000");
  EXPECT_EQ(frameTimeText(0.0f), "FT: 0.000000; FPS: inf");
}

TEST(SampleCount, ClampedToTheDeviceAndAtLeastOne) {
  struct Case {
    int requested, deviceMax, expected;
  };
  const Case cases[] = {{8, 4, 4}, {4, 4, 4}, {2, 4, 2}, {0, 4, 1}, {-3, 4, 1}, {8, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(clampSampleCount(c.requested, c.deviceMax), c.expected)
        << c.requested << " on " << c.deviceMax;
  }
}

}  // namespace
