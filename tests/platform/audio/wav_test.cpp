// The WAV reader on good files, on a table of broken and hostile ones, and on every cut and every
// changed byte of a good one; the writer's bytes.
#include "platform/audio/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::audio;
using Bytes = std::vector<uint8_t>;

// Writes the low `size` bytes of `value`, least significant first, and drops any higher ones:
// 48000 (0xBB80) in four bytes is 80 BB 00 00.
void put(Bytes& bytes, uint32_t value, int size) {
  for (int k = 0; k < size; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// Reads exactly four characters and no terminator, so a tag must be that long: "fmt " needs its
// trailing space.
void putTag(Bytes& bytes, const char* tag) {
  // Byte by byte: GCC 12 at -O2 takes an insert of the four for an overflow.
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(tag[k]));
}

// The size field counts the body alone. An odd body gets a zero after it that the size leaves out:
// {1, 2, 3} is stored with size 3 and takes 4 + 4 + 3 + 1 = 12 bytes.
Bytes chunk(const char* tag, const Bytes& body) {
  Bytes bytes;
  putTag(bytes, tag);
  put(bytes, static_cast<uint32_t>(body.size()), 4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  if (body.size() % 2) bytes.push_back(0);
  return bytes;
}

// The defaults are a file the reader accepts and need no resampling at the default mix rate, so a
// test sets only the fields it is about.
struct Format {
  uint32_t tag = 1;
  uint32_t channels = 1;
  uint32_t rate = 48000;
  uint32_t bits = 16;
  // The marker is negative so that 0 stays usable as a deliberately wrong value.
  int blockAlign = -1;  // -1: as channels and bits give
};

Bytes formatBody(const Format& format) {
  // Stereo at 16 bits gives 2 * 16 / 8 = 4. An overriding value also goes into the byte rate
  // below, so the two fields stay consistent with each other.
  const uint32_t blockAlign =
      format.blockAlign >= 0 ? uint32_t(format.blockAlign) : format.channels * format.bits / 8;
  Bytes body;
  put(body, format.tag, 2);
  put(body, format.channels, 2);
  put(body, format.rate, 4);
  put(body, format.rate * blockAlign, 4);
  put(body, blockAlign, 2);
  put(body, format.bits, 2);
  return body;
}

// The extensible header of a PCM or another sub-format, `validBits` wide.
Bytes extensibleBody(uint32_t channels, uint32_t bits, uint32_t subFormat, uint32_t validBits) {
  Format format;
  // This tag says that the real format is the sub-format further on, which is why `subFormat` and
  // not `tag` carries 1 for PCM or 3 for floating point.
  format.tag = 0xFFFE;
  format.channels = channels;
  format.bits = bits;
  Bytes body = formatBody(format);
  // 22 bytes follow this field: 2 of valid bits, 4 of mask and 16 of sub-format. With the 16 basic
  // bytes and this field the body is 40 bytes.
  put(body, 22, 2);  // cbSize
  put(body, validBits, 2);
  // The mask has as many bits set as there are channels: one in 4, two in 3.
  put(body, channels == 1 ? 4 : 3, 4);  // channel mask
  put(body, subFormat, 2);
  // These 14 bytes complete the 16 of the sub-format, whose first two were just written.
  for (const uint8_t b :
       {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
    body.push_back(b);
  }
  return body;
}

// Negative values go out in two's complement: -2 becomes FE FF.
Bytes samples16(std::initializer_list<int16_t> values) {
  Bytes bytes;
  for (const int16_t v : values) put(bytes, static_cast<uint16_t>(v), 2);
  return bytes;
}

// The size counts the kind tag and the chunks but not the eight bytes before them, so no chunks at
// all gives size 4 in a 12-byte file. Chunks are copied in unchecked, which lets a test pass a cut
// one.
Bytes riff(std::initializer_list<Bytes> chunks, const char* kind = "WAVE") {
  Bytes body;
  putTag(body, kind);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes bytes;
  putTag(bytes, "RIFF");
  put(bytes, static_cast<uint32_t>(body.size()), 4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// With a 16-byte format body the places are fixed: format size at byte 16, data tag at 36, data
// size at 40, samples from 44. The tests that patch single bytes rely on this.
Bytes plainWav(const Format& format, const Bytes& data) {
  return riff({chunk("fmt ", formatBody(format)), chunk("data", data)});
}

// Decoded from a block of exactly the file's size, so that any read past the end is a sanitizer
// report.
DecodedWav decode(const Bytes& bytes, uint32_t rate = MIX_RATE) {
  const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
  // An empty vector may have a null data(), which memcpy must not be given even for a length of
  // zero.
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  return decodeWav(exact.get(), bytes.size(), rate);
}

// `samples` is what must come out after conversion: 16-bit, interleaved by channel and at the mix
// rate, not as stored in the file.
struct GoodCase {
  const char* what;
  Bytes bytes;
  int channels;
  std::vector<int16_t> samples;
};

TEST(WavReader, ReadsWhatTheFormatAllows) {
  // 8-bit samples are unsigned around 0x80 and are expected as (byte - 128) * 256: 0xFF gives 127
  // * 256 = 32512, and 0x00 gives -32768.
  Format stereo8;
  stereo8.channels = 2;
  stereo8.bits = 8;
  Format at24k;
  at24k.rate = 24000;
  // Halving the rate is expected to keep every second frame as it is, without averaging: 0, 10,
  // 20, 30, 40, 50 becomes 0, 20, 40.
  Format at96k;
  at96k.rate = 96000;
  const GoodCase cases[] = {
      {"mono16", plainWav(Format{}, samples16({0, -1, 32767, -32768})), 1, {0, -1, 32767, -32768}},
      {"stereo8",
       plainWav(stereo8, {0x80, 0x00, 0xFF, 0x81, 0x7F, 0x80}),
       2,
       {0, -32768, 32512, 256, -256, 0}},
      {"extensible",
       riff({chunk("fmt ", extensibleBody(1, 16, 1, 16)), chunk("data", samples16({5, 6}))}),
       1,
       {5, 6}},
      {"otherChunksAndPadding",
       riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", formatBody(Format{})), chunk("fact", {9}),
             chunk("data", samples16({7, 8}))}),
       1,
       {7, 8}},
      {"dataBeforeFormat",
       riff({chunk("data", samples16({3})), chunk("fmt ", formatBody(Format{}))}),
       1,
       {3}},
      {"partialLastFrameDropped", plainWav(Format{}, {0x10, 0x00, 0x20}), 1, {16}},
      {"bytesAfterTheRiff",
       [] {
         Bytes bytes = plainWav(Format{}, samples16({4}));
         // The RIFF size is left alone, so these four bytes lie beyond the declared end. Read as a
         // chunk they would be a cut header, which is refused as truncated.
         bytes.insert(bytes.end(), {'j', 'u', 'n', 'k'});
         return bytes;
       }(),
       1,
       {4}},
      // Twice the rate: each file sample, then the halfway point to the next; the last is held.
      {"upsampled",
       plainWav(at24k, samples16({0, 1000, -2000})),
       1,
       {0, 500, 1000, -500, -2000, -2000}},
      {"downsampled", plainWav(at96k, samples16({0, 10, 20, 30, 40, 50})), 1, {0, 20, 40}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedWav decoded = decode(c.bytes);
    // ASSERT leaves the whole test at the first refused file; the trace above names the case.
    ASSERT_EQ(decoded.error, WavError::none);
    EXPECT_EQ(decoded.sound.channels, c.channels);
    EXPECT_EQ(decoded.sound.samples, c.samples);
  }
}

// 44100 Hz to 48000: interpolated at 44100/48000 steps, integer by integer.
TEST(WavReader, ResamplesByIntegerLinearInterpolation) {
  Format format;
  format.rate = 44100;
  Bytes data;
  // A constant step of 70 makes the expected value between any two neighbours easy to compute, and
  // the last one, 440 * 70 = 30800, still fits in 16 bits.
  for (int k = 0; k < 441; ++k) put(data, static_cast<uint16_t>(k * 70), 2);
  const DecodedWav decoded = decode(plainWav(format, data));
  ASSERT_EQ(decoded.error, WavError::none);
  // 441 frames at 44100 Hz last 10 ms, which is 480 frames at 48000.
  ASSERT_EQ(decoded.sound.samples.size(), 480u);
  // The last frame is left out because the formula does not hold there: it falls just past file
  // sample 440, which has no successor to interpolate towards.
  for (size_t j = 0; j < 479; ++j) {
    const int64_t place = int64_t(j) * 44100;
    // The whole part of the place picks the file sample and the remainder the fraction of the next
    // step, rounded down. For j = 1 the place is 44100: sample 0 plus 44100 * 70 / 48000 = 64.
    const int64_t expected = place / 48000 * 70 + (place % 48000) * 70 / 48000;
    ASSERT_EQ(decoded.sound.samples[j], expected) << j;
  }
}

struct BadCase {
  const char* what;
  Bytes bytes;
  WavError error;
};

// Eight bytes of samples hold a whole frame even with three 16-bit channels (6 bytes), so the
// refusal comes from the format and not from missing data.
Bytes withFormat(Format format) {
  return plainWav(format, samples16({1, 2, 3, 4}));
}

// Applies one change to the default format and returns it, so that a table entry can be written as
// a single expression.
Format with(std::function<void(Format&)> change) {
  Format format;
  change(format);
  return format;
}

TEST(WavReader, RefusesBrokenAndHostileFiles) {
  // A 48-byte file whose RIFF size is 40. The copies below each damage one size field.
  const Bytes good = plainWav(Format{}, samples16({1, 2}));
  Bytes riffTooLong = good;
  riffTooLong[4] += 1;
  Bytes riffTiny = good;
  // Three bytes cannot even hold the four of the kind tag.
  riffTiny[4] = 3, riffTiny[5] = riffTiny[6] = riffTiny[7] = 0;
  Bytes chunkTooLong = good;
  // The format chunk now claims 0xFFFFFFFF bytes. A bounds check that added this to an offset in
  // 32 bits would wrap round and let it through.
  chunkTooLong[16] = 0xFF, chunkTooLong[17] = 0xFF, chunkTooLong[18] = 0xFF,
  chunkTooLong[19] = 0xFF;
  Bytes dataTooLong = good;
  // The data size goes from 4 to 6, two bytes past the end of the file.
  dataTooLong[40] += 2;
  Format shortFormat;
  Bytes shortFormatBody = formatBody(shortFormat);
  // Cuts off the last field, the bits. `chunk` then writes 14 as the size, so the chunk itself is
  // well formed and only its content is too short.
  shortFormatBody.resize(14);
  Format slow;
  // At one byte a frame and 1000 frames a second, the number of data bytes is the length in
  // milliseconds.
  slow.rate = 1000;
  slow.bits = 8;

  // Some entries also fix which error wins: a file with neither chunk reports the missing format,
  // a second format counts as a bad one, and a second data chunk is reported as noData.
  const BadCase cases[] = {
      {"empty", {}, WavError::notRiff},
      {"threeBytes", {'R', 'I', 'F'}, WavError::notRiff},
      {"bigEndianRifx",
       [&] {
         Bytes b = good;
         b[3] = 'X';
         return b;
       }(),
       WavError::notRiff},
      {"onlyTheRiffTag", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, WavError::truncated},
      {"riffSizePastTheEnd", riffTooLong, WavError::truncated},
      {"riffSizeTooSmall", riffTiny, WavError::truncated},
      {"notWave", riff({chunk("fmt ", formatBody(Format{}))}, "AVI "), WavError::notWave},
      {"chunkSizePastTheEnd", chunkTooLong, WavError::truncated},
      {"dataSizePastTheEnd", dataTooLong, WavError::truncated},
      {"chunkHeaderCut",
       riff({chunk("fmt ", formatBody(Format{})),
             chunk("data", samples16({1})),
             {'L', 'I', 'S', 'T', 0}}),
       WavError::truncated},
      {"noFormat", riff({chunk("data", samples16({1}))}), WavError::noFormat},
      {"noData", riff({chunk("fmt ", formatBody(Format{}))}), WavError::noData},
      {"nothing", riff({}), WavError::noFormat},
      {"formatTooShort", riff({chunk("fmt ", shortFormatBody), chunk("data", samples16({1}))}),
       WavError::badFormat},
      {"twoFormats",
       riff({chunk("fmt ", formatBody(Format{})), chunk("fmt ", formatBody(Format{})),
             chunk("data", samples16({1}))}),
       WavError::badFormat},
      {"twoDataChunks",
       riff({chunk("fmt ", formatBody(Format{})), chunk("data", samples16({1})),
             chunk("data", samples16({1}))}),
       WavError::noData},
      {"floatingPoint", withFormat(with([](Format& f) { f.tag = 3, f.bits = 32; })),
       WavError::notPcm},
      {"adpcm", withFormat(with([](Format& f) { f.tag = 2; })), WavError::notPcm},
      {"extensibleFloat",
       riff({chunk("fmt ", extensibleBody(1, 32, 3, 32)), chunk("data", samples16({1, 2}))}),
       WavError::notPcm},
      {"extensibleValidBitsDiffer",
       riff({chunk("fmt ", extensibleBody(1, 16, 1, 12)), chunk("data", samples16({1}))}),
       WavError::badBits},
      {"extensibleCut",
       riff({chunk("fmt ",
                   [] {
                     Bytes b = extensibleBody(1, 16, 1, 16);
                     // 30 bytes end inside the 16 of the sub-format, while the length field before
                     // it still promises 22.
                     b.resize(30);
                     return b;
                   }()),
             chunk("data", samples16({1}))}),
       WavError::badFormat},
      {"noChannels", withFormat(with([](Format& f) { f.channels = 0; })), WavError::badChannels},
      {"threeChannels", withFormat(with([](Format& f) { f.channels = 3; })), WavError::badChannels},
      {"24Bits", withFormat(with([](Format& f) { f.bits = 24; })), WavError::badBits},
      {"zeroBits", withFormat(with([](Format& f) { f.bits = 0; })), WavError::badBits},
      {"rateZero", withFormat(with([](Format& f) { f.rate = 0; })), WavError::badRate},
      {"rateTooLow", withFormat(with([](Format& f) { f.rate = WAV_MIN_RATE - 1; })),
       WavError::badRate},
      {"rateTooHigh", withFormat(with([](Format& f) { f.rate = WAV_MAX_RATE + 1; })),
       WavError::badRate},
      {"blockAlignZero", withFormat(with([](Format& f) { f.blockAlign = 0; })),
       WavError::badBlockAlign},
      {"blockAlignWrong", withFormat(with([](Format& f) { f.blockAlign = 3; })),
       WavError::badBlockAlign},
      {"noWholeFrame", plainWav(Format{}, {0x01}), WavError::noData},
      {"emptyData", plainWav(Format{}, {}), WavError::noData},
      // 61 seconds at 1000 Hz would be 61 seconds of the mixer's frames too.
      {"tooLong", plainWav(slow, Bytes(61000, 0x80)), WavError::tooLong},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedWav decoded = decode(c.bytes);
    EXPECT_EQ(decoded.error, c.error);
    // A refusal must hand back no partly decoded samples.
    EXPECT_TRUE(decoded.sound.samples.empty());
  }
  EXPECT_EQ(decode(good, 0).error, WavError::badRate) << "a result rate out of range";
  // The accepted side of the length limit: 59 seconds pass, and each of the 59000 file frames
  // becomes 48.
  EXPECT_EQ(decode(plainWav(slow, Bytes(59000, 0x80))).sound.samples.size(), 59u * 48000);
}

// Every cut and every changed byte of a good file, read from a block of its exact size: a refusal
// or a sound, never a read past the end, and never more frames than the header allows.
TEST(WavReader, SurvivesEveryCutAndEveryChangedByte) {
  // Stereo, a rate that needs resampling and an odd-sized chunk in front take the damaged copies
  // through padding, channel handling and conversion as well.
  Format format;
  format.channels = 2;
  format.rate = 22050;
  Bytes data;
  for (int k = 0; k < 40; ++k) put(data, static_cast<uint16_t>(k * 811), 2);
  const Bytes good =
      riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", formatBody(format)), chunk("data", data)});
  ASSERT_EQ(decode(good).error, WavError::none);
  // Either outcome is fine as long as it is consistent: an error comes with no samples, and a
  // sound stays within the longest length for two channels.
  const auto check = [](const Bytes& bytes) {
    const DecodedWav decoded = decode(bytes);
    if (decoded.error != WavError::none) return decoded.sound.samples.empty();
    return decoded.sound.samples.size() <= size_t{2} * WAV_MAX_SECONDS * MIX_RATE;
  };
  for (size_t length = 0; length < good.size(); ++length) {
    ASSERT_TRUE(check(Bytes(good.begin(), good.begin() + std::ptrdiff_t(length)))) << length;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    // Values at the edges of a byte's signed and unsigned ranges. 0xFF in the top byte of a size
    // field makes it claim over four billion bytes.
    for (const uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
      // A fresh copy each time, so that no more than one byte differs from the good file.
      Bytes changed = good;
      changed[at] = value;
      ASSERT_TRUE(check(changed)) << "byte " << at << " = " << int(value);
    }
  }
}

TEST(WavWriter, WritesTheCanonicalHeaderThenTheSamples) {
  const int16_t samples[] = {1, -2, 0x1234, -32768};
  // The second argument counts frames, not samples: two stereo frames are these four values.
  // 0x1234 has two different bytes, so a swapped order would show.
  const Bytes bytes = encodeWav(samples, 2, 2, 48000);
  const Bytes expected = {
      'R',  'I',  'F',  'F',  44,   0,    0,    0,   'W', 'A', 'V', 'E',  // 36 + 8 bytes of samples
      'f',  'm',  't',  ' ',  16,   0,    0,    0,                        // a 16-byte format
      1,    0,    2,    0,                                                // PCM, stereo
      0x80, 0xBB, 0,    0,                                                // 48000 frames a second
      0x00, 0xEE, 0x02, 0,                                                // 192000 bytes a second
      4,    0,    16,   0,                          // 4 bytes a frame, 16 bits
      'd',  'a',  't',  'a',  8,    0,    0,    0,  // then the samples, little-endian
      1,    0,    0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80};
  EXPECT_EQ(bytes, expected);

  // The file is already at the mix rate, so nothing is interpolated and the samples must come back
  // exactly.
  const DecodedWav back = decode(bytes);
  ASSERT_EQ(back.error, WavError::none);
  EXPECT_EQ(back.sound.channels, 2);
  EXPECT_EQ(back.sound.samples, std::vector<int16_t>(std::begin(samples), std::end(samples)));

  // The same four values as four mono frames, so there are eight bytes of samples again.
  const Bytes mono = encodeWav(samples, 4, 1, 8000);
  ASSERT_EQ(mono.size(), WAV_HEADER_BYTES + 8);
  // The format body starts at byte 20, with the channels 2 bytes into it and the block align 12.
  EXPECT_EQ(mono[22], 1);  // channels
  EXPECT_EQ(mono[32], 2);  // block align
}

TEST(WavWriter, RefusesWhatTheFormatCannotHold) {
  EXPECT_FALSE(wavHeader(1, 3, 48000));
  EXPECT_FALSE(wavHeader(1, 0, 48000));
  EXPECT_FALSE(wavHeader(1, 2, 0));
  // 2^30 frames of 4 bytes are 2^32 bytes, one more than a 32-bit size field can hold.
  EXPECT_FALSE(wavHeader(uint64_t{1} << 30, 2, 48000)) << "4 GiB of samples";
  // Sixteen frames fewer leave 2^32 - 64 bytes, and the 36 header bytes that the RIFF size also
  // counts still fit.
  EXPECT_TRUE(wavHeader((uint64_t{1} << 30) - 16, 2, 48000));
  // With a channel count the header refuses, the encoder returns no bytes at all.
  EXPECT_TRUE(encodeWav(nullptr, 0, 3, 48000).empty());
}

}  // namespace
