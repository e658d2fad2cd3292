// The sound files as both backends read them, here beside SDL's own reader, which the game read
// them with before and which serves as the oracle: each coding comes out as 16-bit samples at the
// mixer's rate, mono kept and the rest made stereo, sample for sample what SDL reads of the same
// bytes; a missing file is silent without a word, and every file that cannot be used (not a WAV,
// cut in its header, too large, too long, a folder or a pipe in its place) is refused with the
// reason. A file cut short plays what it holds, and one whose header claims gigabytes costs no
// more memory than the file's size.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio_state.h"
#include "platform/audio/sound.h"
#include "platform/audio/wav.h"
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

using platform::loadSoundFile;
using platform::SoundFileResult;
using platform::audio::MIX_RATE;
using platform::audio::Sound;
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
    EXPECT_NEAR(loaded.sound.samples[middle], coding.value, 1);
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
        Coding{"DoubleMonoAt32000", {3, 1, 32000, 64}, testsupport::doubleSample(-0.25), 1, -8192},
        Coding{"ALawStereoAt8000", {6, 2, 8000, 8}, {0xAA}, 2, 32256},
        Coding{"MuLawMonoAt8000", {7, 1, 8000, 8}, {0x80}, 1, 32124},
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

// --- Against SDL's reader, on the same bytes

uint32_t nextRandom(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// What SDL_LoadWAV_RW reads of the bytes, as 16-bit samples at the file's own rate and channels
// (SDL's own conversion where it reads another sample type); empty when it refuses them.
std::vector<int16_t> sdlSamples(const Bytes& file, int& channels) {
  SDL_RWops* bytes = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
  SDL_AudioSpec wav{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (bytes == nullptr || SDL_LoadWAV_RW(bytes, 1, &wav, &data, &length) == nullptr) return {};
  channels = wav.channels;
  SDL_AudioCVT cvt;
  std::vector<int16_t> samples;
  if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16LSB, wav.channels,
                        wav.freq) >= 0) {
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    std::memcpy(work.data(), data, length);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
      const size_t converted = cvt.needed == 0 ? length : static_cast<size_t>(cvt.len_cvt);
      samples.resize(converted / 2);
      std::memcpy(samples.data(), work.data(), 2 * samples.size());
    }
  }
  SDL_FreeWAV(data);
  return samples;
}

struct OracleCase {
  const char* name;
  Bytes file;
  // Where SDL converts to 16 bits through floating point, scaling by 32767 / 32768 and
  // truncating (8-, 24- and 32-bit PCM, and float itself), it may be a step or two from our
  // integers, which keep the top bits as they are (and round float).
  int tolerance;
};

void PrintTo(const OracleCase& c, std::ostream* out) {
  *out << c.name;
}

// Blocks of random nibbles behind headers SDL takes (a standard predictor, a step index on the
// table), with a last block cut short where asked.
Bytes adpcmBlocks(uint16_t tag, uint16_t channels, uint16_t blockAlign, int blocks, uint32_t seed) {
  Bytes data;
  for (int block = 0; block < blocks; ++block) {
    Bytes header;
    for (uint16_t c = 0; c < channels; ++c) {
      if (tag == 2) {
        header.push_back(static_cast<uint8_t>(nextRandom(seed) % 7));
      } else {
        testsupport::putLittle(header, nextRandom(seed), 2);
        header.push_back(static_cast<uint8_t>(nextRandom(seed) % 89));
        header.push_back(0);
      }
    }
    if (tag == 2) {
      // The steps, then the two samples of each channel, by field.
      for (int field = 0; field < 3; ++field) {
        for (uint16_t c = 0; c < channels; ++c) {
          testsupport::putLittle(header,
                                 field == 0 ? 16 + nextRandom(seed) % 600 : nextRandom(seed), 2);
        }
      }
    }
    data.insert(data.end(), header.begin(), header.end());
    while (data.size() % blockAlign != 0) data.push_back(static_cast<uint8_t>(nextRandom(seed)));
  }
  return data;
}

Bytes randomBytes(size_t count, uint32_t seed) {
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(nextRandom(seed));
  return bytes;
}

Bytes randomFloats(size_t count, uint32_t seed) {
  Bytes bytes;
  for (size_t k = 0; k < count; ++k) {
    const float value = static_cast<float>(nextRandom(seed) % 20001) / 10000.0f - 1.0f;
    const Bytes sample = testsupport::floatSample(value);
    bytes.insert(bytes.end(), sample.begin(), sample.end());
  }
  return bytes;
}

class SoundFileOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(SoundFileOracle, ReadsTheSamplesSdlReads) {
  const Bytes& file = GetParam().file;
  int channels = 0;
  const std::vector<int16_t> expected = sdlSamples(file, channels);
  ASSERT_FALSE(expected.empty()) << SDL_GetError();
  const platform::audio::DecodedWav ours = platform::audio::decodeWav(
      file.data(), file.size(), static_cast<uint32_t>(file[24] | file[25] << 8));
  ASSERT_EQ(ours.error, platform::audio::WavError::none);
  EXPECT_EQ(ours.sound.channels, channels);
  ASSERT_EQ(ours.sound.samples.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    ASSERT_NEAR(ours.sound.samples[k], expected[k], GetParam().tolerance) << "sample " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codings, SoundFileOracle,
    ::testing::Values(
        OracleCase{"Unsigned8", testsupport::wavFile({1, 1, 22050, 8}, randomBytes(999, 1)), 1},
        OracleCase{"Signed16Stereo", testsupport::wavFile({1, 2, 44100, 16}, randomBytes(4000, 2)),
                   0},
        OracleCase{"Signed24", testsupport::wavFile({1, 1, 48000, 24}, randomBytes(3000, 3)), 2},
        OracleCase{"Signed32Stereo", testsupport::wavFile({1, 2, 48000, 32}, randomBytes(4000, 4)),
                   2},
        OracleCase{"Float", testsupport::wavFile({3, 2, 48000, 32}, randomFloats(2000, 5)), 1},
        OracleCase{"ALaw", testsupport::wavFile({6, 1, 8000, 8}, randomBytes(1000, 6)), 0},
        OracleCase{"MuLawStereo", testsupport::wavFile({7, 2, 8000, 8}, randomBytes(1000, 7)), 0},
        OracleCase{"ImaMono",
                   testsupport::adpcmWavFile(0x11, 1, 22050, 256, adpcmBlocks(0x11, 1, 256, 9, 8)),
                   0},
        OracleCase{"ImaStereo",
                   testsupport::adpcmWavFile(0x11, 2, 44100, 512, adpcmBlocks(0x11, 2, 512, 7, 9)),
                   0},
        OracleCase{"MicrosoftMono",
                   testsupport::adpcmWavFile(2, 1, 22050, 256, adpcmBlocks(2, 1, 256, 9, 10)), 0},
        OracleCase{"MicrosoftStereo",
                   testsupport::adpcmWavFile(2, 2, 44100, 512, adpcmBlocks(2, 2, 512, 7, 11)), 0}),
    [](const ::testing::TestParamInfo<OracleCase>& param) {
      return std::string(param.param.name);
    });

// A 440 Hz tone through IMA ADPCM comes back as the tone, within a few percent of its level: the
// steps follow it.
TEST(SoundFile, AnAdpcmToneComesBackAsTheTone) {
  std::vector<int16_t> tone(4096);
  for (size_t k = 0; k < tone.size(); ++k) {
    tone[k] =
        static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 440 * double(k) / 48000)));
  }
  const Loaded loaded =
      loadBytes(testsupport::adpcmWavFile(0x11, 1, 48000, 1024, testsupport::imaAdpcm(tone, 1024)));
  ASSERT_EQ(loaded.result, SoundFileResult::loaded) << loaded.problem;
  ASSERT_GE(loaded.sound.frames(), 4000u);
  double error = 0;
  double power = 0;
  for (size_t k = 0; k < 4000; ++k) {
    error += std::pow(loaded.sound.samples[k] - tone[k], 2);
    power += std::pow(double(tone[k]), 2);
  }
  EXPECT_LT(error / power, 0.01);
}

}  // namespace
