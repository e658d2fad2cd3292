// RIFF WAV in memory, both ways. The reader is the one both backends load sounds with: any bytes
// in, never a read past their end, a Sound at the mixer's rate or a reason why not. The writer
// makes the canonical 44-byte-header files that assetgen commits and that a recorded run's sound
// is written as.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/sound.h"

namespace platform::audio {

// Sample rates the reader takes, of the file and of the result. Outside them a file is more likely
// a broken header than a sound.
inline constexpr uint32_t WAV_MIN_RATE = 1000;
inline constexpr uint32_t WAV_MAX_RATE = 384000;
// A game sound is short; the bound keeps a hostile header (or a 1000 Hz file stretched to 48 kHz)
// from asking for more memory than any sound needs.
inline constexpr uint32_t WAV_MAX_SECONDS = 60;
inline constexpr uint32_t WAV_MAX_CHANNELS = 8;

enum class WavError {
  none,
  notRiff,        // no "RIFF" at the start
  notWave,        // a RIFF file of another kind
  truncated,      // the RIFF header or a chunk header cut short
  noFormat,       // no "fmt " chunk
  badCoding,      // a coding the reader does not know (MP3, GSM ...), or an unknown sub-format
  badFormat,      // a "fmt " chunk too short for its coding, a second one, or ADPCM's own fields
  badChannels,    // none, or more than WAV_MAX_CHANNELS
  badBits,        // a sample size its coding does not have
  badRate,        // the file's or the asked-for rate outside WAV_MIN_RATE .. WAV_MAX_RATE
  badBlockAlign,  // not what the coding, the channels and the sample size make
  noData,         // no "data" chunk, a second one, or no whole frame in it
  tooLong,        // longer than the limit asked for
};

struct DecodedWav {
  Sound sound;  // empty unless error is none
  WavError error = WavError::none;
};

// The codings: PCM of 8 (unsigned), 16, 24 or 32 bits (signed, little-endian); floating point of
// 32 or 64 bits; A-law and mu-law; Microsoft ADPCM and IMA ADPCM (4 bits); plain or in the
// extensible header. One to eight channels: mono stays mono, stereo stays stereo, and more are
// mixed down to stereo by the usual WAVE order (front left, front right, centre, low frequency,
// back, side). Any rate in range, resampled to `rate` by linear interpolation in integers, so the
// same bytes always give the same samples; other chunks are skipped.
//
// Cut short, a file plays what it holds: a RIFF size or a data chunk that claims more bytes than
// there are reads the bytes there are, to the last whole frame (of ADPCM, to the last whole frame
// of the last block begun). A file longer than maxSeconds is refused before anything of its size
// is taken.
DecodedWav decodeWav(const uint8_t* bytes, size_t size, uint32_t rate = MIX_RATE,
                     uint32_t maxSeconds = WAV_MAX_SECONDS);

// IMA ADPCM's steps, and how far a nibble's three low bits move along them: the coding's own
// tables, for the reader and for anything that writes the coding.
inline constexpr int32_t IMA_STEPS[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr int32_t IMA_INDEX_MOVES[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

inline constexpr size_t WAV_HEADER_BYTES = 44;

// The canonical header of a 16-bit PCM file of `frames` frames: "RIFF", "WAVE", a 16-byte "fmt "
// chunk and the "data" chunk's header, the samples to follow at once. Empty when channels is not 1
// or 2, rate is 0, or the samples would not fit the 32-bit sizes of the format. A writer that
// streams its samples can write this header last, at the start of the file, once it knows the
// count.
std::optional<std::array<uint8_t, WAV_HEADER_BYTES>> wavHeader(uint64_t frames, int channels,
                                                               uint32_t rate);
// Samples as the file holds them: each little-endian, in the order given.
void appendWavSamples(std::vector<uint8_t>& bytes, const int16_t* samples, size_t count);
// A whole file: the header, then frames * channels samples (interleaved). Empty as wavHeader is.
std::vector<uint8_t> encodeWav(const int16_t* samples, size_t frames, int channels, uint32_t rate);

}  // namespace platform::audio
