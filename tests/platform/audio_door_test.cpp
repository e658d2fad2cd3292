// The audio door on the headless backend: sounds are named before the screen opens and loaded from
// the working directory when it does (a missing file silently, a file that cannot be used with
// one line naming it), every start is recorded with its virtual time, and the recording places
// each voice at the clock's reading, as loud as the volume and the mute say.
#include "platform/audio/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_state.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sound.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/input/door.h"
#include "support/files.h"
#include "support/wav_files.h"

namespace {

using namespace platform;
using platform::audio::Mixer;
using platform::audio::VoiceSettings;

constexpr size_t FRAMES_PER_MS = audio::MIX_RATE / 1000;

// A rising ramp, so that every sample tells where in the sound it is.
std::vector<int16_t> ramp(size_t frames) {
  std::vector<int16_t> samples(frames);
  for (size_t k = 0; k < frames; ++k) samples[k] = static_cast<int16_t>(100 + 7 * k);
  return samples;
}

// What the mixer makes of one voice of these samples from its first frame on, at the door's
// default volume: the door must give the same samples wherever the clock puts them.
std::vector<int16_t> mixedAlone(const std::vector<int16_t>& samples, VoiceSettings settings,
                                int volume, size_t frames) {
  const auto owned = std::make_unique<Mixer>();
  Mixer& mixer = *owned;
  audio::Sound sound;
  sound.samples = samples;
  audio::setMasterVolume(mixer, volume);
  std::vector<int16_t> settle(2 * audio::RAMP_FRAMES);
  audio::mixAudio(mixer, settle.data(), audio::RAMP_FRAMES);
  audio::playSound(mixer, audio::VOICE_ANY, sound, settings);
  std::vector<int16_t> out(2 * frames);
  audio::mixAudio(mixer, out.data(), frames);
  return out;
}

std::vector<int16_t> recordedFrames(size_t from, size_t count) {
  const std::vector<int16_t>& recorded = headless::recordedSound();
  EXPECT_GE(recorded.size(), 2 * (from + count));
  if (recorded.size() < 2 * (from + count)) return {};
  return std::vector<int16_t>(recorded.begin() + static_cast<std::ptrdiff_t>(2 * from),
                              recorded.begin() + static_cast<std::ptrdiff_t>(2 * (from + count)));
}

class AudioDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::resetSound();
    headless::resetClock();
    was_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
  }
  void TearDown() override {
    std::filesystem::current_path(was_);
    headless::resetSound();
    headless::resetClock();
  }

  void write(const std::string& name, const testsupport::Bytes& bytes) {
    ASSERT_TRUE(testsupport::writeFile(dir_.file(name), bytes));
  }

  testsupport::TempDir dir_{"door"};
  std::filesystem::path was_;
};

TEST_F(AudioDoor, NamesSoundsOnlyBeforeTheScreenOpens) {
  EXPECT_EQ(loadSound("a.wav"), 0);
  EXPECT_EQ(loadSound("b.wav"), 1);
  EXPECT_EQ(loadSound("a.wav"), 0) << "a name twice is one sound";
  EXPECT_EQ(loadSound(""), NO_SOUND);
  EXPECT_EQ(loadSound(nullptr), NO_SOUND);
  for (int k = 2; k < MAX_SOUNDS; ++k) loadSound(("more" + std::to_string(k) + ".wav").c_str());
  EXPECT_EQ(loadSound("one.too.many.wav"), NO_SOUND);
  EXPECT_STREQ(soundName(1), "b.wav");
  EXPECT_STREQ(soundName(NO_SOUND), "");
  EXPECT_STREQ(soundName(MAX_SOUNDS), "");
  headless::resetSound();
  loadSound("a.wav");
  ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
  EXPECT_EQ(loadSound("late.wav"), NO_SOUND);
  EXPECT_FALSE(startVoice(audio::VOICE_ANY, 1, {})) << "no such sound";
  EXPECT_FALSE(startVoice(audio::MAX_VOICES, 0, {})) << "no such slot";
  EXPECT_TRUE(startVoice(audio::VOICE_ANY, 0, {})) << "a missing file starts, and plays nothing";
}

// Each file that cannot be used says so once, in the order the sounds were named; a missing one
// says nothing. Every sound can be started all the same, and only the good one is heard.
TEST_F(AudioDoor, LoadsWhenTheScreenOpensAndSaysWhatItCannotUse) {
  const std::vector<int16_t> samples = ramp(480);
  write("good.wav", testsupport::wavFile({}, testsupport::pcm16(samples)));
  write("words.wav", testsupport::Bytes(100, 'x'));
  write("long.wav", testsupport::wavFile({1, 1, 8000, 8}, testsupport::Bytes(8000 * 11, 0x80)));
  write("huge.wav", testsupport::wavFile({}, testsupport::Bytes(9u << 20, 0)));
  for (const char* name : {"missing.wav", "words.wav", "good.wav", "long.wav", "huge.wav"}) {
    ASSERT_NE(loadSound(name), NO_SOUND);
  }
  headless::recordSound(true);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "oklopnik: words.wav: is not a sound file that can be read (not a WAV file)\n"
            "oklopnik: long.wav: is longer than 10 s\n"
            "oklopnik: huge.wav: is larger than 8192 KiB\n");

  VoiceSettings left;
  left.pan = audio::PAN_LEFT;
  for (int sound = 0; sound < 5; ++sound) EXPECT_TRUE(startVoice(audio::VOICE_ANY, sound, left));
  sleepMs(20);
  EXPECT_EQ(recordedFrames(0, 480), mixedAlone(samples, left, 80, 480));
  ASSERT_EQ(headless::soundStarts().size(), 5u);
  EXPECT_EQ(headless::soundStarts()[0].name, "missing.wav");
  EXPECT_EQ(headless::soundStarts()[4].name, "huge.wav");
  EXPECT_EQ(voicesStarted(), 5u);
}

// A voice started after the clock has moved starts at exactly that reading, sample for sample;
// the start is recorded with that time and the tick.
TEST_F(AudioDoor, TheVirtualClockPlacesEachVoice) {
  const std::vector<int16_t> samples = ramp(3000);
  write("ramp.wav", testsupport::wavFile({}, testsupport::pcm16(samples)));
  const int sound = loadSound("ramp.wav");
  ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
  headless::recordSound(true);
  sleepMs(30);
  sleepMs(7);
  VoiceSettings settings;
  settings.pan = 40;
  settings.gain = audio::GAIN_UNITY / 2;
  ASSERT_TRUE(startVoice(audio::VOICE_ANY, sound, settings));
  const long tick = currentTick();
  sleepMs(99);
  const std::vector<int16_t> silence(2 * 37 * FRAMES_PER_MS, 0);
  EXPECT_EQ(recordedFrames(0, 37 * FRAMES_PER_MS), silence);
  EXPECT_EQ(recordedFrames(37 * FRAMES_PER_MS, 3000), mixedAlone(samples, settings, 80, 3000));
  EXPECT_EQ(headless::recordedSound().size(), 2 * (37 + 99) * FRAMES_PER_MS);
  ASSERT_EQ(headless::soundStarts().size(), 1u);
  EXPECT_EQ(headless::soundStarts()[0].ms, 37.0);
  EXPECT_EQ(headless::soundStarts()[0].tick, tick);
}

// The volume scales what is heard; muted, nothing is, and the voice goes on underneath.
TEST_F(AudioDoor, VolumeAndMuteHoldForEverythingHeard) {
  const std::vector<int16_t> samples(48000, 10000);
  write("flat.wav", testsupport::wavFile({}, testsupport::pcm16(samples)));
  const int sound = loadSound("flat.wav");
  ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
  headless::recordSound(true);
  setSoundVolume(40);
  EXPECT_EQ(soundVolume(), 40);
  sleepMs(10);
  VoiceSettings left;
  left.pan = audio::PAN_LEFT;
  ASSERT_TRUE(startVoice(audio::VOICE_ANY, sound, left));
  sleepMs(10);
  EXPECT_NEAR(headless::recordedSound()[2 * 15 * FRAMES_PER_MS], 10000 * 40 / 100, 2);
  setSoundMuted(true);
  EXPECT_TRUE(soundMuted());
  sleepMs(10);
  sleepMs(50);
  const std::vector<int16_t> quiet = recordedFrames(30 * FRAMES_PER_MS, 40 * FRAMES_PER_MS);
  EXPECT_EQ(quiet, std::vector<int16_t>(quiet.size(), 0));
  setSoundMuted(false);
  setSoundVolume(150);
  EXPECT_EQ(soundVolume(), 100);
  sleepMs(20);
  EXPECT_NEAR(headless::recordedSound()[2 * 95 * FRAMES_PER_MS], 10000, 2);
}

// Every command of a tick takes effect at the tick's own frame on the audio clock plus the
// backend's latency (none here, one buffer and a margin on a device): two starts of one tick at
// the same frame, whenever in the tick they were sent.
TEST_F(AudioDoor, ATicksCommandsTakeEffectAtItsFramePlusTheLatency) {
  const std::vector<int16_t> samples = ramp(3000);
  write("ramp.wav", testsupport::wavFile({}, testsupport::pcm16(samples)));
  const int sound = loadSound("ramp.wav");
  ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
  headless::recordSound(true);
  audioState().latencyFrames = 300;
  sleepMs(30);
  VoiceSettings left;
  left.pan = audio::PAN_LEFT;
  VoiceSettings right;
  right.pan = audio::PAN_RIGHT;
  ASSERT_TRUE(startVoice(0, sound, left));
  ASSERT_TRUE(startVoice(1, sound, right));
  sleepMs(30);
  sleepMs(30);
  const size_t at = 30 * FRAMES_PER_MS + 300;
  const std::vector<int16_t> heard = recordedFrames(0, at + 1000);
  for (size_t k = 0; k < at; ++k) ASSERT_EQ(heard[2 * k], 0) << k;
  const std::vector<int16_t> alone = mixedAlone(samples, left, 80, 1000);
  for (size_t k = 0; k < 1000; ++k) {
    ASSERT_EQ(heard[2 * (at + k)], alone[2 * k]) << k;
    ASSERT_EQ(heard[2 * (at + k) + 1], alone[2 * k]) << k;
  }
}

// A start of a sound that is still being loaded is held and goes out with the first tick after it
// is ready; a one-shot that waited longer than it is worth is let go, a looping voice waits until
// it is stopped. The loader takes a sound that a start waits for before the others.
TEST_F(AudioDoor, AStartWaitsForItsSoundToLoad) {
  const std::vector<int16_t> samples = ramp(3000);
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    write(name, testsupport::wavFile({}, testsupport::pcm16(samples)));
    loadSound(name);
  }
  ASSERT_EQ(openScreen(640, 480, 32, 1, 1, 0), 0);
  headless::recordSound(true);
  AudioState& state = audioState();
  for (auto& ready : state.ready) ready = false;
  VoiceSettings left;
  left.pan = audio::PAN_LEFT;
  EXPECT_TRUE(startVoice(0, 2, left)) << "held";
  EXPECT_TRUE(startVoice(audio::VOICE_ANY, 1, left, /*loop=*/true));
  EXPECT_TRUE(startVoice(2, 1, left, /*loop=*/true));
  EXPECT_TRUE(stopVoice(2));
  EXPECT_EQ(nextSoundToLoad(), 1) << "the first of those a start waits for";
  sleepMs(30);
  state.ready[2] = true;
  sleepMs(30);
  sleepMs(99);
  EXPECT_EQ(recordedFrames(60 * FRAMES_PER_MS, 1000), mixedAlone(samples, left, 80, 1000));
  EXPECT_FALSE(audio::voicePlaying(state.mixer, 2)) << "stopped while it waited";

  EXPECT_TRUE(startVoice(0, 0, left)) << "held, and let go after 100 ms";
  sleepMs(99);
  sleepMs(10);
  state.ready[0] = true;
  state.ready[1] = true;
  sleepMs(10);
  sleepMs(10);
  EXPECT_FALSE(audio::voicePlaying(state.mixer, 0));
  EXPECT_TRUE(audio::voicePlaying(state.mixer, audio::FIRST_SHARED_VOICE)) << "the loop came";
  EXPECT_EQ(nextSoundToLoad(), -1);
}

}  // namespace
