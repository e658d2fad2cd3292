// The mixer on voices whose every output sample is known: pan, gains, the limiter, mute, pitch,
// looping, the end of a voice, slots; every way a voice starts and ends, on a sine, each at its
// frame and none with a click; the commands' frames, and the command queue between the two
// threads.
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::audio;

Sound monoSound(std::vector<int16_t> samples) {
  Sound sound;
  sound.samples = std::move(samples);
  return sound;
}

Sound constantSound(int16_t value, size_t frames = 48000) {
  return monoSound(std::vector<int16_t>(frames, value));
}

// samples[i] = step * i: what a voice plays tells where in its sound it is.
Sound rampSound(int16_t step, size_t frames = 8000) {
  std::vector<int16_t> samples(frames);
  for (size_t i = 0; i < frames; ++i) samples[i] = static_cast<int16_t>(step * static_cast<int>(i));
  return monoSound(std::move(samples));
}

struct Stereo {
  std::vector<int16_t> left;
  std::vector<int16_t> right;
};

Stereo mix(Mixer& mixer, size_t frames) {
  std::vector<int16_t> out(2 * frames, 0x5555);
  mixAudio(mixer, out.data(), frames);
  Stereo result;
  for (size_t k = 0; k < frames; ++k) {
    result.left.push_back(out[2 * k]);
    result.right.push_back(out[2 * k + 1]);
  }
  return result;
}

// A mixer at full master volume with its ramp settled, so that samples come out as the voices
// make them.
std::unique_ptr<Mixer> fullMixer() {
  auto mixer = std::make_unique<Mixer>();
  EXPECT_TRUE(setMasterVolume(*mixer, 100));
  mix(*mixer, RAMP_FRAMES);
  return mixer;
}

VoiceSettings at(int32_t pan, int32_t gain = GAIN_UNITY, uint32_t pitch = PITCH_UNITY) {
  return VoiceSettings{pitch, gain, pan};
}

class MixerPan : public testing::TestWithParam<int32_t> {};

// cos and sin of the pan's angle, within a step of rounding, and the same power everywhere.
TEST_P(MixerPan, IsConstantPowerAcrossTheScreen) {
  const int32_t pan = GetParam();
  const auto mixer = fullMixer();
  const Sound sound = constantSound(10000);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(pan)));
  const Stereo out = mix(*mixer, 64);
  const double angle = (pan - PAN_LEFT) / double(PAN_RIGHT - PAN_LEFT) * M_PI / 2;
  for (size_t k = 0; k < out.left.size(); ++k) {
    ASSERT_NEAR(out.left[k], 10000 * std::cos(angle), 1.0) << k;
    ASSERT_NEAR(out.right[k], 10000 * std::sin(angle), 1.0) << k;
  }
  const double power = double(out.left[0]) * out.left[0] + double(out.right[0]) * out.right[0];
  EXPECT_NEAR(power / 1e8, 1.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Positions, MixerPan, testing::Values(PAN_LEFT, -64, -1, 0, 32, PAN_RIGHT));

// A stereo sound keeps its channels in the middle; to one side the other channel fades.
TEST(MixerPanStereo, BalancesTheTwoChannels) {
  const auto mixer = fullMixer();
  Sound sound;
  sound.channels = 2;
  for (int k = 0; k < 1000; ++k) sound.samples.insert(sound.samples.end(), {8000, -6000});
  const struct {
    int32_t pan;
    double left;
    double right;
  } cases[] = {{0, 8000, -6000},
               {PAN_LEFT, 8000, 0},
               {PAN_RIGHT, 0, -6000},
               {64, 8000 * std::cos(3 * M_PI / 8) * std::sqrt(2.0), -6000}};
  int slot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pan);
    ASSERT_TRUE(stopVoice(*mixer, slot));
    ASSERT_TRUE(playSound(*mixer, ++slot, sound, at(c.pan)));
    const Stereo out = mix(*mixer, RAMP_FRAMES + 8);
    EXPECT_NEAR(out.left.back(), c.left, 1.0);
    EXPECT_NEAR(out.right.back(), c.right, 1.0);
  }
}

// Hard left, so the left channel is the voice's sample times its gain and the master volume.
TEST(MixerGain, VoiceGainAndMasterVolumeScaleLinearly) {
  const Sound sound = constantSound(20000);
  const struct {
    int32_t gain;
    int master;  // -1: as a new mixer has it
    int16_t left;
  } cases[] = {{GAIN_UNITY, 100, 20000},
               {GAIN_UNITY / 2, 100, 10000},
               {GAIN_UNITY, 50, 10000},
               {GAIN_UNITY / 4, 0, 0},
               {GAIN_UNITY, -1, 16000},
               {GAIN_UNITY, 250, 20000},
               {2 * GAIN_UNITY, 100, LIMIT_LEVEL},
               {0, 100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gain " << c.gain << ", master " << c.master);
    auto mixer = std::make_unique<Mixer>();
    if (c.master >= 0) {
      ASSERT_TRUE(setMasterVolume(*mixer, c.master));
    }
    ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT, c.gain)));
    const Stereo out = mix(*mixer, RAMP_FRAMES + 4);
    EXPECT_EQ(out.left.back(), c.left);
    EXPECT_EQ(out.right.back(), 0);
  }
}

// The voices are summed in 32 bits and only the sum is limited: two voices over the range and a
// third that brings them back must come out exact, not clipped on the way.
TEST(MixerLimiter, LimitsTheSumAndOnlyTheSum) {
  const Sound high = constantSound(25000);
  const Sound low = constantSound(-25000);
  const auto mixer = fullMixer();
  ASSERT_TRUE(playSound(*mixer, 0, high, at(PAN_LEFT)));
  ASSERT_TRUE(playSound(*mixer, 1, high, at(PAN_LEFT)));
  ASSERT_TRUE(playSound(*mixer, 2, low, at(PAN_LEFT)));
  EXPECT_EQ(mix(*mixer, 4).left[3], 25000);
}

// Sixteen voices far beyond the range (36 dB): every sample just under the ceiling, none clipped,
// on either side; once they are gone, a quiet voice comes back to its own level within a second.
TEST(MixerLimiter, TurnsThePeaksDownInsteadOfClipping) {
  const Sound high = constantSound(30000, 4800);
  const Sound low = constantSound(-30000, 4800);
  const Sound quiet = constantSound(1000);
  for (const Sound* sound : {&high, &low}) {
    const auto mixer = fullMixer();
    for (int slot = 0; slot < MAX_VOICES; ++slot) {
      ASSERT_TRUE(playSound(*mixer, slot, *sound, at(PAN_RIGHT, GAIN_MAX)));
    }
    const Stereo out = mix(*mixer, 4800);
    for (size_t k = 0; k < out.right.size(); ++k) {
      ASSERT_LE(std::abs(out.right[k]), LIMIT_LEVEL) << k;
      ASSERT_GE(std::abs(out.right[k]), LIMIT_LEVEL - 8) << k;
      ASSERT_EQ(out.left[k], 0) << k;
    }
    ASSERT_TRUE(playSound(*mixer, 0, quiet, at(PAN_RIGHT)));
    const Stereo after = mix(*mixer, 48000);
    EXPECT_LT(after.right[100], 100) << "the limiter is still down";
    EXPECT_NEAR(after.right.back(), 1000, 1);
  }
}

// Muted, the output is silent after the ramp, but the voice goes on: unmuted, it is where it would
// have been.
TEST(MixerMute, SilencesTheMixWhileVoicesPlayOn) {
  const auto mixer = fullMixer();
  const Sound sound = rampSound(1);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT)));
  EXPECT_EQ(mix(*mixer, 1000).left[999], 999);

  ASSERT_TRUE(setMuted(*mixer, true));
  const Stereo muted = mix(*mixer, 1000);
  EXPECT_GT(muted.left[0], 900);  // fading, not cut
  for (size_t k = RAMP_FRAMES; k < 1000; ++k) {
    ASSERT_EQ(muted.left[k], 0) << k;
    ASSERT_EQ(muted.right[k], 0) << k;
  }

  ASSERT_TRUE(setMuted(*mixer, false));
  const Stereo back = mix(*mixer, 1000);
  for (size_t k = RAMP_FRAMES; k < 1000; ++k) ASSERT_EQ(back.left[k], int(2000 + k)) << k;
}

struct PitchCase {
  uint32_t pitch;
  double perFrame;  // how far through a sound of samples[i] = 2 i each frame moves
};

class MixerPitch : public testing::TestWithParam<PitchCase> {};

// Between the sound's own samples the voice interpolates linearly.
TEST_P(MixerPitch, StepsThroughTheSoundAtItsPitch) {
  const auto mixer = fullMixer();
  const Sound sound = rampSound(2);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT, GAIN_UNITY, GetParam().pitch)));
  const Stereo out = mix(*mixer, 500);
  for (size_t k = 0; k < out.left.size(); ++k) {
    ASSERT_NEAR(out.left[k], 2 * GetParam().perFrame * double(k), 1.0) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MixerPitch,
    testing::Values(PitchCase{PITCH_UNITY, 1}, PitchCase{2 * PITCH_UNITY, 2},
                    PitchCase{PITCH_UNITY / 2, 0.5}, PitchCase{PITCH_UNITY * 3 / 2, 1.5},
                    PitchCase{PITCH_UNITY * 3 / 4, 0.75},
                    PitchCase{PITCH_UNITY / 1000, 1.0 / 16},  // clamped to PITCH_MIN
                    PitchCase{PITCH_UNITY * 100, 16}));       // clamped to PITCH_MAX

// The engine's case: a looping voice whose pitch follows the speed, changed between buffers.
TEST(MixerPitchChange, TakesEffectAtTheNextBufferWhereTheVoiceIs) {
  const auto mixer = fullMixer();
  const Sound sound = rampSound(1);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), true));
  EXPECT_EQ(mix(*mixer, 100).left[99], 99);
  ASSERT_TRUE(changeVoice(*mixer, 0, at(PAN_LEFT, GAIN_UNITY, 3 * PITCH_UNITY)));
  const Stereo out = mix(*mixer, 100);
  for (size_t k = 0; k < 100; ++k) ASSERT_EQ(out.left[k], int(100 + 3 * k)) << k;
}

TEST(MixerLoop, ALoopingVoiceJoinsItsEndToItsStart) {
  const auto mixer = fullMixer();
  const Sound sound = monoSound({100, 200, 300, 400, 500});
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), true));
  EXPECT_EQ(mix(*mixer, 12).left,
            (std::vector<int16_t>{100, 200, 300, 400, 500, 100, 200, 300, 400, 500, 100, 200}));
  // At half speed the wrap is interpolated from the last sample towards the first.
  ASSERT_TRUE(stopVoice(*mixer, 0));
  mix(*mixer, RAMP_FRAMES);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT, GAIN_UNITY, PITCH_UNITY / 2), true));
  EXPECT_EQ(mix(*mixer, 12).left,
            (std::vector<int16_t>{100, 150, 200, 250, 300, 350, 400, 450, 500, 300, 100, 150}));
  EXPECT_TRUE(voicePlaying(*mixer, 0));
}

TEST(MixerVoices, AOneShotEndsWithItsSoundAndFreesItsSlot) {
  const auto mixer = fullMixer();
  const Sound sound = monoSound({100, 200, 300});
  ASSERT_TRUE(playSound(*mixer, VOICE_ANY, sound, at(PAN_LEFT)));
  EXPECT_EQ(mix(*mixer, 6).left, (std::vector<int16_t>{100, 200, 300, 0, 0, 0}));
  for (int slot = 0; slot < MAX_VOICES; ++slot) EXPECT_FALSE(voicePlaying(*mixer, slot)) << slot;
}

// The shared slots fill first; then one fading out, then the oldest voice that does not loop
// makes room, and a voice that loops is never taken. The caller's own slots are never used.
TEST(MixerVoices, AnyTakesAFreeSharedSlotThenTheOldestOneShot) {
  const auto mixer = fullMixer();
  const Sound longSound = constantSound(1);
  std::vector<Sound> sounds(MAX_VOICES + 2, constantSound(2));
  for (int k = FIRST_SHARED_VOICE; k < MAX_VOICES; ++k) {
    ASSERT_TRUE(playSound(*mixer, VOICE_ANY, sounds[size_t(k)], at(0), k == FIRST_SHARED_VOICE));
    mix(*mixer, 1);
  }
  for (int slot = 0; slot < MAX_VOICES; ++slot) {
    EXPECT_EQ(voicePlaying(*mixer, slot), slot >= FIRST_SHARED_VOICE) << slot;
  }
  // The first shared voice loops: the next oldest goes.
  ASSERT_TRUE(playSound(*mixer, VOICE_ANY, sounds[0], at(0)));
  mix(*mixer, 1);
  EXPECT_EQ(mixer->voices[FIRST_SHARED_VOICE].sound, &sounds[FIRST_SHARED_VOICE]);
  EXPECT_EQ(mixer->voices[FIRST_SHARED_VOICE + 1].sound, &sounds[0]);
  // One fading out goes before the oldest.
  ASSERT_TRUE(stopVoice(*mixer, MAX_VOICES - 1));
  ASSERT_TRUE(playSound(*mixer, VOICE_ANY, sounds[1], at(0)));
  mix(*mixer, 1);
  EXPECT_EQ(mixer->voices[MAX_VOICES - 1].sound, &sounds[1]);

  // When every shared voice loops, a new one-shot is not played.
  for (int slot = FIRST_SHARED_VOICE; slot < MAX_VOICES; ++slot) {
    ASSERT_TRUE(playSound(*mixer, slot, longSound, at(0), true));
  }
  ASSERT_TRUE(playSound(*mixer, VOICE_ANY, sounds[1], at(0)));
  mix(*mixer, 1);
  for (int slot = 0; slot < MAX_VOICES; ++slot) {
    EXPECT_NE(mixer->voices[size_t(slot)].sound, &sounds[1]) << slot;
  }
}

// The steepest step of the ramp's S-curve on a level of 12800.
constexpr int STEEPEST_RAMP_STEP = int(12800 * M_PI / (2 * RAMP_FRAMES)) + 2;

// Stopping fades the voice over the ramp, without a jump, and frees it.
TEST(MixerVoices, StopFadesOutAndFrees) {
  const auto mixer = fullMixer();
  const Sound sound = constantSound(12800);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), true));
  mix(*mixer, 10);
  ASSERT_TRUE(stopVoice(*mixer, 0));
  const Stereo out = mix(*mixer, RAMP_FRAMES + 10);
  int previous = 12800;
  for (size_t k = 0; k < out.left.size(); ++k) {
    ASSERT_LE(out.left[k], previous) << k;
    ASSERT_LE(previous - out.left[k], STEEPEST_RAMP_STEP) << k;
    previous = out.left[k];
  }
  EXPECT_EQ(out.left.back(), 0);
  EXPECT_FALSE(voicePlaying(*mixer, 0));
}

// A change of gain or pan moves over the ramp; a change to a free slot is nothing.
TEST(MixerVoices, ChangeRampsGainAndPan) {
  const auto mixer = fullMixer();
  const Sound sound = constantSound(12800);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), true));
  mix(*mixer, 10);
  ASSERT_TRUE(changeVoice(*mixer, 0, at(PAN_RIGHT, GAIN_UNITY / 2)));
  ASSERT_TRUE(changeVoice(*mixer, 1, at(PAN_RIGHT)));
  const Stereo out = mix(*mixer, RAMP_FRAMES + 10);
  for (size_t k = 1; k < out.left.size(); ++k) {
    ASSERT_LE(out.left[k], out.left[k - 1]) << k;
    ASSERT_GE(out.right[k], out.right[k - 1]) << k;
    ASSERT_LE(std::abs(out.left[k] - out.left[k - 1]), STEEPEST_RAMP_STEP) << k;
  }
  EXPECT_EQ(out.left.back(), 0);
  EXPECT_EQ(out.right.back(), 6400);
  EXPECT_FALSE(voicePlaying(*mixer, 1));
}

TEST(MixerCommands, RefuseWrongArguments) {
  const auto mixer = std::make_unique<Mixer>();
  const Sound sound = constantSound(1, 10);
  Sound threeChannels = constantSound(1, 9);
  threeChannels.channels = 3;
  EXPECT_FALSE(playSound(*mixer, MAX_VOICES, sound, at(0)));
  EXPECT_FALSE(playSound(*mixer, -2, sound, at(0)));
  const Sound empty;
  EXPECT_FALSE(playSound(*mixer, 0, empty, at(0)));
  EXPECT_FALSE(playSound(*mixer, 0, threeChannels, at(0)));
  EXPECT_FALSE(changeVoice(*mixer, VOICE_ANY, at(0)));
  EXPECT_FALSE(stopVoice(*mixer, MAX_VOICES));
  MixCommand command;
  EXPECT_FALSE(popCommand(mixer->queue, command)) << "a refused command was queued";
}

// In order, the later command winning. When full, a start is refused and the rest kept; a stop
// and the mute are kept apart, and take effect in their place once the queue moves again: after
// the commands sent before them, before the start sent after them.
TEST(MixerQueue, KeepsOrderAndKeepsTheStopsOfAFullQueueApart) {
  const auto mixer = fullMixer();
  const Sound first = constantSound(1000);
  const Sound second = constantSound(2000);
  ASSERT_TRUE(playSound(*mixer, 0, first, at(PAN_LEFT)));
  ASSERT_TRUE(playSound(*mixer, 0, second, at(PAN_LEFT)));
  EXPECT_EQ(mix(*mixer, RAMP_FRAMES + 1).left.back(), 2000);
  ASSERT_TRUE(stopVoice(*mixer, 0));
  mix(*mixer, RAMP_FRAMES + 1);

  const uint64_t soon = mixedFrames(*mixer) + 100;
  const uint64_t later = soon + 100;
  for (size_t k = 0; k < COMMAND_CAPACITY; ++k) {
    ASSERT_TRUE(
        playSound(*mixer, 1, first, at(PAN_LEFT), true, k < COMMAND_CAPACITY / 2 ? soon : later))
        << k;
  }
  EXPECT_FALSE(playSound(*mixer, 2, second, at(PAN_LEFT), false, later)) << "a start is refused";
  EXPECT_TRUE(stopVoice(*mixer, 1, later)) << "a stop is kept";
  EXPECT_TRUE(setMuted(*mixer, true, later)) << "and so is the mute";
  mix(*mixer, 150);
  ASSERT_TRUE(voicePlaying(*mixer, 1)) << "the first half has taken effect";
  ASSERT_TRUE(playSound(*mixer, 1, second, at(PAN_LEFT), true, later)) << "room again";
  const Stereo out = mix(*mixer, 50 + 2 * RAMP_FRAMES);
  EXPECT_EQ(mixer->voices[1].sound, &second) << "the kept stop came before the start after it";
  EXPECT_FALSE(mixer->voices[1].stopping);
  EXPECT_FALSE(voicePlaying(*mixer, 2));
  EXPECT_EQ(out.left[40], 1000) << "of the starts at the same frame, only the last sounds";
  EXPECT_EQ(out.left.back(), 0) << "muted";
}

// Round and round the ring, with pushes and pops out of step.
TEST(MixerQueue, IsFirstInFirstOutAcrossItsWrap) {
  CommandQueue queue;
  int pushed = 0;
  int popped = 0;
  MixCommand command;
  for (int round = 0; round < 12; ++round) {
    while (true) {
      command.value = pushed;
      if (!pushCommand(queue, command)) break;
      ++pushed;
    }
    for (size_t k = 0; k < COMMAND_CAPACITY / 3 && popCommand(queue, command); ++k) {
      ASSERT_EQ(command.value, popped++);
    }
  }
  while (popCommand(queue, command)) ASSERT_EQ(command.value, popped++);
  EXPECT_EQ(popped, pushed);
  EXPECT_GT(pushed, int(3 * COMMAND_CAPACITY));
}

// A producer thread against a consumer, as the program and the audio callback are: nothing lost,
// nothing reordered (and, under ThreadSanitizer, no race).
TEST(MixerQueue, CarriesEveryCommandFromOneThreadToAnother) {
  constexpr int COUNT = 200000;
  CommandQueue queue;
  std::thread producer([&queue] {
    MixCommand command;
    for (int k = 0; k < COUNT; ++k) {
      command.value = k;
      while (!pushCommand(queue, command)) std::this_thread::yield();
    }
  });
  MixCommand command;
  int expected = 0;
  bool inOrder = true;
  while (expected < COUNT) {
    if (!popCommand(queue, command)) {
      std::this_thread::yield();
      continue;
    }
    inOrder = inOrder && command.value == expected;
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_FALSE(popCommand(queue, command));
}

// The program's thread starting and steering voices while another thread mixes, as the audio
// callback does: under ThreadSanitizer this shows that the two share nothing but the queue. The
// last command sent is in force once the queue is drained.
TEST(MixerQueue, LetsTheProgramSteerVoicesWhileAnotherThreadMixes) {
  const auto mixer = fullMixer();
  const Sound engine = rampSound(1, 4000);
  const Sound shot = constantSound(100, 300);
  std::atomic<bool> done{false};
  std::thread callback([&] {
    std::vector<int16_t> out(2 * 64);
    while (!done.load()) mixAudio(*mixer, out.data(), 64);
  });
  ASSERT_TRUE(playSound(*mixer, 0, engine, at(0), true));
  for (int frame = 0; frame < 3000; ++frame) {
    while (!changeVoice(*mixer, 0,
                        at(frame % 200 - 100, GAIN_UNITY, PITCH_UNITY + 64 * (frame % 50)))) {
      std::this_thread::yield();
    }
    if (frame % 7 == 0) playSound(*mixer, VOICE_ANY, shot, at(frame % 256 - 128));
  }
  while (!stopVoice(*mixer, 0)) std::this_thread::yield();
  done = true;
  callback.join();
  std::vector<int16_t> out(2 * (RAMP_FRAMES + 400));
  mixAudio(*mixer, out.data(), RAMP_FRAMES + 400);
  for (int slot = 0; slot < MAX_VOICES; ++slot) EXPECT_FALSE(voicePlaying(*mixer, slot)) << slot;
}

// One buffer of 3000 frames or many small ones: the same samples, ramps, wraps and ends and all.
TEST(MixerBuffers, HowTheFramesAreSplitChangesNoSample) {
  const Sound loop = rampSound(7, 331);
  const Sound shot = rampSound(-5, 1777);
  const Sound tone = constantSound(-9000, 2500);
  const auto render = [&](size_t buffer) {
    auto mixer = std::make_unique<Mixer>();
    EXPECT_TRUE(playSound(*mixer, 0, loop, at(-40, GAIN_UNITY, PITCH_UNITY * 5 / 3), true));
    EXPECT_TRUE(playSound(*mixer, VOICE_ANY, shot, at(90, GAIN_UNITY * 3, PITCH_UNITY / 3)));
    EXPECT_TRUE(playSound(*mixer, VOICE_ANY, tone, at(10)));
    EXPECT_TRUE(changeVoice(*mixer, 0, at(100, GAIN_UNITY / 3, PITCH_UNITY * 2)));
    EXPECT_TRUE(setMasterVolume(*mixer, 63));
    std::vector<int16_t> all;
    for (size_t done = 0; done < 3000; done += buffer) {
      std::vector<int16_t> out(2 * buffer);
      mixAudio(*mixer, out.data(), buffer);
      all.insert(all.end(), out.begin(), out.end());
    }
    all.resize(2 * 3000);
    return all;
  };
  const std::vector<int16_t> whole = render(3000);
  for (const size_t buffer : {1, 7, 256, 257, 512, 1000}) {
    EXPECT_EQ(render(buffer), whole) << "buffers of " << buffer;
  }
}

// --- Each command at its frame

// A ramp played from frame `start` on: what each frame of the output must be, and nothing before.
void expectRampFrom(const std::vector<int16_t>& left, size_t start, size_t until) {
  for (size_t k = 0; k < until; ++k) {
    ASSERT_EQ(left[k], k < start ? 0 : int(k - start)) << "frame " << k << ", start " << start;
  }
}

std::vector<int16_t> mixInBuffers(Mixer& mixer, size_t frames, size_t buffer) {
  std::vector<int16_t> left;
  for (size_t done = 0; done < frames; done += buffer) {
    const Stereo out = mix(mixer, std::min(buffer, frames - done));
    left.insert(left.end(), out.left.begin(), out.left.end());
  }
  return left;
}

// Wherever the buffers fall, a start takes effect at its frame; one due at a frame already mixed
// takes effect at the next one, and so does one due too far ahead for any clock that works.
TEST(MixerTime, EachCommandTakesEffectAtItsFrame) {
  const Sound sound = rampSound(1, 8000);
  for (const size_t buffer : {64, 256, 512, 2048}) {
    SCOPED_TRACE(buffer);
    const auto mixer = fullMixer();
    const uint64_t now = mixedFrames(*mixer);
    ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), false, now + 700));
    expectRampFrom(mixInBuffers(*mixer, 3000, buffer), 700, 3000);
  }
  const auto mixer = fullMixer();
  mix(*mixer, 1000);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), false, 10));
  expectRampFrom(mix(*mixer, 100).left, 0, 100);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), false,
                        mixedFrames(*mixer) + MAX_COMMAND_DELAY + 1));
  ASSERT_TRUE(stopVoice(*mixer, 1));
  const Stereo out = mix(*mixer, RAMP_FRAMES + 100);
  EXPECT_EQ(out.left[RAMP_FRAMES + 50], RAMP_FRAMES + 50);
}

// In the order sent: a command not due yet holds back one sent after it, even one due earlier.
TEST(MixerTime, ALaterCommandWaitsForAnEarlierOne) {
  const Sound sound = rampSound(1, 8000);
  const auto mixer = fullMixer();
  const uint64_t now = mixedFrames(*mixer);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), false, now + 500));
  ASSERT_TRUE(playSound(*mixer, 1, sound, at(PAN_RIGHT), false, now + 200));
  const Stereo out = mix(*mixer, 1000);
  EXPECT_EQ(out.right[499], 0);
  EXPECT_EQ(out.right[500], 0);
  EXPECT_EQ(out.right[501], 1);
}

// Skipping moves the clock and takes the commands due, and plays nothing: the voices stand where
// they were.
TEST(MixerTime, SkippingMovesTheClockOnly) {
  const Sound sound = rampSound(1, 8000);
  const auto mixer = fullMixer();
  const uint64_t now = mixedFrames(*mixer);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT), false, now + 300));
  skipAudio(*mixer, 1000);
  EXPECT_EQ(mixedFrames(*mixer), now + 1000);
  EXPECT_TRUE(voicePlaying(*mixer, 0));
  expectRampFrom(mix(*mixer, 50).left, 0, 50);
}

// --- Every way a voice starts and ends, on a smooth sound

// 440 Hz at 20000, a second of it: its own largest step from one sample to the next is what a
// listener hears as smooth.
Sound sineSound() {
  std::vector<int16_t> samples(48000);
  for (size_t k = 0; k < samples.size(); ++k) {
    samples[k] =
        static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * 440 * double(k) / 48000)));
  }
  return monoSound(std::move(samples));
}

int largestStep(const std::vector<int16_t>& samples) {
  int largest = 0;
  for (size_t k = 1; k < samples.size(); ++k) {
    largest = std::max(largest, std::abs(samples[k] - samples[k - 1]));
  }
  return largest;
}

struct Way {
  const char* name;
  // What is sent, with the sine and a sound of silence; the frames are counted from `origin`.
  std::function<void(Mixer&, const Sound&, const Sound&, uint64_t origin)> send;
  std::vector<size_t> starts;  // the frames where a sine starts
  int sounding;                // sines heard at once around a cut: their own steps add up
  bool silentAfterCut;         // at CUT, and nothing after its ramp
};

constexpr size_t CUT = 700;  // in the middle of the second of the 512-frame buffers

class MixerWays : public testing::TestWithParam<Way> {};

void PrintTo(const Way& way, std::ostream* out) {
  *out << way.name;
}

// Mixed in buffers of 512 frames: each sine starts at its frame, played exactly as it would be
// alone (after the ramp of a voice it cut), nothing before the first start, nothing left of a
// voice that ends, and no step anywhere larger than the sines' own.
TEST_P(MixerWays, StartsAtItsFrameAndEndsWithoutAClick) {
  const Way& way = GetParam();
  const Sound sine = sineSound();
  const Sound silence = constantSound(0);
  const auto mixer = fullMixer();
  way.send(*mixer, sine, silence, mixedFrames(*mixer));
  const std::vector<int16_t> out = mixInBuffers(*mixer, 4096, 512);

  for (size_t k = 0; k < way.starts.front(); ++k) ASSERT_EQ(out[k], 0) << k;
  for (size_t n = 0; n < way.starts.size(); ++n) {
    const size_t start = way.starts[n];
    const size_t from = start + (n == 0 ? 0 : RAMP_FRAMES);
    const size_t until = n + 1 < way.starts.size() ? way.starts[n + 1]
                         : way.silentAfterCut      ? CUT
                                                   : 4096;
    for (size_t k = from; k < until; ++k) {
      ASSERT_EQ(out[k], sine.samples[k - start]) << "frame " << k << " of the start at " << start;
    }
  }
  if (way.silentAfterCut) {
    for (size_t k = CUT + RAMP_FRAMES; k < out.size(); ++k) ASSERT_EQ(out[k], 0) << k;
  }
  EXPECT_LE(largestStep(out), way.sounding * largestStep(sine.samples) + 2);
}

INSTANTIATE_TEST_SUITE_P(
    OnASine, MixerWays,
    testing::Values(Way{"Replaced",
                        [](Mixer& m, const Sound& sine, const Sound&, uint64_t o) {
                          playSound(m, 0, sine, at(PAN_LEFT), false, o);
                          playSound(m, 0, sine, at(PAN_LEFT), false, o + CUT);
                        },
                        {0, CUT},
                        2,
                        false},
                    Way{"TakenForAnother",
                        [](Mixer& m, const Sound& sine, const Sound& silence, uint64_t o) {
                          playSound(m, VOICE_ANY, sine, at(PAN_LEFT), false, o);
                          for (int k = FIRST_SHARED_VOICE + 1; k < MAX_VOICES; ++k) {
                            playSound(m, VOICE_ANY, silence, at(PAN_LEFT), false, o);
                          }
                          playSound(m, VOICE_ANY, sine, at(PAN_LEFT), false, o + CUT);
                        },
                        {0, CUT},
                        2,
                        false},
                    Way{"TwoStartsInOnePeriod",
                        [](Mixer& m, const Sound& sine, const Sound&, uint64_t o) {
                          playSound(m, 2, sine, at(PAN_LEFT), false, o + 100);
                          playSound(m, 2, sine, at(PAN_LEFT), false, o + 400);
                        },
                        {100, 400},
                        2,
                        false},
                    Way{"StartDueInTheMiddleOfAPeriod",
                        [](Mixer& m, const Sound& sine, const Sound&, uint64_t o) {
                          playSound(m, VOICE_ANY, sine, at(PAN_LEFT), false, o + CUT);
                        },
                        {CUT},
                        1,
                        false},
                    Way{"Stopped",
                        [](Mixer& m, const Sound& sine, const Sound&, uint64_t o) {
                          playSound(m, 0, sine, at(PAN_LEFT), true, o);
                          stopVoice(m, 0, o + CUT);
                        },
                        {0},
                        1,
                        true},
                    Way{"AllStopped",
                        [](Mixer& m, const Sound& sine, const Sound&, uint64_t o) {
                          playSound(m, VOICE_ANY, sine, at(PAN_LEFT), false, o);
                          stopAllVoices(m, o + CUT);
                        },
                        {0},
                        1,
                        true},
                    Way{"TurnedDownToNothing",
                        [](Mixer& m, const Sound& sine, const Sound&, uint64_t o) {
                          playSound(m, 1, sine, at(PAN_LEFT), false, o);
                          changeVoice(m, 1, at(PAN_LEFT, 0), o + CUT);
                        },
                        {0},
                        1,
                        true},
                    Way{"Muted",
                        [](Mixer& m, const Sound& sine, const Sound&, uint64_t o) {
                          playSound(m, 1, sine, at(PAN_LEFT), false, o);
                          setMuted(m, true, o + CUT);
                        },
                        {0},
                        1,
                        true},
                    Way{"MasterVolumeToNothing",
                        [](Mixer& m, const Sound& sine, const Sound&, uint64_t o) {
                          playSound(m, 1, sine, at(PAN_LEFT), false, o);
                          setMasterVolume(m, 0, o + CUT);
                        },
                        {0},
                        1,
                        true}),
    [](const testing::TestParamInfo<Way>& param) { return std::string(param.param.name); });

}  // namespace
