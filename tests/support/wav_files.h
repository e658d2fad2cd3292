// WAV files of any coding for tests: the header written field by field, the samples as the test
// gives them. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

inline Bytes floatSample(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Bytes bytes;
  putLittle(bytes, bits, 4);
  return bytes;
}

// 16-bit samples as a mono or stereo file's data.
inline Bytes pcm16(const std::vector<int16_t>& samples) {
  Bytes bytes;
  for (int16_t sample : samples) putLittle(bytes, static_cast<uint16_t>(sample), 2);
  return bytes;
}

}  // namespace testsupport
