// The SDL backend's sound files: each coding SDL reads comes out as 16-bit samples at the mixer's
// rate, mono kept and the rest made stereo; a missing file is silent without a word, and every file
// that cannot be used (not a WAV, cut in its header, too large, too long, a folder or a pipe in its
// place) is refused with the reason. A file cut short plays what it holds, and one whose header
// claims gigabytes costs no more memory than the file's size.
#include "platform/sdl/sound_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/sound.h"
#include "support/files.h"
#include "support/wav_files.h"

// The sanitizers' runtimes tell of every block asked for; their header does not come with every
// compiler, the function does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
#define OKLOPNIK_MALLOC_HOOKS 1
#endif

namespace {

using platform::audio::MIX_RATE;
using platform::audio::Sound;
using platform::sdl::loadSoundFile;
using platform::sdl::SoundFileResult;
using testsupport::Bytes;
using testsupport::WavFormat;

struct Loaded {
  SoundFileResult result = SoundFileResult::missing;
  Sound sound;
  std::string problem;
};

Loaded load(const std::string& path) {
  Loaded loaded;
  loaded.result = loadSoundFile(path, loaded.sound, loaded.problem);
  return loaded;
}

Loaded loadBytes(const Bytes& bytes) {
  testsupport::TempDir dir("sound");
  EXPECT_TRUE(testsupport::writeFile(dir.file("sound.wav"), bytes));
  return load(dir.file("sound.wav"));
}

struct Coding {
  const char* name;
  WavFormat format;
  Bytes sample;  // every sample of the file, in its coding
  int channels;  // of the sound made of it
  int value;     // its 16-bit value; MIXED: not checked (a mix of channels)
};

constexpr int MIXED = INT32_MIN;

void PrintTo(const Coding& coding, std::ostream* out) {
  *out << coding.name;
}

class SoundFileCoding : public ::testing::TestWithParam<Coding> {};

// A tenth of a second in the file's rate is a tenth of a second at the mixer's, at the same level.
TEST_P(SoundFileCoding, BecomesSixteenBitsAtTheMixersRate) {
  const Coding& coding = GetParam();
  const size_t frames = coding.format.rate / 10;
  const Loaded loaded = loadBytes(testsupport::wavFile(
      coding.format, testsupport::repeatedSamples(coding.sample, frames, coding.format.channels)));
  ASSERT_EQ(loaded.result, SoundFileResult::loaded) << loaded.problem;
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.sound.channels, coding.channels);
  EXPECT_NEAR(static_cast<double>(loaded.sound.frames()), MIX_RATE / 10.0, 2.0);
  const size_t middle = loaded.sound.frames() / 2 * static_cast<size_t>(coding.channels);
  if (coding.value != MIXED) {
    // SDL's resampler leaves a level within a few tenths of a percent.
    EXPECT_NEAR(loaded.sound.samples[middle], coding.value, std::abs(coding.value) / 200 + 1);
  } else {
    EXPECT_NE(loaded.sound.samples[middle], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codings, SoundFileCoding,
    ::testing::Values(
        Coding{"Unsigned8MonoAt22050", {1, 1, 22050, 8}, {0xC0}, 1, 16384},
        Coding{"Unsigned8StereoAt8000", {1, 2, 8000, 8}, {0x40}, 2, -16384},
        Coding{"Signed16StereoAt44100", {1, 2, 44100, 16}, {0x00, 0x20}, 2, 8192},
        Coding{"Signed16MonoAt48000", {1, 1, 48000, 16}, {0x34, 0x12}, 1, 0x1234},
        Coding{"Signed24MonoAt48000", {1, 1, 48000, 24}, {0, 0, 0x40}, 1, 16384},
        Coding{"Signed32StereoAt96000", {1, 2, 96000, 32}, {0, 0, 0, 0x40}, 2, 16384},
        Coding{"FloatMonoAt48000", {3, 1, 48000, 32}, testsupport::floatSample(0.5f), 1, 16384},
        Coding{"FloatSixChannelsAt48000",
               {3, 6, 48000, 32},
               testsupport::floatSample(0.5f),
               2,
               MIXED}),
    [](const ::testing::TestParamInfo<Coding>& param) { return std::string(param.param.name); });

TEST(SoundFile, MissingIsSilentWithoutAWord) {
  testsupport::TempDir dir("sound");
  const Loaded loaded = load(dir.file("fire.wav"));
  EXPECT_EQ(loaded.result, SoundFileResult::missing);
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.sound.frames(), 0u);
}

struct Refusal {
  const char* name;
  Bytes bytes;
  std::string problem;  // how the reason begins
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

Bytes pcm16File(size_t frames, uint32_t rate = 48000, uint32_t claim = 0) {
  return testsupport::wavFile({1, 1, rate, 16}, testsupport::repeatedSamples({1, 2}, frames, 1),
                              claim);
}

class SoundFileRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SoundFileRefusal, LeavesTheSoundSilentAndSaysWhy) {
  const Loaded loaded = loadBytes(GetParam().bytes);
  EXPECT_EQ(loaded.result, SoundFileResult::refused);
  EXPECT_EQ(loaded.problem.rfind(GetParam().problem, 0), 0u) << loaded.problem;
  EXPECT_EQ(loaded.sound.frames(), 0u);
}

Bytes text(const std::string& words) {
  return Bytes(words.begin(), words.end());
}

Bytes cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundFileRefusal,
    ::testing::Values(
        Refusal{"NotAWav", text("sound.volume = 60\n"), "is not a sound file that can be read"},
        Refusal{"Empty", {}, "is not a sound file that can be read"},
        Refusal{"CutInItsHeader", cut(pcm16File(100), 30), "is not a sound file that can be read"},
        Refusal{"NoSamples", pcm16File(0), ""},
        // 10 MB of samples: the file is refused before anything is decoded.
        Refusal{"TenMegabytes", pcm16File(5'000'000), "is larger than 8192 KiB"},
        Refusal{"ElevenSeconds", testsupport::wavFile({1, 1, 8000, 8}, Bytes(88000, 0x80)),
                "is longer than 10 s"},
        Refusal{"ElevenSecondsOfFloatStereo",
                testsupport::wavFile({3, 2, 11025, 32},
                                     testsupport::repeatedSamples(testsupport::floatSample(0.25f),
                                                                  11025 * 11, 2)),
                "is longer than 10 s"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

TEST(SoundFile, SomethingElseInItsPlaceIsRefusedWithoutWaitingOnIt) {
  testsupport::TempDir dir("sound");
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.wav")));
  ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);
  for (const char* name : {"folder.wav", "pipe.wav"}) {
    const Loaded loaded = load(dir.file(name));
    EXPECT_EQ(loaded.result, SoundFileResult::refused) << name;
    EXPECT_EQ(loaded.problem, "is not a plain file") << name;
  }
}

// Cut in its samples: what is there plays, to the last whole frame.
TEST(SoundFile, CutShortPlaysWhatItHolds) {
  const Loaded loaded = loadBytes(cut(pcm16File(1000), 44 + 2 * 600 + 1));
  ASSERT_EQ(loaded.result, SoundFileResult::loaded) << loaded.problem;
  EXPECT_EQ(loaded.sound.frames(), 600u);
  EXPECT_EQ(loaded.sound.samples[0], 0x0201);
}

#ifdef OKLOPNIK_MALLOC_HOOKS
std::atomic<size_t> largestBlock{0};
void noteBlock(const volatile void*, size_t size) {
  size_t seen = largestBlock.load();
  while (size > seen && !largestBlock.compare_exchange_weak(seen, size)) {
  }
}
void noteFree(const volatile void*) {}
#endif

// A header that claims 4 GiB of samples over a thousand frames: the thousand frames, and no block
// of memory anywhere near the claim.
TEST(SoundFile, AClaimBeyondTheFileCostsOnlyTheFile) {
  const Bytes file = pcm16File(1000, 48000, 0xFFFFFF00u);
#ifdef OKLOPNIK_MALLOC_HOOKS
  largestBlock = 0;
  __sanitizer_install_malloc_and_free_hooks(noteBlock, noteFree);
#endif
  const Loaded loaded = loadBytes(file);
#ifdef OKLOPNIK_MALLOC_HOOKS
  __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
  EXPECT_LT(largestBlock.load(), size_t{1} << 20);
#endif
  ASSERT_EQ(loaded.result, SoundFileResult::loaded) << loaded.problem;
  EXPECT_EQ(loaded.sound.frames(), 1000u);
}

}  // namespace
