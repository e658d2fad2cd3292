// What a listener hears of a sound, measured for the sounds' tests: its loudness as a sound-level
// meter's A-weighting has it over its loudest 50 ms (where a small speaker plays it, from 200 Hz
// up, too), its DC and the share of its energy above 16 kHz, from a Fourier transform of our own.
// Floating point: these are measurements, not the sounds' bytes. Header-only.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/sound.h"

namespace soundmeasure {

using Spectrum = std::vector<std::complex<double>>;

// In place, radix 2; values.size() a power of two.
inline void fourier(Spectrum& values) {
  const size_t n = values.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2 * M_PI / double(length));
    for (size_t start = 0; start < n; start += length) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = values[start + k];
        const std::complex<double> odd = values[start + k + length / 2] * w;
        values[start + k] = even + odd;
        values[start + k + length / 2] = even - odd;
        w *= turn;
      }
    }
  }
}

// The A-weighting of IEC 61672 as a factor on the amplitude: 1 at 1 kHz.
inline double aWeighting(double hz) {
  const double f2 = hz * hz;
  const double ra = 12194.0 * 12194.0 * f2 * f2 /
                    ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) *
                     (f2 + 12194.0 * 12194.0));
  return ra * std::pow(10.0, 2.0 / 20.0);
}

constexpr double RATE = platform::audio::MIX_RATE;
constexpr size_t WINDOW = 2400;  // 50 ms
constexpr size_t HOP = 240;
constexpr size_t TRANSFORM = 4096;

// dB under a full-scale square wave.
inline double decibels(double meanSquare) {
  return 10 * std::log10(std::max(meanSquare, 1e-30) / (32768.0 * 32768.0));
}

// The A-weighted mean square of each 50 ms of samples (from `lowest` Hz up), every 5 ms; the
// loudest of them in dB(A).
inline double loudestLevel(const std::vector<int16_t>& samples, double lowest = 0) {
  double loudest = 0;
  for (size_t start = 0; start == 0 || start + WINDOW <= samples.size(); start += HOP) {
    Spectrum spectrum(TRANSFORM);
    for (size_t k = 0; k < WINDOW && start + k < samples.size(); ++k) {
      spectrum[k] = samples[start + k];
    }
    fourier(spectrum);
    double energy = 0;
    for (size_t bin = 1; bin < TRANSFORM / 2; ++bin) {
      const double hz = double(bin) * RATE / TRANSFORM;
      if (hz < lowest) continue;
      energy += 2 * std::norm(spectrum[bin]) * std::pow(aWeighting(hz), 2);
    }
    loudest = std::max(loudest, energy / TRANSFORM / WINDOW);
    if (start + WINDOW >= samples.size()) break;
  }
  return decibels(loudest);
}

// The energy of the whole sound by frequency: Hann windows of TRANSFORM samples, half over each
// other, summed. Bin k is k * RATE / TRANSFORM Hz.
inline std::vector<double> energyByFrequency(const std::vector<int16_t>& samples) {
  std::vector<double> energy(TRANSFORM / 2);
  for (size_t start = 0; start == 0 || start + TRANSFORM / 2 < samples.size();
       start += TRANSFORM / 2) {
    Spectrum spectrum(TRANSFORM);
    for (size_t k = 0; k < TRANSFORM && start + k < samples.size(); ++k) {
      const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(k) / TRANSFORM);
      spectrum[k] = samples[start + k] * hann;
    }
    fourier(spectrum);
    for (size_t bin = 0; bin < TRANSFORM / 2; ++bin) energy[bin] += std::norm(spectrum[bin]);
  }
  return energy;
}

// The share of the energy from `from` Hz up (the DC left out).
inline double shareAbove(const std::vector<double>& energy, double from) {
  double above = 0;
  double all = 0;
  for (size_t bin = 1; bin < energy.size(); ++bin) {
    all += energy[bin];
    if (double(bin) * RATE / TRANSFORM >= from) above += energy[bin];
  }
  return all > 0 ? above / all : 0;
}

inline double centroidHz(const std::vector<double>& energy) {
  double weighted = 0;
  double all = 0;
  for (size_t bin = 1; bin < energy.size(); ++bin) {
    weighted += energy[bin] * double(bin) * RATE / TRANSFORM;
    all += energy[bin];
  }
  return all > 0 ? weighted / all : 0;
}

// The mean of the samples, as a share of full scale.
inline double dcShare(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (const int16_t sample : samples) sum += sample;
  return samples.empty() ? 0 : sum / double(samples.size()) / 32768.0;
}

// One channel of a mono sound as the mixer plays it alone in the middle of the screen, at the
// game's default volume and the settings given.
inline std::vector<int16_t> playedAlone(const platform::audio::Sound& sound,
                                        platform::audio::VoiceSettings settings = {},
                                        bool loop = false, size_t frames = 0) {
  using namespace platform::audio;
  const auto mixer = std::make_unique<Mixer>();
  playSound(*mixer, 0, sound, settings, loop);
  if (frames == 0) frames = sound.frames() * PITCH_UNITY / settings.pitch + 1;
  std::vector<int16_t> out(2 * frames);
  mixAudio(*mixer, out.data(), frames);
  std::vector<int16_t> left(frames);
  for (size_t k = 0; k < frames; ++k) left[k] = out[2 * k];
  return left;
}

}  // namespace soundmeasure
