// The sound of a network game across its corrections, in process on the headless backend: an
// event that only a correction brings is heard when it happened at most about 100 ms ago and left
// out when older; a shot that a correction undoes is stopped at once; a correction that changes
// nothing of what was heard starts and stops nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/audio/audio_state.h"
#include "platform/audio/mixer.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "sound/sound.h"
#include "sound/sounds.h"
#include "support/replay_harness.h"

namespace {

MatchEvents shotOf(TankColour colour) {
  MatchEvents events{};
  raiseEvent(events, EVENT_SHOT_FIRED, colour, 200.0, 100.0);
  return events;
}

class SoundAcrossCorrections : public ::testing::Test {
 protected:
  // The game's own sounds, from the assets folder.
  static void SetUpTestSuite() {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(replaytest::assetsDir());
    watcher = openMatchSound();
    openScreen(640, 480, 32, 1, 0, 0);
    std::filesystem::current_path(before);
    // The voices are mixed as the virtual clock moves, so that a fade runs its course.
    headless::recordSound(true);
  }
  static void TearDownTestSuite() {
    headless::recordSound(false);
    closeMatchSound(watcher);
  }

  static size_t started() { return headless::soundStarts().size(); }
  static bool fireSounds(int slot) {
    // The commands sent reach the mixer as the clock moves.
    sleepMs(1);
    return platform::audio::voicePlaying(platform::audioState().mixer, slot);
  }

  static SoundWatcher* watcher;
};

SoundWatcher* SoundAcrossCorrections::watcher = nullptr;

TEST_F(SoundAcrossCorrections, AShotOnlyACorrectionBringsIsHeardWhileItIsFresh) {
  const MatchEvents none{};
  const MatchEvents shot = shotOf(COLOUR_BLUE);
  const struct {
    uint32_t ticksAgo;
    bool heard;
  } cases[] = {{0, true},
               {1, true},
               {LATEST_REVEALED_TICKS, true},
               {LATEST_REVEALED_TICKS + 1, false},
               {20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticksAgo);
    const size_t before = started();
    soundHearsCorrection(*watcher, none, shot, c.ticksAgo);
    ASSERT_EQ(started(), before + (c.heard ? 1u : 0u));
    if (c.heard) {
      EXPECT_EQ(headless::soundStarts().back().name, "fire.wav");
    }
  }
}

TEST_F(SoundAcrossCorrections, AShotACorrectionUndoesIsStopped) {
  const MatchEvents none{};
  const MatchEvents shot = shotOf(COLOUR_GREEN);
  soundHearsCorrection(*watcher, none, shot, 0);
  ASSERT_TRUE(fireSounds(GREEN_FIRE_SLOT));
  const size_t before = started();
  soundHearsCorrection(*watcher, shot, none, 1);
  EXPECT_EQ(started(), before);
  // Stopped with the mixer's short fade, which is over well within a frame.
  sleepMs(30);
  EXPECT_FALSE(fireSounds(GREEN_FIRE_SLOT));
}

TEST_F(SoundAcrossCorrections, ACorrectionThatChangesNothingHeardIsSilent) {
  const MatchEvents shot = shotOf(COLOUR_BLUE);
  soundHearsCorrection(*watcher, MatchEvents{}, shot, 0);
  ASSERT_TRUE(fireSounds(BLUE_FIRE_SLOT));
  const size_t before = started();
  // The same shot, somewhere else: a correction moved it, it was fired all the same.
  MatchEvents moved{};
  raiseEvent(moved, EVENT_SHOT_FIRED, COLOUR_BLUE, 230.0, 140.0);
  soundHearsCorrection(*watcher, shot, moved, 1);
  EXPECT_EQ(started(), before);
  EXPECT_TRUE(fireSounds(BLUE_FIRE_SLOT));
}

}  // namespace
