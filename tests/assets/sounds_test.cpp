// The committed sound files as the headless backend loads them: each a canonical 48 kHz mono file
// of the length its event wants, audible without clipping, and the engine's loop seamless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/wav.h"
#include "support/files.h"

namespace {

using platform::audio::DecodedWav;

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

}  // namespace
