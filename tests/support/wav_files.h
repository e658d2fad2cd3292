// WAV files of any coding for tests: the header written field by field, the samples as the test
// gives them. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/wav.h"
#include "support/files.h"

namespace testsupport {

struct WavFormat {
  uint16_t tag = 1;  // 1 PCM, 3 IEEE float
  uint16_t channels = 1;
  uint32_t rate = 48000;
  uint16_t bits = 16;
};

inline void putLittle(Bytes& bytes, uint64_t value, int size) {
  for (int k = 0; k < size; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// "RIFF", "WAVE", a 16-byte "fmt " chunk and a "data" chunk of the bytes given; dataClaim, when
// not 0, is written as the data chunk's size (and the RIFF size follows it) whatever the bytes.
inline Bytes wavFile(const WavFormat& format, const Bytes& data, uint32_t dataClaim = 0) {
  const uint32_t claim = dataClaim != 0 ? dataClaim : static_cast<uint32_t>(data.size());
  const uint32_t blockAlign = uint32_t{format.channels} * format.bits / 8;
  Bytes bytes = {'R', 'I', 'F', 'F'};
  putLittle(bytes, uint64_t{claim} + 36 > 0xFFFFFFFFu ? 0xFFFFFFFFu : claim + 36, 4);
  for (char c : std::string("WAVEfmt ")) bytes.push_back(static_cast<uint8_t>(c));
  putLittle(bytes, 16, 4);
  putLittle(bytes, format.tag, 2);
  putLittle(bytes, format.channels, 2);
  putLittle(bytes, format.rate, 4);
  putLittle(bytes, format.rate * blockAlign, 4);
  putLittle(bytes, blockAlign, 2);
  putLittle(bytes, format.bits, 2);
  for (char c : std::string("data")) bytes.push_back(static_cast<uint8_t>(c));
  putLittle(bytes, claim, 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// frames frames, every sample of every channel the same `sample` bytes (one sample in the file's
// own coding, little-endian).
inline Bytes repeatedSamples(const Bytes& sample, size_t frames, int channels) {
  Bytes bytes;
  bytes.reserve(sample.size() * frames * static_cast<size_t>(channels));
  for (size_t k = 0; k < frames * static_cast<size_t>(channels); ++k) {
    bytes.insert(bytes.end(), sample.begin(), sample.end());
  }
  return bytes;
}

// One floating-point sample (float or double) as the file holds it.
template <typename Real>
Bytes realSample(Real value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  Bytes bytes;
  putLittle(bytes, bits, sizeof value);
  return bytes;
}

inline Bytes floatSample(float value) {
  return realSample(value);
}

inline Bytes doubleSample(double value) {
  return realSample(value);
}

// An ADPCM file (tag 2, Microsoft's, with the seven standard predictors; or 0x11, IMA's) of
// blocks of blockAlign bytes, as many samples to the block as the block holds.
inline Bytes adpcmWavFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                          const Bytes& data) {
  const bool microsoft = tag == 2;
  const uint32_t header = (microsoft ? 7u : 4u) * channels;
  const uint32_t perBlock = (blockAlign - header) * 2 / channels + (microsoft ? 2 : 1);
  Bytes format;
  putLittle(format, tag, 2);
  putLittle(format, channels, 2);
  putLittle(format, rate, 4);
  putLittle(format, uint64_t{rate} * blockAlign / perBlock, 4);
  putLittle(format, blockAlign, 2);
  putLittle(format, 4, 2);
  putLittle(format, microsoft ? 32 : 2, 2);
  putLittle(format, perBlock, 2);
  if (microsoft) {
    putLittle(format, 7, 2);
    for (const int coefficient : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
      putLittle(format, static_cast<uint16_t>(coefficient), 2);
    }
  }
  Bytes bytes = {'R', 'I', 'F', 'F'};
  putLittle(bytes, 4 + 8 + format.size() + 8 + data.size() + (data.size() & 1), 4);
  for (char c : std::string("WAVEfmt ")) bytes.push_back(static_cast<uint8_t>(c));
  putLittle(bytes, format.size(), 4);
  bytes.insert(bytes.end(), format.begin(), format.end());
  for (char c : std::string("data")) bytes.push_back(static_cast<uint8_t>(c));
  putLittle(bytes, data.size(), 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (data.size() & 1) bytes.push_back(0);
  return bytes;
}

// Mono samples as IMA ADPCM blocks of blockAlign bytes: each block starts from the sample it
// holds in its header, and each nibble is the step that comes nearest the next sample.
inline Bytes imaAdpcm(const std::vector<int16_t>& samples, uint16_t blockAlign) {
  const size_t perBlock = (blockAlign - 4u) * 2 + 1;
  Bytes bytes;
  int index = 0;
  for (size_t start = 0; start + perBlock <= samples.size(); start += perBlock) {
    int predicted = samples[start];
    putLittle(bytes, static_cast<uint16_t>(predicted), 2);
    bytes.push_back(static_cast<uint8_t>(index));
    bytes.push_back(0);
    for (size_t k = 1; k < perBlock; ++k) {
      const int step = platform::audio::IMA_STEPS[index];
      int difference = samples[start + k] - predicted;
      int nibble = difference < 0 ? 8 : 0;
      difference = difference < 0 ? -difference : difference;
      int change = step >> 3;
      for (int bit = 4, part = step; bit > 0; bit >>= 1, part >>= 1) {
        if (difference >= part) {
          nibble |= bit;
          difference -= part;
          change += part;
        }
      }
      predicted += nibble & 8 ? -change : change;
      predicted = predicted < -32768 ? -32768 : predicted > 32767 ? 32767 : predicted;
      index += platform::audio::IMA_INDEX_MOVES[nibble & 7];
      index = index < 0 ? 0 : index > 88 ? 88 : index;
      if (k % 2 == 1) {
        bytes.push_back(static_cast<uint8_t>(nibble));
      } else {
        bytes.back() = static_cast<uint8_t>(bytes.back() | nibble << 4);
      }
    }
  }
  return bytes;
}

// 16-bit samples as a mono or stereo file's data.
inline Bytes pcm16(const std::vector<int16_t>& samples) {
  Bytes bytes;
  for (int16_t sample : samples) putLittle(bytes, static_cast<uint16_t>(sample), 2);
  return bytes;
}

}  // namespace testsupport
