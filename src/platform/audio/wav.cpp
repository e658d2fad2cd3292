#include "platform/audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

namespace {

uint32_t read16(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8;
}
uint32_t read32(const uint8_t* at) {
  return read16(at) | read16(at + 2) << 16;
}
int32_t readSigned16(const uint8_t* at) {
  return static_cast<int16_t>(read16(at));
}

// Needs four readable bytes at the pointer; callers check the size first.
bool isTag(const uint8_t* at, const char* tag) {
  return std::memcmp(at, tag, 4) == 0;
}

constexpr uint32_t TAG_PCM = 1;
constexpr uint32_t TAG_MS_ADPCM = 2;
constexpr uint32_t TAG_FLOAT = 3;
constexpr uint32_t TAG_A_LAW = 6;
constexpr uint32_t TAG_MU_LAW = 7;
constexpr uint32_t TAG_IMA_ADPCM = 0x11;
constexpr uint32_t TAG_EXTENSIBLE = 0xFFFE;

// The tail of the extensible format's sub-format GUID that every KSDATAFORMAT_SUBTYPE_* shares;
// its first two bytes are the plain format tag.
constexpr uint8_t SUBTYPE_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

enum class Coding { pcm, floating, aLaw, muLaw, msAdpcm, imaAdpcm };

// A block of ADPCM starts with a header for each channel: Microsoft's of 7 bytes (the predictor,
// the step and the two samples it starts from), IMA's of 4 (the first sample and the step index).
constexpr uint32_t MS_HEADER_BYTES = 7;
constexpr uint32_t IMA_HEADER_BYTES = 4;
constexpr size_t MS_MAX_COEFFICIENTS = 256;  // a block names its pair by one byte
constexpr size_t MS_STANDARD_COEFFICIENTS = 7;

struct Format {
  Coding coding = Coding::pcm;
  uint32_t channels = 0;
  uint32_t bits = 0;
  uint32_t rate = 0;
  uint32_t blockAlign = 0;
  uint32_t framesPerBlock = 1;        // ADPCM's samples per block; 1 for the plain codings
  std::vector<int32_t> coefficients;  // Microsoft ADPCM's predictor pairs
};

bool isAdpcm(const Format& format) {
  return format.coding == Coding::msAdpcm || format.coding == Coding::imaAdpcm;
}

// The frames a whole block of ADPCM can hold: two from Microsoft's header and one from IMA's, and
// one a nibble for each channel after them.
uint32_t blockFrames(const Format& format, uint32_t bytes) {
  const uint32_t header =
      (format.coding == Coding::msAdpcm ? MS_HEADER_BYTES : IMA_HEADER_BYTES) * format.channels;
  if (bytes < header) return 0;
  const uint32_t fromHeader = format.coding == Coding::msAdpcm ? 2 : 1;
  uint32_t nibbleFrames = (bytes - header) * 2 / format.channels;
  // IMA's channels take turns every four bytes: only whole turns of all of them count.
  if (format.coding == Coding::imaAdpcm && format.channels > 1) {
    nibbleFrames = (bytes - header) / (4 * format.channels) * 8;
  }
  return std::min(format.framesPerBlock, fromHeader + nibbleFrames);
}

WavError readAdpcmFields(const uint8_t* body, uint32_t size, Format& format) {
  const uint32_t extra = size >= 18 ? read16(body + 16) : 0;
  if (extra > size - std::min<uint32_t>(size, 18)) return WavError::badFormat;
  if (format.bits != 4) return WavError::badBits;
  const uint32_t channels = format.channels;
  if (format.coding == Coding::msAdpcm) {
    if (format.blockAlign < MS_HEADER_BYTES * channels) return WavError::badBlockAlign;
    if (extra < 4) return WavError::badFormat;
    format.framesPerBlock = read16(body + 18);
    const size_t count = std::min<size_t>(read16(body + 20), MS_MAX_COEFFICIENTS);
    if (count < MS_STANDARD_COEFFICIENTS || extra < 4 + 4 * count) return WavError::badFormat;
    for (size_t k = 0; k < 2 * count; ++k) {
      format.coefficients.push_back(readSigned16(body + 22 + 2 * k));
    }
  } else {
    if (format.blockAlign < IMA_HEADER_BYTES * channels ||
        (channels > 1 && (format.blockAlign - IMA_HEADER_BYTES * channels) % (4 * channels) != 0)) {
      return WavError::badBlockAlign;
    }
    format.framesPerBlock = extra >= 2 ? read16(body + 18) : UINT32_MAX;
  }
  // The samples per block the header names, at most what a block holds: 0 names none, and a
  // missing count (IMA's may be left out) is what a block holds.
  const uint32_t holds = blockFrames(
      Format{format.coding, channels, format.bits, 0, 0, UINT32_MAX, {}}, format.blockAlign);
  format.framesPerBlock = std::min(format.framesPerBlock, holds);
  return format.framesPerBlock == 0 ? WavError::badFormat : WavError::none;
}

WavError readFormat(const uint8_t* body, uint32_t size, Format& format) {
  if (size < 16) return WavError::badFormat;
  uint32_t tag = read16(body);
  format.channels = read16(body + 2);
  format.rate = read32(body + 4);
  format.blockAlign = read16(body + 12);
  format.bits = read16(body + 14);
  if (tag == TAG_EXTENSIBLE) {
    // cbSize, valid bits, channel mask, then the sub-format GUID.
    if (size < 40 || read16(body + 16) < 22) return WavError::badFormat;
    if (std::memcmp(body + 26, SUBTYPE_TAIL, 14) != 0) return WavError::badCoding;
    tag = read16(body + 24);
    // The valid bits sit at the top of each sample: reading all of them loses nothing.
    if (read16(body + 18) > format.bits) return WavError::badBits;
    if (tag == TAG_MS_ADPCM || tag == TAG_IMA_ADPCM) return WavError::badCoding;
  }
  switch (tag) {
    case TAG_PCM:
      format.coding = Coding::pcm;
      break;
    case TAG_FLOAT:
      format.coding = Coding::floating;
      break;
    case TAG_A_LAW:
      format.coding = Coding::aLaw;
      break;
    case TAG_MU_LAW:
      format.coding = Coding::muLaw;
      break;
    case TAG_MS_ADPCM:
      format.coding = Coding::msAdpcm;
      break;
    case TAG_IMA_ADPCM:
      format.coding = Coding::imaAdpcm;
      break;
    default:
      return WavError::badCoding;
  }
  if (format.channels < 1 || format.channels > WAV_MAX_CHANNELS) return WavError::badChannels;
  if (format.rate < WAV_MIN_RATE || format.rate > WAV_MAX_RATE) return WavError::badRate;
  if (isAdpcm(format)) return readAdpcmFields(body, size, format);
  const uint32_t bits = format.bits;
  const bool bitsFit = format.coding == Coding::pcm
                           ? bits == 8 || bits == 16 || bits == 24 || bits == 32
                       : format.coding == Coding::floating ? bits == 32 || bits == 64
                                                           : bits == 8;
  if (!bitsFit) return WavError::badBits;
  if (format.blockAlign != format.channels * bits / 8) return WavError::badBlockAlign;
  return WavError::none;
}

// --- The codings, each sample to 16 bits

int32_t pcmSample(const uint8_t* at, uint32_t bits) {
  switch (bits) {
    case 8:
      return (int32_t{at[0]} - 128) * 256;
    case 16:
      return readSigned16(at);
    case 24:
      return readSigned16(at + 1);
    default:
      return readSigned16(at + 2);
  }
}

int32_t floatSample(const uint8_t* at, uint32_t bits) {
  double value = 0;
  if (bits == 32) {
    const uint32_t raw = read32(at);
    float single = 0;
    std::memcpy(&single, &raw, sizeof single);
    value = single;
  } else {
    const uint64_t raw = read32(at) | uint64_t{read32(at + 4)} << 32;
    std::memcpy(&value, &raw, sizeof value);
  }
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::lrint(std::clamp(value, -1.0, 1.0) * 32767.0));
}

// G.711's expansions, 13 and 14 bits to 16.
int32_t aLawSample(uint8_t coded) {
  coded ^= 0x55;
  const int32_t segment = (coded >> 4) & 7;
  int32_t value = (coded & 0x0F) << 4;
  value = segment == 0 ? value + 8 : (value + 0x108) << (segment - 1);
  return coded & 0x80 ? value : -value;
}

int32_t muLawSample(uint8_t coded) {
  coded = static_cast<uint8_t>(~coded);
  const int32_t value = ((((coded & 0x0F) << 3) + 0x84) << ((coded >> 4) & 7)) - 0x84;
  return coded & 0x80 ? -value : value;
}

int16_t clamped16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// The plain codings: every sample on its own.
void decodePlain(const uint8_t* data, size_t frames, const Format& format, int16_t* out) {
  const size_t count = frames * format.channels;
  const size_t width = format.bits / 8;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* at = data + k * width;
    switch (format.coding) {
      case Coding::pcm:
        out[k] = static_cast<int16_t>(pcmSample(at, format.bits));
        break;
      case Coding::floating:
        out[k] = static_cast<int16_t>(floatSample(at, format.bits));
        break;
      case Coding::aLaw:
        out[k] = static_cast<int16_t>(aLawSample(*at));
        break;
      default:
        out[k] = static_cast<int16_t>(muLawSample(*at));
        break;
    }
  }
}

// Microsoft ADPCM: each nibble corrects a prediction from the last two samples, by a step that
// grows and shrinks with the nibbles. The high nibble of a byte comes first, the channels taking
// turns nibble by nibble. False when a block names a predictor the file does not have.
bool decodeMsBlock(const uint8_t* block, size_t frames, const Format& format, int16_t* out) {
  static constexpr int32_t ADAPTATION[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                             768, 614, 512, 409, 307, 230, 230, 230};
  struct Channel {
    int32_t first, second;  // the predictor's coefficients, Q8
    int32_t step;
    int32_t last, before;
  };
  const size_t channels = format.channels;
  Channel state[WAV_MAX_CHANNELS];
  for (size_t c = 0; c < channels; ++c) {
    const size_t predictor = block[c];
    if (2 * predictor >= format.coefficients.size()) return false;
    state[c].first = format.coefficients[2 * predictor];
    state[c].second = format.coefficients[2 * predictor + 1];
    state[c].step = static_cast<int32_t>(read16(block + channels + 2 * c));
    state[c].last = readSigned16(block + 3 * channels + 2 * c);
    state[c].before = readSigned16(block + 5 * channels + 2 * c);
    out[c] = static_cast<int16_t>(state[c].before);
    if (frames > 1) out[channels + c] = static_cast<int16_t>(state[c].last);
  }
  const uint8_t* nibbles = block + MS_HEADER_BYTES * channels;
  for (size_t k = 0; k + 2 * channels < frames * channels; ++k) {
    Channel& channel = state[k % channels];
    const int32_t nibble = k % 2 == 0 ? nibbles[k / 2] >> 4 : nibbles[k / 2] & 0x0F;
    // A file's coefficients may be any 16 bits: the prediction is summed in 64.
    const int64_t predicted =
        (int64_t{channel.last} * channel.first + int64_t{channel.before} * channel.second) / 256;
    const int32_t sample = static_cast<int32_t>(std::clamp<int64_t>(
        predicted + channel.step * (nibble >= 8 ? nibble - 16 : nibble), INT16_MIN, INT16_MAX));
    channel.step = std::clamp<int32_t>(ADAPTATION[nibble] * channel.step / 256, 16, 65535);
    channel.before = channel.last;
    channel.last = sample;
    out[2 * channels + k] = static_cast<int16_t>(sample);
  }
  return true;
}

// IMA ADPCM: each nibble steps the sample by a step from a table, which the nibble moves along.
// The low nibble of a byte comes first; the channels take turns every four bytes. False when a
// block's step index is off the table.
bool decodeImaBlock(const uint8_t* block, size_t frames, const Format& format, int16_t* out) {
  const size_t channels = format.channels;
  const uint8_t* nibbles = block + IMA_HEADER_BYTES * channels;
  for (size_t c = 0; c < channels; ++c) {
    int32_t sample = readSigned16(block + 4 * c);
    int32_t index = block[4 * c + 2];
    if (index > 88) return false;
    out[c] = static_cast<int16_t>(sample);
    for (size_t k = 0; k + 1 < frames; ++k) {
      const uint8_t byte = nibbles[(k / 8 * channels + c) * 4 + k % 8 / 2];
      const int32_t nibble = k % 2 == 0 ? byte & 0x0F : byte >> 4;
      const int32_t step = IMA_STEPS[index];
      int32_t change = step >> 3;
      if (nibble & 4) change += step;
      if (nibble & 2) change += step >> 1;
      if (nibble & 1) change += step >> 2;
      sample = clamped16(nibble & 8 ? sample - change : sample + change);
      index = std::clamp(index + IMA_INDEX_MOVES[nibble & 7], 0, 88);
      out[(k + 1) * channels + c] = static_cast<int16_t>(sample);
    }
  }
  return true;
}

// Block by block; a last block begun gives the whole frames it holds.
bool decodeAdpcm(const uint8_t* data, size_t size, const Format& format, int16_t* out) {
  for (size_t at = 0; at < size; at += format.blockAlign) {
    const uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(format.blockAlign, size - at));
    const size_t frames = blockFrames(format, bytes);
    if (frames == 0) break;
    const bool decoded = format.coding == Coding::msAdpcm
                             ? decodeMsBlock(data + at, frames, format, out)
                             : decodeImaBlock(data + at, frames, format, out);
    if (!decoded) return false;
    out += frames * format.channels;
  }
  return true;
}

uint64_t framesIn(size_t dataSize, const Format& format) {
  if (!isAdpcm(format)) return dataSize / format.blockAlign;
  const uint32_t last = static_cast<uint32_t>(dataSize % format.blockAlign);
  return uint64_t{dataSize / format.blockAlign} * format.framesPerBlock + blockFrames(format, last);
}

// More than two channels to stereo, each by its place in the usual WAVE order: L left, R right,
// C both at -3 dB, x (low frequency) neither. Each side is divided by its weights' sum, so the
// mix cannot clip.
std::vector<int16_t> mixedDown(const std::vector<int16_t>& samples, size_t channels) {
  static constexpr const char* LAYOUTS[WAV_MAX_CHANNELS + 1] = {
      "", "", "", "LRC", "LRLR", "LRCLR", "LRCxLR", "LRCxCLR", "LRCxLRLR"};
  constexpr int64_t FULL = 32768;
  constexpr int64_t HALF_POWER = 23170;  // sqrt(1/2), Q15
  int64_t left[WAV_MAX_CHANNELS] = {};
  int64_t right[WAV_MAX_CHANNELS] = {};
  int64_t total = 0;
  for (size_t c = 0; c < channels; ++c) {
    const char place = LAYOUTS[channels][c];
    left[c] = place == 'L' ? FULL : place == 'C' ? HALF_POWER : 0;
    right[c] = place == 'R' ? FULL : place == 'C' ? HALF_POWER : 0;
    total += left[c];
  }
  const size_t frames = samples.size() / channels;
  std::vector<int16_t> stereo(2 * frames);
  for (size_t frame = 0; frame < frames; ++frame) {
    int64_t l = 0;
    int64_t r = 0;
    for (size_t c = 0; c < channels; ++c) {
      l += left[c] * samples[frame * channels + c];
      r += right[c] * samples[frame * channels + c];
    }
    stereo[2 * frame] = static_cast<int16_t>(l / total);
    stereo[2 * frame + 1] = static_cast<int16_t>(r / total);
  }
  return stereo;
}

// From the file's rate to `rate`: each frame of the result at frame * fileRate / rate of the
// file's, between the two frames around it.
void resample(const std::vector<int16_t>& samples, size_t channels, uint32_t fileRate,
              uint32_t rate, uint64_t outFrames, Sound& sound) {
  const size_t frames = samples.size() / channels;
  sound.channels = static_cast<int>(channels);
  if (fileRate == rate) {
    sound.samples = samples;
    return;
  }
  sound.samples.resize(static_cast<size_t>(outFrames) * channels);
  for (uint64_t frame = 0; frame < outFrames; ++frame) {
    const uint64_t place = frame * fileRate;
    const size_t at = static_cast<size_t>(place / rate);
    const int64_t remainder = static_cast<int64_t>(place % rate);
    const size_t next = std::min(at + 1, frames - 1);
    for (size_t channel = 0; channel < channels; ++channel) {
      const int64_t low = samples[at * channels + channel];
      const int64_t high = samples[next * channels + channel];
      sound.samples[static_cast<size_t>(frame) * channels + channel] =
          static_cast<int16_t>(low + (high - low) * remainder / int64_t{rate});
    }
  }
}

struct Chunks {
  Format format;
  bool haveFormat = false;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
};

// The chunks of the RIFF body. A size that reaches past the bytes is cut to them, and that chunk
// is the last one; what follows the last whole chunk header is left alone.
WavError readChunks(const uint8_t* bytes, size_t size, Chunks& chunks) {
  if (size < 4 || !isTag(bytes, "RIFF")) return WavError::notRiff;
  if (size < 12) return WavError::truncated;
  const uint32_t riffSize = read32(bytes + 4);
  if (riffSize < 4) return WavError::truncated;
  if (!isTag(bytes + 8, "WAVE")) return WavError::notWave;
  const size_t end = std::min<uint64_t>(size, uint64_t{riffSize} + 8);
  for (size_t at = 12; end - at >= 8;) {
    const uint32_t claimed = read32(bytes + at + 4);
    const size_t body = at + 8;
    const size_t length = std::min<size_t>(claimed, end - body);
    if (isTag(bytes + at, "fmt ")) {
      if (chunks.haveFormat) return WavError::badFormat;
      if (const WavError error =
              readFormat(bytes + body, static_cast<uint32_t>(length), chunks.format);
          error != WavError::none) {
        return error;
      }
      chunks.haveFormat = true;
    } else if (isTag(bytes + at, "data")) {
      if (chunks.data != nullptr) return WavError::noData;
      chunks.data = bytes + body;
      chunks.dataSize = length;
    }
    if (length < claimed) break;
    const uint64_t next = uint64_t{body} + claimed + (claimed & 1);  // chunks start on even offsets
    if (next > end) break;
    at = static_cast<size_t>(next);
  }
  if (!chunks.haveFormat) return WavError::noFormat;
  if (chunks.data == nullptr) return WavError::noData;
  return WavError::none;
}

WavError decodeInto(const uint8_t* bytes, size_t size, uint32_t rate, uint32_t maxSeconds,
                    Sound& sound) {
  if (rate < WAV_MIN_RATE || rate > WAV_MAX_RATE) return WavError::badRate;
  Chunks chunks;
  if (const WavError error = readChunks(bytes, size, chunks); error != WavError::none) {
    return error;
  }
  const Format& format = chunks.format;
  const uint64_t frames = framesIn(chunks.dataSize, format);
  if (frames == 0) return WavError::noData;
  const uint64_t outFrames =
      format.rate == rate ? frames : std::max<uint64_t>(1, frames * rate / format.rate);
  if (outFrames > uint64_t{maxSeconds} * rate) return WavError::tooLong;

  std::vector<int16_t> samples(static_cast<size_t>(frames) * format.channels);
  if (!isAdpcm(format)) {
    decodePlain(chunks.data, static_cast<size_t>(frames), format, samples.data());
  } else if (!decodeAdpcm(chunks.data, chunks.dataSize, format, samples.data())) {
    return WavError::badFormat;
  }
  size_t channels = format.channels;
  if (channels > 2) {
    samples = mixedDown(samples, channels);
    channels = 2;
  }
  resample(samples, channels, format.rate, rate, outFrames, sound);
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

DecodedWav decodeWav(const uint8_t* bytes, size_t size, uint32_t rate, uint32_t maxSeconds) {
  DecodedWav decoded;
  decoded.error = decodeInto(bytes, size, rate, maxSeconds, decoded.sound);
  if (decoded.error != WavError::none) decoded.sound = Sound{};
  return decoded;
}

std::optional<std::array<uint8_t, WAV_HEADER_BYTES>> wavHeader(uint64_t frames, int channels,
                                                               uint32_t rate) {
  if ((channels != 1 && channels != 2) || rate == 0) return std::nullopt;
  const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
  const uint64_t dataBytes = frames * blockAlign;
  if (frames > UINT32_MAX || dataBytes > UINT32_MAX - (WAV_HEADER_BYTES - 8) ||
      uint64_t{rate} * blockAlign > UINT32_MAX) {
    return std::nullopt;
  }
  std::array<uint8_t, WAV_HEADER_BYTES> header{};
  uint8_t* at = header.data();
  putTag(at, "RIFF");
  put(at, static_cast<uint32_t>(dataBytes + WAV_HEADER_BYTES - 8), 4);
  putTag(at, "WAVE");
  putTag(at, "fmt ");
  put(at, 16, 4);
  put(at, TAG_PCM, 2);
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
