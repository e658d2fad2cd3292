#include "platform/sdl/sound_file.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "platform/audio/audio_state.h"

namespace platform::sdl {
namespace {

uint32_t read32(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void write32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (8 * k) & 0xFF);
}

// SDL takes a chunk's size as it is written and asks for that much memory before it reads: a
// header of 4 GiB in a file of a few bytes would have it. Every size that reaches past the end of
// the bytes is cut to what is there, the RIFF size and the first chunk that overruns, after which
// there is nothing more to walk. A file cut short thus reads as SDL reads a truncated one.
void cutClaimsToSize(std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return;
  }
  const uint64_t size = bytes.size();
  if (read32(bytes, 4) > size - 8) write32(bytes, 4, static_cast<uint32_t>(size - 8));
  for (uint64_t at = 12; at + 8 <= size;) {
    const uint64_t body = at + 8;
    const uint32_t chunk = read32(bytes, static_cast<size_t>(at + 4));
    if (chunk > size - body) {
      write32(bytes, static_cast<size_t>(at + 4), static_cast<uint32_t>(size - body));
      return;
    }
    at = body + chunk + (chunk & 1);
  }
}

std::string sdlProblem(const char* what) {
  const char* why = SDL_GetError();
  std::string problem = what;
  if (why != nullptr && why[0] != '\0') problem += std::string(" (") + why + ")";
  return problem;
}

// The loaded samples as 16-bit at the mixer's rate, by SDL's own conversion, in place in the
// sound's samples. (SDL_AudioStream's resampler drops the last few hundred frames of a sound in the
// SDL of Debian 12; the one-shot converter keeps them.)
bool convert(const SDL_AudioSpec& layout, const Uint8* data, Uint32 length, audio::Sound& sound,
             std::string& problem) {
  const int channels = layout.channels == 1 ? 1 : 2;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, layout.format, layout.channels, layout.freq, AUDIO_S16SYS,
                        static_cast<Uint8>(channels), static_cast<int>(audio::MIX_RATE)) < 0) {
    problem = sdlProblem("cannot be converted");
    return false;
  }
  const size_t room = static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult);
  sound.channels = channels;
  sound.samples.resize(room / sizeof(int16_t) + 1);
  std::memcpy(sound.samples.data(), data, length);
  cvt.buf = reinterpret_cast<Uint8*>(sound.samples.data());
  cvt.len = static_cast<int>(length);
  cvt.len_cvt = cvt.len;
  if (cvt.needed != 0 && SDL_ConvertAudio(&cvt) != 0) {
    problem = sdlProblem("cannot be converted");
    return false;
  }
  sound.samples.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(int16_t));
  sound.samples.shrink_to_fit();
  return true;
}

}  // namespace

SoundFileResult loadSoundFile(const std::string& path, audio::Sound& sound, std::string& problem) {
  sound = audio::Sound{};
  problem.clear();
  SoundFileBytes file = readSoundFile(path);
  if (!file.found) return SoundFileResult::missing;
  if (!file.problem.empty()) {
    problem = file.problem;
    return SoundFileResult::refused;
  }
  cutClaimsToSize(file.bytes);
  SDL_ClearError();
  SDL_RWops* bytes = SDL_RWFromConstMem(file.bytes.data(), static_cast<int>(file.bytes.size()));
  SDL_AudioSpec layout{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (bytes == nullptr || SDL_LoadWAV_RW(bytes, 1, &layout, &data, &length) == nullptr) {
    problem = sdlProblem("is not a sound file that can be read");
    return SoundFileResult::refused;
  }
  const uint32_t frameBytes = SDL_AUDIO_BITSIZE(layout.format) / 8 * layout.channels;
  problem = soundLengthProblem(frameBytes > 0 ? length / frameBytes : 0,
                               static_cast<uint32_t>(layout.freq > 0 ? layout.freq : 0));
  const bool converted = problem.empty() && convert(layout, data, length, sound, problem);
  SDL_FreeWAV(data);
  if (converted && sound.frames() == 0) problem = "holds no sound";
  if (!problem.empty()) {
    sound = audio::Sound{};
    return SoundFileResult::refused;
  }
  return SoundFileResult::loaded;
}

}  // namespace platform::sdl
