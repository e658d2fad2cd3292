// The committed sound files as the game loads them: each a canonical 48 kHz mono file of the
// length its event wants, audible without clipping, with no DC and nothing above 16 kHz to speak
// of, and the engine's loop seamless. Then how loud they are beside each other, as the mixer plays
// them at the game's volume: the effects within a few dB of one another, heard on a small speaker
// too, and the engines under all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/sound_measure.h"
#include "platform/audio/wav.h"
#include "sound/sounds.h"
#include "support/files.h"

namespace {

using platform::audio::DecodedWav;

platform::audio::Sound committed(const std::string& name) {
  const std::vector<uint8_t> bytes =
      testsupport::readFileBytes(std::string(OKLOPNIK_SOURCE_DIR) + "/assets/" + name);
  return platform::audio::decodeWav(bytes.data(), bytes.size()).sound;
}

struct SoundFile {
  const char* name;
  int minMs;
  int maxMs;
  bool loops;
};

class CommittedSound : public testing::TestWithParam<SoundFile> {};

TEST_P(CommittedSound, IsAFileTheGameCanPlay) {
  const SoundFile& file = GetParam();
  const std::vector<uint8_t> bytes =
      testsupport::readFileBytes(std::string(OKLOPNIK_SOURCE_DIR) + "/assets/" + file.name);
  const DecodedWav decoded = platform::audio::decodeWav(bytes.data(), bytes.size());
  ASSERT_EQ(decoded.error, platform::audio::WavError::none);
  const std::vector<int16_t>& samples = decoded.sound.samples;
  EXPECT_EQ(decoded.sound.channels, 1);
  // The reader would have resampled another rate; the canonical header says 48000 itself.
  const auto header = platform::audio::wavHeader(samples.size(), 1, 48000);
  ASSERT_TRUE(header);
  ASSERT_EQ(bytes.size(), header->size() + 2 * samples.size());
  EXPECT_TRUE(std::equal(header->begin(), header->end(), bytes.begin()));

  const int ms = int(samples.size() / 48);
  EXPECT_GE(ms, file.minMs);
  EXPECT_LE(ms, file.maxMs);
  int peak = 0;
  size_t clipped = 0;
  for (const int16_t sample : samples) {
    peak = std::max(peak, std::abs(int(sample)));
    clipped += sample == INT16_MAX || sample == INT16_MIN;
  }
  EXPECT_GT(peak, 4000) << "hardly audible";
  EXPECT_LT(clipped, samples.size() / 1000) << "clipped";
  // A wave off its middle would push the speaker's cone aside for as long as it sounds.
  EXPECT_LT(std::abs(soundmeasure::dcShare(samples)), 0.005) << "DC";
  // Images of the oscillators' edges: inaudible to most, but a tweeter's, and the mix's, load.
  EXPECT_LT(soundmeasure::shareAbove(soundmeasure::energyByFrequency(samples), 16000), 0.01)
      << "energy above 16 kHz";

  if (file.loops) {
    // Across the join, no larger a step than the sound takes within itself.
    int largestStep = 0;
    for (size_t k = 1; k < samples.size(); ++k) {
      largestStep = std::max(largestStep, std::abs(samples[k] - samples[k - 1]));
    }
    EXPECT_LE(std::abs(samples.front() - samples.back()), largestStep);
  } else {
    // A one-shot fades out instead of stopping with a click.
    EXPECT_LT(std::abs(samples.back()), 200);
  }
}

INSTANTIATE_TEST_SUITE_P(GameFiles, CommittedSound,
                         testing::Values(SoundFile{"fire.wav", 50, 300, false},
                                         SoundFile{"shot_wall.wav", 20, 150, false},
                                         SoundFile{"explosion.wav", 800, 1000, false},
                                         SoundFile{"bird.wav", 100, 600, false},
                                         SoundFile{"tanks_touch.wav", 50, 300, false},
                                         SoundFile{"tank_wall.wav", 50, 300, false},
                                         SoundFile{"engine.wav", 100, 2000, true},
                                         SoundFile{"start.wav", 200, 999, false}),
                         [](const testing::TestParamInfo<SoundFile>& param) {
                           std::string name = param.param.name;
                           name.erase(name.find('.'));
                           return name;
                         });

// All eight together stay small: they sit in the package and in memory.
TEST(CommittedSounds, AreSmall) {
  size_t total = 0;
  for (const char* name : {"fire.wav", "shot_wall.wav", "explosion.wav", "bird.wav",
                           "tanks_touch.wav", "tank_wall.wav", "engine.wav", "start.wav"}) {
    total +=
        testsupport::readFileBytes(std::string(OKLOPNIK_SOURCE_DIR) + "/assets/" + name).size();
  }
  EXPECT_LT(total, 512u * 1024);
}

// Each at its loudest 50 ms, A-weighted, at the game's volume, in the middle of the screen; the
// engine at full speed. Where a sound's energy lies below 200 Hz a laptop's or a phone's speaker
// plays little of it: the walls' sounds must be heard there as loud as their whole.
TEST(CommittedSounds, AreHeardBesideEachOtherOnSmallSpeakersToo) {
  struct Level {
    std::string name;
    double whole;  // dB(A)
    double above200;
  };
  std::vector<Level> levels;
  for (int sound = 0; sound < GAME_SOUND_COUNT; ++sound) {
    if (sound == SOUND_ENGINE) continue;
    const std::vector<int16_t> played = soundmeasure::playedAlone(committed(SOUND_FILES[sound]));
    levels.push_back({SOUND_FILES[sound], soundmeasure::loudestLevel(played),
                      soundmeasure::loudestLevel(played, 200)});
  }
  const std::vector<int16_t> engine = soundmeasure::playedAlone(
      committed("engine.wav"), engineSettings(10.0, SCREEN_CENTRE_X), /*loop=*/true, 48000);
  levels.push_back(
      {"engine.wav", soundmeasure::loudestLevel(engine), soundmeasure::loudestLevel(engine, 200)});
  const auto of = [&](const std::string& name) {
    return *std::find_if(levels.begin(), levels.end(),
                         [&](const Level& level) { return level.name == name; });
  };
  std::string table;
  for (const Level& level : levels) {
    table += level.name + " " + std::to_string(level.whole) + " dB(A), from 200 Hz " +
             std::to_string(level.above200) + "\n";
  }
  SCOPED_TRACE(table);
  const Level shot = of("fire.wav");
  for (const char* wall : {"tank_wall.wav", "shot_wall.wav"}) {
    EXPECT_GT(of(wall).whole, shot.whole - 6) << wall;
    EXPECT_GT(of(wall).above200, shot.above200 - 6) << wall << " on a small speaker";
  }
  for (const Level& level : levels) {
    if (level.name == "engine.wav") continue;
    EXPECT_LT(of("engine.wav").whole, level.whole - 6) << "the engine over " << level.name;
    EXPECT_LT(std::abs(level.whole - shot.whole), 8) << level.name;
  }
}

}  // namespace
