// The mixer on voices whose every output sample is known: pan, gains, saturation, mute, pitch,
// looping, the end of a voice, slots, and the command queue between the two threads.
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pan);
    ASSERT_TRUE(playSound(*mixer, 1, sound, at(c.pan)));
    const Stereo out = mix(*mixer, 8);
    EXPECT_NEAR(out.left[7], c.left, 1.0);
    EXPECT_NEAR(out.right[7], c.right, 1.0);
  }
}

// Hard left, so the left channel is the voice's sample times its gain and the master volume.
TEST(MixerGain, VoiceGainAndMasterVolumeScaleLinearly) {
  const Sound sound = constantSound(20000);
  const struct {
    int32_t gain;
    int master;  // -1: as a new mixer has it
    int16_t left;
  } cases[] = {{GAIN_UNITY, 100, 20000},     {GAIN_UNITY / 2, 100, 10000},
               {GAIN_UNITY, 50, 10000},      {GAIN_UNITY / 4, 0, 0},
               {GAIN_UNITY, -1, 16000},      {GAIN_UNITY, 250, 20000},
               {2 * GAIN_UNITY, 100, 32767}, {0, 100, 0}};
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

// The voices are summed in 32 bits and only the sum is clamped: two voices over the range and a
// third that brings them back must come out exact, not clipped on the way.
TEST(MixerSaturation, ClampsTheSumAndOnlyTheSum) {
  const Sound high = constantSound(30000);
  const Sound low = constantSound(-30000);
  {
    const auto mixer = fullMixer();
    ASSERT_TRUE(playSound(*mixer, 0, high, at(PAN_LEFT)));
    ASSERT_TRUE(playSound(*mixer, 1, high, at(PAN_LEFT)));
    ASSERT_TRUE(playSound(*mixer, 2, low, at(PAN_LEFT)));
    EXPECT_EQ(mix(*mixer, 4).left[3], 30000);
  }
  for (const Sound* sound : {&high, &low}) {
    const auto mixer = fullMixer();
    for (int slot = 0; slot < MAX_VOICES; ++slot) {
      ASSERT_TRUE(playSound(*mixer, slot, *sound, at(PAN_RIGHT, GAIN_MAX)));
    }
    const Stereo out = mix(*mixer, 4);
    EXPECT_EQ(out.right[3], sound == &high ? 32767 : -32768);
    EXPECT_EQ(out.left[3], 0);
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
  double perFrame;  // how far through a sound of samples[i] = 4 i each frame moves
};

class MixerPitch : public testing::TestWithParam<PitchCase> {};

// Between the sound's own samples the voice interpolates linearly.
TEST_P(MixerPitch, StepsThroughTheSoundAtItsPitch) {
  const auto mixer = fullMixer();
  const Sound sound = rampSound(4);
  ASSERT_TRUE(playSound(*mixer, 0, sound, at(PAN_LEFT, GAIN_UNITY, GetParam().pitch)));
  const Stereo out = mix(*mixer, 500);
  for (size_t k = 0; k < out.left.size(); ++k) {
    ASSERT_NEAR(out.left[k], 4 * GetParam().perFrame * double(k), 1.0) << k;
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

// A sound still being loaded when its voice is sent is looked at when the command is taken: loaded
// by then it plays from its start; still empty, or unplayable, nothing plays, not even a looping
// voice over no samples.
TEST(MixerVoices, ASoundLoadedAfterItsCommandIsLookedAtWhenTaken) {
  const auto mixer = fullMixer();
  Sound later;
  const Sound never;
  Sound threeChannels = constantSound(1, 9);
  threeChannels.channels = 3;
  ASSERT_TRUE(playSoundAsLoaded(*mixer, 0, later, at(PAN_LEFT)));
  ASSERT_TRUE(playSoundAsLoaded(*mixer, 1, never, at(PAN_LEFT), /*loop=*/true));
  ASSERT_TRUE(playSoundAsLoaded(*mixer, 2, threeChannels, at(PAN_LEFT), /*loop=*/true));
  EXPECT_FALSE(playSoundAsLoaded(*mixer, MAX_VOICES, later, at(0)));
  later = monoSound({100, 200, 300});
  EXPECT_EQ(mix(*mixer, 4).left, (std::vector<int16_t>{100, 200, 300, 0}));
  for (int slot = 0; slot < MAX_VOICES; ++slot) EXPECT_FALSE(voicePlaying(*mixer, slot)) << slot;
}

// The shared slots fill first; then the oldest voice that does not loop makes room, and a voice
// that loops is never taken. The caller's own slots are never used.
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
    ASSERT_LE(previous - out.left[k], 12800 / RAMP_FRAMES + 1) << k;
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
    ASSERT_LE(std::abs(out.left[k] - out.left[k - 1]), 12800 / RAMP_FRAMES + 1) << k;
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

// In order, the later command winning; when full the newest is refused and the rest kept.
TEST(MixerQueue, KeepsOrderAndRefusesTheNewestWhenFull) {
  const auto mixer = fullMixer();
  const Sound first = constantSound(1000);
  const Sound second = constantSound(2000);
  ASSERT_TRUE(playSound(*mixer, 0, first, at(PAN_LEFT)));
  ASSERT_TRUE(playSound(*mixer, 0, second, at(PAN_LEFT)));
  EXPECT_EQ(mix(*mixer, 1).left[0], 2000);

  for (size_t k = 0; k < COMMAND_CAPACITY; ++k) {
    ASSERT_TRUE(playSound(*mixer, 0, first, at(PAN_LEFT))) << k;
  }
  EXPECT_FALSE(playSound(*mixer, 0, second, at(PAN_LEFT)));
  EXPECT_FALSE(setMuted(*mixer, true));
  EXPECT_EQ(mix(*mixer, 1).left[0], 1000);
  EXPECT_TRUE(playSound(*mixer, 0, second, at(PAN_LEFT))) << "the mix emptied the queue";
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

}  // namespace
