// One buffer of the audio device, 512 frames, with every one of the 16 voices busy, as the game's
// busiest moment would have it: two engines whose pitch and pan change every buffer, and fourteen
// more voices at other pitches, all panned. Then the same with four of them started again in the
// middle of every buffer, each at its frame, the voices they cut fading out beside them. The floor
// reads as many samples and writes the same stereo frames, summed and clamped, with no pitch,
// interpolation, gains, ramps or limiter: what any mixer of these voices has to do at the least.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_ratios.h"
#include "platform/audio/mixer.h"

namespace {

using namespace platform::audio;

constexpr size_t FRAMES = 512;

Sound noiseSound(uint32_t seed, size_t frames) {
  Sound sound;
  sound.samples.resize(frames);
  for (int16_t& sample : sound.samples) {
    seed = seed * 1664525u + 1013904223u;
    sample = static_cast<int16_t>(seed >> 20);  // within +-2048: 16 of them do not clip
  }
  return sound;
}

struct Scene {
  std::vector<Sound> sounds;
  std::unique_ptr<Mixer> mixer = std::make_unique<Mixer>();
  std::vector<int16_t> out = std::vector<int16_t>(2 * FRAMES);

  // Every voice loops, so that none ends while the benchmark runs; a one-shot costs the same per
  // frame.
  Scene() {
    for (uint32_t k = 0; k < MAX_VOICES; ++k) sounds.push_back(noiseSound(k + 1, 48000));
    for (int slot = 0; slot < MAX_VOICES; ++slot) {
      const uint32_t pitch = PITCH_UNITY * (8 + uint32_t(slot)) / 12;
      playSound(*mixer, slot, sounds[size_t(slot)], {pitch, GAIN_UNITY / 2, PAN_LEFT + 16 * slot},
                true);
    }
  }

  // What the game sends in a frame: the engines' pitch and pan.
  void steer(uint32_t turn) {
    for (int slot = 0; slot < 2; ++slot) {
      const uint32_t pitch = PITCH_UNITY + (turn % 64) * 512;
      changeVoice(*mixer, slot, {pitch, GAIN_UNITY / 2, int32_t(turn % 200) - 100});
    }
  }
};

void BM_Mix16Voices512(benchmark::State& state) {
  Scene scene;
  uint32_t turn = 0;
  for (auto _ : state) {
    scene.steer(++turn);
    mixAudio(*scene.mixer, scene.out.data(), FRAMES);
    benchmark::DoNotOptimize(scene.out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Mix16Voices512);

void BM_Mix16VoicesFourCut512(benchmark::State& state) {
  Scene scene;
  uint32_t turn = 0;
  for (auto _ : state) {
    scene.steer(++turn);
    const uint64_t middle = mixedFrames(*scene.mixer) + FRAMES / 2 + turn % 64;
    for (int slot = 2; slot < 6; ++slot) {
      playSound(*scene.mixer, slot, scene.sounds[size_t(slot)], {PITCH_UNITY, GAIN_UNITY / 2, 0},
                true, middle);
    }
    mixAudio(*scene.mixer, scene.out.data(), FRAMES);
    benchmark::DoNotOptimize(scene.out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Mix16VoicesFourCut512);

void BM_SumFloor16Voices512(benchmark::State& state) {
  Scene scene;
  std::vector<int32_t> sum(2 * FRAMES);
  size_t at = 0;
  for (auto _ : state) {
    std::fill(sum.begin(), sum.end(), 0);
    for (const Sound& sound : scene.sounds) {
      const int16_t* samples = sound.samples.data() + at;
      for (size_t k = 0; k < FRAMES; ++k) {
        sum[2 * k] += samples[k];
        sum[2 * k + 1] += samples[k];
      }
    }
    for (size_t k = 0; k < 2 * FRAMES; ++k) {
      scene.out[k] = static_cast<int16_t>(std::clamp<int32_t>(sum[k], INT16_MIN, INT16_MAX));
    }
    at = (at + FRAMES) % (scene.sounds[0].samples.size() - FRAMES);
    benchmark::DoNotOptimize(scene.out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SumFloor16Voices512);

const bool ratiosAdded = benchratio::addRatios({
    {"mixAudio 16 voices x 512 frames / plain sum of the same samples",
     "BM_Mix16Voices512",
     {"BM_SumFloor16Voices512"}},
    {"mixAudio 16 voices x 512 frames, 4 cut in its middle / plain sum",
     "BM_Mix16VoicesFourCut512",
     {"BM_SumFloor16Voices512"}},
});

}  // namespace

// On CPU time: the mix is pure computation, and the callback's budget is CPU.
int main(int argc, char** argv) {
  return benchratio::runWithRatios(argc, argv, benchratio::Clock::cpu) ? 0 : 1;
}
