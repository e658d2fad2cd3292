/*
 * Reads WAV files into Sounds at a wanted rate and writes 16-bit PCM WAV files. Decoding walks the
 * chunks of the RIFF body, checks the format, and only when everything fits converts the samples,
 * interpolating between frames if the rates differ. Every size taken from the file is compared
 * with the bytes that remain before it is used. Encoding is split into wavHeader and
 * appendWavSamples, which encodeWav joins for samples that are all in memory.
 */
#include "platform/audio/wav.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

namespace {

// Built byte by byte, so neither the machine's byte order nor the alignment of the pointer
// matters.
uint32_t read16(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8;
}
uint32_t read32(const uint8_t* at) {
  return read16(at) | read16(at + 2) << 16;
}

// Needs four readable bytes at the pointer; callers check the size first.
bool isTag(const uint8_t* at, const char* tag) {
  return std::memcmp(at, tag, 4) == 0;
}

// The tail of the extensible format's sub-format GUID that every KSDATAFORMAT_SUBTYPE_* shares;
// its first two bytes are the plain format tag (1 for PCM).
constexpr uint8_t SUBTYPE_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t FORMAT_PCM = 1;
constexpr uint32_t FORMAT_EXTENSIBLE = 0xFFFE;

struct Format {
  uint32_t channels = 0;
  uint32_t bits = 0;
  uint32_t rate = 0;
  uint32_t blockAlign = 0;
};

// Fills format as it goes, so its fields mean something only when the result is none.
WavError readFormat(const uint8_t* body, uint32_t size, Format& format) {
  if (size < 16) return WavError::badFormat;
  const uint32_t tag = read16(body);
  format.channels = read16(body + 2);
  format.rate = read32(body + 4);
  format.blockAlign = read16(body + 12);
  format.bits = read16(body + 14);
  if (tag == FORMAT_EXTENSIBLE) {
    // cbSize, valid bits, channel mask, then the sub-format GUID.
    if (size < 40 || read16(body + 16) < 22) return WavError::badFormat;
    // The tail covers bytes 26 to 39, hence the minimum of 40 above.
    if (read16(body + 24) != FORMAT_PCM || std::memcmp(body + 26, SUBTYPE_TAIL, 14) != 0) {
      return WavError::notPcm;
    }
    // Samples padded inside a wider container are refused, since fileSample would take the padding
    // as part of the value.
    if (read16(body + 18) != format.bits) return WavError::badBits;
  } else if (tag != FORMAT_PCM) {
    return WavError::notPcm;
  }
  if (format.channels != 1 && format.channels != 2) return WavError::badChannels;
  if (format.bits != 8 && format.bits != 16) return WavError::badBits;
  if (format.rate < WAV_MIN_RATE || format.rate > WAV_MAX_RATE) return WavError::badRate;
  // Frames must be tightly packed, as convert finds samples by counting: 16-bit stereo has to say
  // 4. It also rules out a zero divisor in decodeInto.
  if (format.blockAlign != format.channels * format.bits / 8) return WavError::badBlockAlign;
  return WavError::none;
}

// One sample of the file as 16 bits; index counts samples, not bytes.
int32_t fileSample(const uint8_t* data, uint32_t bits, size_t index) {
  // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
  // 32512.
  if (bits == 8) return (int32_t{data[index]} - 128) * 256;
  // The cast restores the sign: 0xFFFF is read as 65535 and becomes -1.
  return static_cast<int16_t>(read16(data + 2 * index));
}

// Needs at least one frame, because the index of the last one is frames - 1.
void convert(const uint8_t* data, size_t frames, const Format& format, uint32_t rate,
             uint64_t outFrames, Sound& sound) {
  const size_t channels = format.channels;
  sound.channels = static_cast<int>(channels);
  sound.samples.resize(static_cast<size_t>(outFrames) * channels);
  for (uint64_t frame = 0; frame < outFrames; ++frame) {
    // Where this frame falls in the file: frame * fileRate / rate, as a whole frame and a
    // remainder out of rate.
    const uint64_t place = frame * format.rate;
    // From 24000 to 48000, frame 3 gives 72000 / 48000: file frame 1 and remainder 24000, halfway
    // to frame 2. Working from the frame number each time keeps rounding errors from adding up.
    const size_t at = static_cast<size_t>(place / rate);
    const int64_t remainder = static_cast<int64_t>(place % rate);
    // Past the last frame there is nothing to blend towards, so it is held.
    const size_t next = std::min(at + 1, frames - 1);
    for (size_t channel = 0; channel < channels; ++channel) {
      const int64_t low = fileSample(data, format.bits, at * channels + channel);
      const int64_t high = fileSample(data, format.bits, next * channels + channel);
      // The result lies between low and high, so it fits in 16 bits.
      sound.samples[static_cast<size_t>(frame) * channels + channel] =
          static_cast<int16_t>(low + (high - low) * remainder / int64_t{rate});
    }
  }
}

WavError decodeInto(const uint8_t* bytes, size_t size, uint32_t rate, Sound& sound) {
  if (rate < WAV_MIN_RATE || rate > WAV_MAX_RATE) return WavError::badRate;
  if (size < 4 || !isTag(bytes, "RIFF")) return WavError::notRiff;
  if (size < 12) return WavError::truncated;
  const uint32_t riffSize = read32(bytes + 4);
  // The RIFF size counts from byte 8 and includes the WAVE tag, hence at least 4. Bytes beyond the
  // size it states are ignored.
  if (riffSize < 4 || riffSize > size - 8) return WavError::truncated;
  if (!isTag(bytes + 8, "WAVE")) return WavError::notWave;

  const size_t end = size_t{8} + riffSize;
  Format format;
  bool haveFormat = false;
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  for (size_t at = 12; at < end;) {
    if (end - at < 8) return WavError::truncated;
    const uint32_t chunkSize = read32(bytes + at + 4);
    const size_t body = at + 8;
    // Compared with what is left instead of adding to body, so a huge chunk size cannot overflow
    // the sum.
    if (chunkSize > end - body) return WavError::truncated;
    if (isTag(bytes + at, "fmt ")) {
      if (haveFormat) return WavError::badFormat;
      if (const WavError error = readFormat(bytes + body, chunkSize, format);
          error != WavError::none) {
        return error;
      }
      haveFormat = true;
    } else if (isTag(bytes + at, "data")) {
      if (data != nullptr) return WavError::noData;
      // Only the place is noted, so the data chunk may come before the format chunk.
      data = bytes + body;
      dataSize = chunkSize;
    }
    // A chunk of 5 bytes takes up 6. If the last chunk is odd and its padding byte is absent, this
    // lands one past end, and the loop still stops.
    at = body + chunkSize + (chunkSize & 1);  // chunks start on even offsets
  }
  if (!haveFormat) return WavError::noFormat;
  if (data == nullptr) return WavError::noData;
  // An incomplete last frame is dropped: 10 bytes at 4 a frame make 2 frames.
  const size_t frames = dataSize / format.blockAlign;
  if (frames == 0) return WavError::noData;

  // Rounded down, but never to nothing: a single frame taken to a lower rate would otherwise give
  // 0.
  const uint64_t outFrames =
      format.rate == rate ? frames : std::max<uint64_t>(1, uint64_t{frames} * rate / format.rate);
  // Tested before convert, so an overlong file costs no memory for its samples.
  if (outFrames > uint64_t{WAV_MAX_SECONDS} * rate) return WavError::tooLong;
  convert(data, frames, format, rate, outFrames, sound);
  return WavError::none;
}

// Writes the low byte first and moves the pointer on: 0x1234 in two bytes is 34 12.
void put(uint8_t*& at, uint32_t value, int size) {
  for (int k = 0; k < size; ++k) *at++ = static_cast<uint8_t>(value >> (8 * k));
}

void putTag(uint8_t*& at, const char* tag) {
  std::memcpy(at, tag, 4);
  at += 4;
}

}  // namespace

DecodedWav decodeWav(const uint8_t* bytes, size_t size, uint32_t rate) {
  DecodedWav decoded;
  decoded.error = decodeInto(bytes, size, rate, decoded.sound);
  // A refused file comes back as an empty sound, so its frames() is 0.
  if (decoded.error != WavError::none) decoded.sound = Sound{};
  return decoded;
}

std::optional<std::array<uint8_t, WAV_HEADER_BYTES>> wavHeader(uint64_t frames, int channels,
                                                               uint32_t rate) {
  if ((channels != 1 && channels != 2) || rate == 0) return std::nullopt;
  const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
  const uint64_t dataBytes = frames * blockAlign;
  // The frames test comes first: below it dataBytes cannot have wrapped in 64 bits. The other two
  // keep the RIFF size and the bytes per second within their 32-bit fields.
  if (frames > UINT32_MAX || dataBytes > UINT32_MAX - (WAV_HEADER_BYTES - 8) ||
      uint64_t{rate} * blockAlign > UINT32_MAX) {
    return std::nullopt;
  }
  std::array<uint8_t, WAV_HEADER_BYTES> header{};
  uint8_t* at = header.data();
  putTag(at, "RIFF");
  // Leaves out the first 8 bytes, the RIFF tag and this size itself. Samples of two bytes make the
  // data length even, so no padding is needed.
  put(at, static_cast<uint32_t>(dataBytes + WAV_HEADER_BYTES - 8), 4);
  putTag(at, "WAVE");
  putTag(at, "fmt ");
  put(at, 16, 4);
  put(at, FORMAT_PCM, 2);
  put(at, static_cast<uint32_t>(channels), 2);
  put(at, rate, 4);
  put(at, rate * blockAlign, 4);  // bytes per second
  put(at, blockAlign, 2);
  put(at, 16, 2);  // bits per sample
  putTag(at, "data");
  put(at, static_cast<uint32_t>(dataBytes), 4);
  return header;
}

// Here count is in samples, not frames. Adding to what is there lets a caller build the data in
// several pieces.
void appendWavSamples(std::vector<uint8_t>& bytes, const int16_t* samples, size_t count) {
  bytes.reserve(bytes.size() + 2 * count);
  for (size_t k = 0; k < count; ++k) {
    // Unsigned, so the shift works on the plain bits: -2 is stored as FE FF.
    const uint16_t value = static_cast<uint16_t>(samples[k]);
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
  }
}

std::vector<uint8_t> encodeWav(const int16_t* samples, size_t frames, int channels, uint32_t rate) {
  const std::optional<std::array<uint8_t, WAV_HEADER_BYTES>> header =
      wavHeader(frames, channels, rate);
  // Whatever wavHeader refuses gives an empty vector, and the samples are not read.
  if (!header) return {};
  std::vector<uint8_t> bytes(header->begin(), header->end());
  appendWavSamples(bytes, samples, frames * static_cast<size_t>(channels));
  return bytes;
}

}  // namespace platform::audio
