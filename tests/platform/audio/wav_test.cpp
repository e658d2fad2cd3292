// The WAV reader on good files of every coding it takes, on a table of broken and hostile ones,
// and on every cut and every changed byte of good ones; the writer's bytes.
#include "platform/audio/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::audio;
using Bytes = std::vector<uint8_t>;

// Little-endian, low byte first: put(bytes, 0x1234, 2) appends 0x34, 0x12. Bits above `size` bytes
// are dropped. `size` may be at most 4, since a shift of a 32-bit value by 32 or more is
// undefined; wider values take two calls.
void put(Bytes& bytes, uint32_t value, int size) {
  for (int k = 0; k < size; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// Byte by byte: GCC 12 at -O2 takes a range insert into an empty vector here for an overflow.
void putTag(Bytes& bytes, const char* tag) {
  // Reads exactly four characters, so shorter names need their padding space, as in "fmt ".
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(tag[k]));
}

Bytes chunk(const char* tag, const Bytes& body) {
  Bytes bytes;
  putTag(bytes, tag);
  // The size counts the body alone, without the padding byte: a body of {1, 2, 3} is written with
  // size 3 but takes four bytes.
  put(bytes, static_cast<uint32_t>(body.size()), 4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  // RIFF chunks start at even offsets, so an odd body gets a zero byte after it.
  if (body.size() % 2) bytes.push_back(0);
  return bytes;
}

// The fields of a format chunk, by default a valid mono 16-bit PCM at 48000 Hz, so that a test
// sets just what it is about. They are wider than in the file to let a test state odd values;
// formatBody() cuts them to size.
struct Format {
  uint32_t tag = 1;
  uint32_t channels = 1;
  uint32_t rate = 48000;
  uint32_t bits = 16;
  int blockAlign = -1;  // -1: as channels and bits give
};

Bytes formatBody(const Format& format) {
  // Any negative value means derived: 2 channels of 16 bits give 4. Zero is taken as given, which
  // the case of a zero block align depends on.
  const uint32_t blockAlign =
      format.blockAlign >= 0 ? uint32_t(format.blockAlign) : format.channels * format.bits / 8;
  // The 16 bytes lie as tag at 0, channels at 2, rate at 4, bytes a second at 8, block align at 12
  // and bits at 14. Tests that patch a body by index rely on these offsets.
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
  format.tag = 0xFFFE;
  format.channels = channels;
  format.bits = bits;
  Bytes body = formatBody(format);
  // The 22 bytes are 2 of valid bits, 4 of channel mask and 16 of sub-format, so the whole body is
  // 40 bytes long.
  put(body, 22, 2);  // cbSize
  put(body, validBits, 2);
  // Mask 4 is the front centre speaker; 3 is front left and front right.
  put(body, channels == 1 ? 4 : 3, 4);  // channel mask
  // The sub-format is a GUID whose first two bytes hold the coding's tag; the 14 bytes that follow
  // are the same for all such tags.
  put(body, subFormat, 2);
  for (const uint8_t b :
       {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
    body.push_back(b);
  }
  return body;
}

Bytes samples16(std::initializer_list<int16_t> values) {
  Bytes bytes;
  // The cast keeps the two's complement bits, so -1 becomes 0xFF, 0xFF.
  for (const int16_t v : values) put(bytes, static_cast<uint16_t>(v), 2);
  return bytes;
}

// Wraps finished chunks into a file. They are joined in the order given, with no check, so a test
// can leave out, repeat or swap them, or pass a fragment that is no whole chunk.
Bytes riff(std::initializer_list<Bytes> chunks, const char* kind = "WAVE") {
  Bytes body;
  putTag(body, kind);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes bytes;
  putTag(bytes, "RIFF");
  // The size covers the kind tag and the chunks but not the eight bytes of "RIFF" and the size
  // itself; with no chunks it is 4.
  put(bytes, static_cast<uint32_t>(body.size()), 4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// With a 16-byte format the offsets are fixed: RIFF size at 4, format chunk's size at 16, its body
// at 20, data size at 40, samples at 44. Tests patch those bytes directly.
Bytes plainWav(const Format& format, const Bytes& data) {
  return riff({chunk("fmt ", formatBody(format)), chunk("data", data)});
}

// An ADPCM format: 4 bits, the block size, and the samples per block in the extra bytes; for
// Microsoft's, the seven standard predictors after them.
Bytes adpcmFormatBody(uint32_t tag, uint32_t channels, uint32_t blockAlign, uint32_t perBlock) {
  Format format;
  format.tag = tag;
  format.channels = channels;
  format.bits = 4;
  // Has to be given: the derived value for one channel of 4 bits would be 4 / 8, which is 0.
  format.blockAlign = int(blockAlign);
  Bytes body = formatBody(format);
  const bool microsoft = tag == 2;
  // For Microsoft's, 2 bytes of samples per block, 2 of the predictor count and 7 pairs of 4 bytes
  // make 32. IMA has the samples per block alone.
  put(body, microsoft ? 32 : 2, 2);  // cbSize
  put(body, perBlock, 2);
  if (microsoft) {
    put(body, 7, 2);
    // Seven pairs, each the weight of the last sample and then of the one before it, in 256ths.
    // The first pair starts at byte 22 of the body.
    for (const int coefficient : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
      put(body, static_cast<uint16_t>(coefficient), 2);
    }
  }
  return body;
}

Bytes adpcmWav(uint32_t tag, uint32_t channels, uint32_t blockAlign, uint32_t perBlock,
               const Bytes& data) {
  return riff(
      {chunk("fmt ", adpcmFormatBody(tag, channels, blockAlign, perBlock)), chunk("data", data)});
}

// Takes unsigned values so that bit patterns such as 0x80000000, the lowest signed sample, can be
// written as they are.
Bytes samples32(std::initializer_list<uint32_t> values) {
  Bytes bytes;
  for (const uint32_t v : values) put(bytes, v, 4);
  return bytes;
}

// Floating-point samples (float or double), little-endian.
template <typename Real>
Bytes reals(std::initializer_list<Real> values) {
  Bytes bytes;
  for (const Real v : values) {
    uint64_t raw = 0;
    // Copies the bit pattern, not the value. A float fills the first four bytes of `raw`, which
    // are its low half on a little-endian host; the first put() relies on that.
    std::memcpy(&raw, &v, sizeof v);
    put(bytes, static_cast<uint32_t>(raw), 4);
    // A double's high half follows its low half, which keeps all eight bytes little-endian.
    if (sizeof v == 8) put(bytes, static_cast<uint32_t>(raw >> 32), 4);
  }
  return bytes;
}

Bytes floats(std::initializer_list<float> values) {
  return reals(values);
}

Bytes doubles(std::initializer_list<double> values) {
  return reals(values);
}

// A format by its coding tag: 1 is PCM, 3 floating point, 6 A-law, 7 mu-law. The rate stays at
// 48000, the mixer's own, so the decoded samples come out without interpolation.
Format coded(uint32_t tag, uint32_t bits, uint32_t channels = 1) {
  Format format;
  format.tag = tag;
  format.bits = bits;
  format.channels = channels;
  return format;
}

// Decoded from a block of exactly the file's size, so that any read past the end is a sanitizer
// report.
DecodedWav decode(const Bytes& bytes, uint32_t rate = MIX_RATE) {
  const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
  // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  return decodeWav(exact.get(), bytes.size(), rate);
}

// `channels` and `samples` describe the decoded sound, not the file: samples are interleaved and
// at the mixer's rate, and files of three or six channels come out as two.
struct GoodCase {
  const char* what;
  Bytes bytes;
  int channels;
  std::vector<int16_t> samples;
};

TEST(WavReader, ReadsWhatTheFormatAllows) {
  Format stereo8;
  stereo8.channels = 2;
  // Samples of 8 bits are unsigned around 0x80, unlike the wider ones: 0xFF gives (255 - 128) *
  // 256 = 32512, and 0x00 gives -32768.
  stereo8.bits = 8;
  Format at24k;
  at24k.rate = 24000;
  Format at96k;
  // At twice the mixer's rate every second sample is taken as it stands, without averaging: 0, 10,
  // 20, 30 gives 0, 20.
  at96k.rate = 96000;
  // Worked values: floats scale by 32767 and round, so 0.5 gives 16384, and 2.0 is clamped to
  // 32767. In "imaMono" the step is 7: nibble 1 adds 7/8 + 7/4 = 1 in whole numbers, nibble 2 adds
  // 0 + 3, hence 1001 and 1004. In "msMono" nibble 1 adds one step of 16 to the predicted 100, and
  // nibble F, which is -1, takes 16 from 116.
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
         // The RIFF size is left as it was, so these four bytes lie outside the RIFF and must not
         // be read as a chunk header.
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
      // The top 16 bits of the wider samples.
      {"signed24", plainWav(coded(1, 24), {0x00, 0x34, 0x12, 0xFF, 0xFF, 0xFF}), 1, {0x1234, -1}},
      {"signed32", plainWav(coded(1, 32), samples32({0x80000000u, 0x7FFFFFFFu})), 1, {-32768, 32767}},
      {"float32", plainWav(coded(3, 32), floats({0.5f, -1.0f, 2.0f, 0.0f})), 1,
       {16384, -32767, 32767, 0}},
      {"float64", plainWav(coded(3, 64), doubles({-0.25, 1.0})), 1, {-8192, 32767}},
      {"floatNotANumber", plainWav(coded(3, 32), floats({std::nanf("")})), 1, {0}},
      {"aLaw", plainWav(coded(6, 8), {0xD5, 0x55, 0x2A, 0xAA}), 1, {8, -8, -32256, 32256}},
      {"muLaw", plainWav(coded(7, 8), {0xFF, 0x7F, 0x00, 0x80}), 1, {0, 0, -32124, 32124}},
      {"extensibleFloat",
       riff({chunk("fmt ", extensibleBody(1, 32, 3, 32)), chunk("data", floats({0.25f}))}),
       1,
       {8192}},
      // 20 bits of a 24-bit container, at its top.
      {"extensibleValidBits",
       riff({chunk("fmt ", extensibleBody(1, 24, 1, 20)), chunk("data", {0x00, 0x10, 0x20})}),
       1,
       {0x2010}},
      // Centre at -3 dB on both sides; each side divided by its weights.
      {"threeChannels", plainWav(coded(1, 16, 3), samples16({10000, -10000, 10000})), 2,
       {int16_t((32768 * 10000 + 23170 * 10000) / (32768 + 23170)),
        int16_t((-32768 * 10000 + 23170 * 10000) / (32768 + 23170))}},
      // 5.1: the low frequency is left out.
      {"sixChannels", plainWav(coded(1, 16, 6), samples16({0, 0, 0, 30000, 0, 0})), 2, {0, 0}},
      // IMA: the header's sample, then each nibble (low first) steps by the table.
      {"imaMono", adpcmWav(0x11, 1, 5, 3, {0xE8, 0x03, 0, 0, 0x21}), 1, {1000, 1001, 1004}},
      {"imaMovesAlongItsTable", adpcmWav(0x11, 1, 5, 3, {0x00, 0x00, 10, 0, 0xF7}), 1,
       {0, 34, -42}},
      // Two channels take turns every four bytes.
      {"imaStereo",
       adpcmWav(0x11, 2, 16, 9,
                {0x64, 0, 0, 0, 0x9C, 0xFF, 0, 0, 0x11, 0x11, 0x11, 0x11, 0x99, 0x99, 0x99, 0x99}),
       2,
       {100, -100, 101, -101, 102, -102, 103, -103, 104, -104, 105, -105, 106, -106, 107, -107,
        108, -108}},
      // Microsoft: the second sample of the header first, then predictions corrected by nibbles
      // (high first) times a step that adapts.
      {"msMono", adpcmWav(2, 1, 8, 4, {0, 16, 0, 100, 0, 50, 0, 0x1F}), 1, {50, 100, 116, 100}},
      {"msSecondPredictor", adpcmWav(2, 1, 8, 4, {1, 32, 0, 100, 0, 50, 0, 0x20}), 1,
       {50, 100, 214, 328}},
      // The file's own predictor at the ends of its 16 bits, from samples at the ends of theirs.
      {"msExtremePredictor",
       riff({chunk("fmt ",
                   [] {
                     Bytes b = adpcmFormatBody(2, 1, 8, 4);
                     // Sets both weights of the first pair to -32768. With both samples at -32768
                     // the sum of products is 2^31, one more than a signed 32-bit integer holds;
                     // divided by 256 it is 8388608, clamped to 32767. The next is (32767 * -32768
                     // + 2^30) / 256 = 128.
                     b[22] = 0x00, b[23] = 0x80, b[24] = 0x00, b[25] = 0x80;
                     return b;
                   }()),
             chunk("data", {0, 16, 0, 0x00, 0x80, 0x00, 0x80, 0x00})}),
       1,
       {-32768, -32768, 32767, 128}},
      {"msStereo", adpcmWav(2, 2, 15, 3, {0, 0, 16, 0, 16, 0, 10, 0, 20, 0, 5, 0, 6, 0, 0x1F}), 2,
       {5, 6, 10, 20, 26, 4}},
      // Cut short: what is there, to the last whole frame (of ADPCM, of the last block begun).
      {"riffAndDataPastTheEnd",
       [] {
         Bytes bytes = plainWav(Format{}, samples16({4, 5, 6}));
         // Raises the low byte of the RIFF size from 42 to 62, and the next line that of the data
         // size from 6 to 26; neither carries into the next byte. The last byte then goes, leaving
         // five bytes of samples: two whole frames and a half that is dropped.
         bytes[4] += 20;
         bytes[40] += 20;
         bytes.pop_back();
         return bytes;
       }(),
       1,
       {4, 5}},
      {"imaBlockCut", adpcmWav(0x11, 1, 5, 3, {0xE8, 0x03, 0, 0, 0x21, 0xE8, 0x03, 0}), 1,
       {1000, 1001, 1004}},
      {"chunkHeaderCut",
       riff({chunk("fmt ", formatBody(Format{})),
             chunk("data", samples16({1})),
             {'L', 'I', 'S', 'T', 0}}),
       1,
       {1}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedWav decoded = decode(c.bytes);
    // Ends the whole test at the first file refused, while a wrong channel count or sample lets
    // the later cases run.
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
  // A straight ramp of 70 a sample makes each interpolated value easy to compute. The last is 440
  // * 70 = 30800, still within 16 bits.
  for (int k = 0; k < 441; ++k) put(data, static_cast<uint16_t>(k * 70), 2);
  const DecodedWav decoded = decode(plainWav(format, data));
  ASSERT_EQ(decoded.error, WavError::none);
  // 441 samples at 44100 Hz last 10 ms, which is 480 frames at 48000.
  ASSERT_EQ(decoded.sound.samples.size(), 480u);
  // Frame 479 is left out: its place, 479 * 44100 / 48000 = 440.08, lies past the last file
  // sample, so there is no next one to interpolate towards.
  for (size_t j = 0; j < 479; ++j) {
    const int64_t place = int64_t(j) * 44100;
    // Whole file samples passed, then the fraction towards the next, rounded down. For j = 1 the
    // place is 44100: 0 * 70 + 44100 * 70 / 48000 = 64.
    const int64_t expected = place / 48000 * 70 + (place % 48000) * 70 / 48000;
    ASSERT_EQ(decoded.sound.samples[j], expected) << j;
  }
}

// A file and the one error it must give. The cases fix the order of checks too: where a file has
// several faults, the error named is the one that must win.
struct BadCase {
  const char* what;
  Bytes bytes;
  WavError error;
};

// The data stays four 16-bit samples whatever the format claims, so this suits formats that are to
// be refused for their own fields.
Bytes withFormat(Format format) {
  return plainWav(format, samples16({1, 2, 3, 4}));
}

// Starts from the valid default and applies one change, so that a case shows just the field it
// breaks.
Format with(std::function<void(Format&)> change) {
  Format format;
  change(format);
  return format;
}

TEST(WavReader, RefusesBrokenAndHostileFiles) {
  const Bytes good = plainWav(Format{}, samples16({1, 2}));
  Bytes riffTiny = good;
  // A size of 3 cannot hold even the four bytes of "WAVE".
  riffTiny[4] = 3, riffTiny[5] = riffTiny[6] = riffTiny[7] = 0;
  Bytes chunkTooLong = good;
  // Sets the format chunk's size to 0xFFFFFFFF, a value that would wrap if added to a 32-bit
  // position. The chunk is taken to run to the file's end, so it swallows the data chunk.
  chunkTooLong[16] = 0xFF, chunkTooLong[17] = 0xFF, chunkTooLong[18] = 0xFF,
  chunkTooLong[19] = 0xFF;
  Format shortFormat;
  Bytes shortFormatBody = formatBody(shortFormat);
  // Drops the last two bytes, the bits per sample. chunk() writes 14 as the size, so the chunk is
  // well formed and just too short.
  shortFormatBody.resize(14);
  Format slow;
  // One byte a frame and 1000 frames a second, so a data size of 61000 is 61 seconds: a small file
  // that grows 48 times when resampled.
  slow.rate = 1000;
  slow.bits = 8;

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
      {"riffSizeTooSmall", riffTiny, WavError::truncated},
      {"notWave", riff({chunk("fmt ", formatBody(Format{}))}, "AVI "), WavError::notWave},
      // The format chunk reaches to the end: nothing after it.
      {"chunkSizePastTheEnd", chunkTooLong, WavError::noData},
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
      {"mp3", withFormat(with([](Format& f) { f.tag = 0x55; })), WavError::badCoding},
      {"float16", withFormat(with([](Format& f) { f.tag = 3; })), WavError::badBits},
      {"aLaw16", withFormat(with([](Format& f) { f.tag = 6; })), WavError::badBits},
      {"adpcmOf16Bits", withFormat(with([](Format& f) { f.tag = 2; })), WavError::badBits},
      {"extensibleUnknown",
       riff({chunk("fmt ", extensibleBody(1, 32, 0x55, 32)), chunk("data", samples16({1, 2}))}),
       WavError::badCoding},
      {"extensibleAdpcm",
       riff({chunk("fmt ", extensibleBody(1, 4, 0x11, 4)), chunk("data", samples16({1, 2}))}),
       WavError::badCoding},
      {"extensibleValidBitsBeyond",
       riff({chunk("fmt ", extensibleBody(1, 16, 1, 24)), chunk("data", samples16({1}))}),
       WavError::badBits},
      {"msWithoutItsPredictors",
       riff({chunk("fmt ",
                   [] {
                     Bytes b = adpcmFormatBody(2, 1, 8, 4);
                     b[16] = 4;  // cbSize: no room for the seven pairs
                     // Keeps the 16 common bytes, cbSize, the samples per block and the count of
                     // seven. The count thus promises pairs that are not there, while cbSize
                     // agrees with the length.
                     b.resize(22);
                     return b;
                   }()),
             chunk("data", Bytes(8, 0))}),
       WavError::badFormat},
      {"msPredictorOffTheTable", adpcmWav(2, 1, 8, 4, {7, 16, 0, 0, 0, 0, 0, 0}),
       WavError::badFormat},
      {"msBlockSmallerThanItsHeaders", adpcmWav(2, 2, 13, 2, Bytes(13, 0)),
       WavError::badBlockAlign},
      {"msNoSamplesPerBlock", adpcmWav(2, 1, 8, 0, Bytes(8, 0)), WavError::badFormat},
      {"imaStepIndexOffTheTable", adpcmWav(0x11, 1, 5, 3, {0, 0, 89, 0, 0}), WavError::badFormat},
      {"imaStereoBlockOutOfStep", adpcmWav(0x11, 2, 18, 9, Bytes(18, 0)), WavError::badBlockAlign},
      {"imaOfThreeBits",
       riff({chunk("fmt ",
                   [] {
                     Bytes b = adpcmFormatBody(0x11, 1, 5, 3);
                     // Byte 14 is the bits per sample; the rest of the header stays that of a
                     // valid 4-bit file.
                     b[14] = 3;
                     return b;
                   }()),
             chunk("data", Bytes(5, 0))}),
       WavError::badBits},
      {"extensibleCut",
       riff({chunk("fmt ",
                   [] {
                     Bytes b = extensibleBody(1, 16, 1, 16);
                     // Cuts inside the sub-format, which starts at byte 24: its leading tag is
                     // still there, while cbSize goes on claiming all 22 bytes.
                     b.resize(30);
                     return b;
                   }()),
             chunk("data", samples16({1}))}),
       WavError::badFormat},
      {"noChannels", withFormat(with([](Format& f) { f.channels = 0; })), WavError::badChannels},
      {"nineChannels", withFormat(with([](Format& f) { f.channels = 9; })), WavError::badChannels},
      {"20Bits", withFormat(with([](Format& f) { f.bits = 20; })), WavError::badBits},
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
    // A refusal must not hand out samples decoded before the fault was found, as could happen with
    // a bad block header.
    EXPECT_TRUE(decoded.sound.samples.empty());
  }
  EXPECT_EQ(decode(good, 0).error, WavError::badRate) << "a result rate out of range";
  // The counterpart of "tooLong": 59 seconds of the same format are accepted and come out at full
  // length.
  EXPECT_EQ(decode(plainWav(slow, Bytes(59000, 0x80))).sound.samples.size(), 59u * 48000);
  // The last argument bounds the length of the sound; at zero even two samples are too many.
  EXPECT_EQ(decodeWav(good.data(), good.size(), MIX_RATE, 0).error, WavError::tooLong);
}

// Every cut and every changed byte of good files of the codings with the most to go wrong, read
// from a block of exactly its size: a refusal or a sound, never a read past the end, and never
// more frames than the bound allows.
TEST(WavReader, SurvivesEveryCutAndEveryChangedByte) {
  Format format;
  // Two channels at a rate other than the mixer's, so that the changed files also go through the
  // interpolation.
  format.channels = 2;
  format.rate = 22050;
  Bytes data;
  for (int k = 0; k < 40; ++k) put(data, static_cast<uint16_t>(k * 811), 2);
  Bytes noise;
  // Fixed bytes in place of random ones, so a failure repeats. As 37 is odd, the 64 values are all
  // different.
  for (int k = 0; k < 64; ++k) noise.push_back(static_cast<uint8_t>(k * 37 + 11));
  const Bytes imaBlock = [&] {
    // A four-byte header for each channel: sample 16 with step index 40, then sample -16 with
    // index 60. The 24 bytes after them are three turns of four bytes a channel.
    Bytes b = {0x10, 0x00, 40, 0, 0xF0, 0xFF, 60, 0};
    b.insert(b.end(), noise.begin(), noise.begin() + 24);
    return b;
  }();
  const Bytes msBlock = [&] {
    // Predictors 1 and 5, steps 40 and 90, then two earlier samples a channel: 14 bytes. Each of
    // the 18 bytes after them holds one nibble a channel, so the block has 2 + 18 = 20 frames.
    Bytes b = {1, 5, 40, 0, 90, 0, 0x10, 0, 0x20, 0, 0x08, 0, 0x04, 0};
    b.insert(b.end(), noise.begin(), noise.begin() + 18);
    return b;
  }();
  // Each starts out as a file that decodes. The floats are built from the noise bytes, 48 of them
  // for two frames of six channels, so their values are arbitrary.
  const struct {
    const char* what;
    Bytes bytes;
  } goods[] = {
      {"pcm",
       riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", formatBody(format)), chunk("data", data)})},
      {"ima", adpcmWav(0x11, 2, 32, 49, imaBlock)},
      {"ms", adpcmWav(2, 2, 32, 20, msBlock)},
      {"sixChannelFloat", plainWav(coded(3, 32, 6), Bytes(noise.begin(), noise.begin() + 48))},
  };
  // Returns a bool because ASSERT macros need a function that returns void; the callers assert and
  // add the place of the cut or change. The factor 2 is for the two channels a sound has at most.
  const auto check = [](const Bytes& bytes) {
    const DecodedWav decoded = decode(bytes);
    if (decoded.error != WavError::none) return decoded.sound.samples.empty();
    return decoded.sound.samples.size() <= size_t{2} * WAV_MAX_SECONDS * MIX_RATE;
  };
  for (const auto& good : goods) {
    SCOPED_TRACE(good.what);
    // Checked first, since a file refused from the start would pass every check below without
    // reaching the decoder's inner steps.
    ASSERT_EQ(decode(good.bytes).error, WavError::none);
    for (size_t length = 0; length < good.bytes.size(); ++length) {
      ASSERT_TRUE(check(Bytes(good.bytes.begin(), good.bytes.begin() + std::ptrdiff_t(length))))
          << length;
    }
    for (size_t at = 0; at < good.bytes.size(); ++at) {
      // Values at the edges: zero, one, and those around the sign bit and the top of a byte. They
      // stand in for all 256, which would make the test far longer.
      for (const uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
        // A fresh copy each time, so that changes do not add up and a failure points to a single
        // byte.
        Bytes changed = good.bytes;
        changed[at] = value;
        ASSERT_TRUE(check(changed)) << "byte " << at << " = " << int(value);
      }
    }
  }
}

TEST(WavWriter, WritesTheCanonicalHeaderThenTheSamples) {
  const int16_t samples[] = {1, -2, 0x1234, -32768};
  // The second argument counts frames, not samples: 2 frames of 2 channels are the four values.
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

  // The writer's output also has to be readable by the reader; at the mixer's rate the samples
  // must come back unchanged.
  const DecodedWav back = decode(bytes);
  ASSERT_EQ(back.error, WavError::none);
  EXPECT_EQ(back.sound.channels, 2);
  EXPECT_EQ(back.sound.samples, std::vector<int16_t>(std::begin(samples), std::end(samples)));

  const Bytes mono = encodeWav(samples, 4, 1, 8000);
  // The same four values as four mono frames: still 8 bytes of samples after the header.
  ASSERT_EQ(mono.size(), WAV_HEADER_BYTES + 8);
  EXPECT_EQ(mono[22], 1);  // channels
  EXPECT_EQ(mono[32], 2);  // block align
}

TEST(WavWriter, RefusesWhatTheFormatCannotHold) {
  EXPECT_FALSE(wavHeader(1, 3, 48000));
  EXPECT_FALSE(wavHeader(1, 0, 48000));
  EXPECT_FALSE(wavHeader(1, 2, 0));
  // 2^30 frames of 4 bytes are 2^32 bytes, one more than the 32-bit size field can hold.
  EXPECT_FALSE(wavHeader(uint64_t{1} << 30, 2, 48000)) << "4 GiB of samples";
  // 16 frames fewer save 64 bytes. The RIFF size, 36 more than the data, is then 2^32 - 28 and
  // still fits.
  EXPECT_TRUE(wavHeader((uint64_t{1} << 30) - 16, 2, 48000));
  // encodeWav() reports a refused header as an empty result, not as a file without samples.
  EXPECT_TRUE(encodeWav(nullptr, 0, 3, 48000).empty());
}

}  // namespace
