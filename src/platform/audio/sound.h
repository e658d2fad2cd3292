// A sound as the mixer plays it: 16-bit samples at the mixer's rate, held in memory for the life
// of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

// The rate everything is mixed at, and the rate of the game's own sound files.
inline constexpr uint32_t MIX_RATE = 48000;

struct Sound {
  std::vector<int16_t> samples;  // frame by frame; a stereo frame is left, then right
  int channels = 1;              // 1 or 2

  size_t frames() const {
    return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
  }
};

}  // namespace platform::audio
