// What the sound tap (sound_tap.cpp, preloaded into a game) writes and bench_sound reads: every
// buffer that SDL's audio callback handed over, with the moment it was handed over, in a file that
// both map. The game is not changed for it: the tap wraps the callback that the game gives
// SDL_OpenAudioDevice, whatever build of the game it is.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace soundtap {

// The file the tap writes, named by this variable of the game's environment.
inline constexpr const char* FILE_VARIABLE = "OKLOPNIK_SOUND_TAP";

inline constexpr size_t MAX_BUFFERS = size_t{1} << 18;
inline constexpr size_t MAX_FRAMES = size_t{48000} * 240;  // four minutes, stereo 16-bit

struct Buffer {
  int64_t handedNs;     // CLOCK_MONOTONIC (steady_clock) when the callback returned
  uint64_t firstFrame;  // the number of its first frame among all handed over
  uint64_t frames;
};

struct Header {
  std::atomic<uint64_t> buffers;  // written last for each buffer
  std::atomic<uint64_t> frames;
};

// The file: the header, then MAX_BUFFERS buffers, then the frames (interleaved stereo 16-bit) of
// them all, one after another.
inline constexpr size_t BUFFERS_AT = 64;
inline constexpr size_t FRAMES_AT = BUFFERS_AT + MAX_BUFFERS * sizeof(Buffer);
inline constexpr size_t FILE_SIZE = FRAMES_AT + MAX_FRAMES * 4;

}  // namespace soundtap
