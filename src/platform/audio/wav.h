// RIFF WAV in memory, both ways. The reader is what the headless backend loads sounds with (the
// SDL backend uses SDL's own loader): any bytes in, never a read past their end, a Sound at the
// mixer's rate or a reason why not. The writer makes the canonical 44-byte-header files that
// assetgen commits and that a recorded run's sound is written as.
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

enum class WavError {
  none,
  notRiff,        // no "RIFF" at the start
  notWave,        // a RIFF file of another kind
  truncated,      // the RIFF size, a chunk's size or a chunk header goes past the bytes
  noFormat,       // no "fmt " chunk
  notPcm,         // compressed, floating point, or an extensible format that is not PCM
  badFormat,      // a "fmt " chunk too short, or a second one
  badChannels,    // other than 1 or 2
  badBits,        // other than 8 or 16
  badRate,        // the file's or the asked-for rate outside WAV_MIN_RATE .. WAV_MAX_RATE
  badBlockAlign,  // not channels * bytes per sample
  noData,         // no "data" chunk, a second one, or no whole frame in it
  tooLong,        // longer than WAV_MAX_SECONDS
};

struct DecodedWav {
  Sound sound;  // empty unless error is none
  WavError error = WavError::none;
};

// PCM 8-bit (unsigned) or 16-bit (signed, little-endian), mono or stereo, plain or in the
// extensible header, at any rate in range; chunks other than "fmt " and "data" are skipped, and a
// last partial frame is dropped. The result keeps the file's channels, with 8-bit samples scaled
// to 16 bits, and is resampled to `rate` by linear interpolation in integers when the file's rate
// differs, so the same bytes always give the same samples.
DecodedWav decodeWav(const uint8_t* bytes, size_t size, uint32_t rate = MIX_RATE);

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
