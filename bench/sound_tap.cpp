// The sound tap: preloaded (LD_PRELOAD) into a game that SDL plays the sound of, it wraps the
// callback of every playback device opened with SDL_OpenAudioDevice, and after each call writes
// the buffer and the moment it was handed over into the file of sound_tap.h. For bench_sound
// only; nothing of it is in the game.
#include "sound_tap.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Wrapped {
  SDL_AudioCallback callback;
  void* userdata;
};

constexpr int MAX_DEVICES = 16;
Wrapped wrapped[MAX_DEVICES];
int wrappedCount = 0;
uint8_t* mapped = nullptr;

uint8_t* tapFile() {
  if (mapped != nullptr) return mapped;
  const char* path = std::getenv(soundtap::FILE_VARIABLE);
  if (path == nullptr) return nullptr;
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(soundtap::FILE_SIZE)) == 0) {
    void* at = mmap(nullptr, soundtap::FILE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at != MAP_FAILED) mapped = static_cast<uint8_t*>(at);
  }
  close(fd);
  return mapped;
}

void tapped(void* userdata, Uint8* stream, int length) {
  const Wrapped& device = *static_cast<const Wrapped*>(userdata);
  device.callback(device.userdata, stream, length);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  auto* header = reinterpret_cast<soundtap::Header*>(mapped);
  const uint64_t buffers = header->buffers.load(std::memory_order_relaxed);
  const uint64_t first = header->frames.load(std::memory_order_relaxed);
  const uint64_t frames = static_cast<uint64_t>(length) / 4;
  if (buffers == soundtap::MAX_BUFFERS || first + frames > soundtap::MAX_FRAMES) return;
  std::memcpy(mapped + soundtap::FRAMES_AT + 4 * first, stream, static_cast<size_t>(length));
  auto* buffer = reinterpret_cast<soundtap::Buffer*>(mapped + soundtap::BUFFERS_AT) + buffers;
  *buffer = {int64_t{now.tv_sec} * 1000000000 + now.tv_nsec, first, frames};
  header->frames.store(first + frames, std::memory_order_relaxed);
  header->buffers.store(buffers + 1, std::memory_order_release);
}

}  // namespace

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* name, int capture,
                                                 const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int changes) {
  using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
  if (real == nullptr) return 0;
  // Stereo 16-bit, as the game asks for it and gets it; anything else is opened untouched.
  if (capture != 0 || desired == nullptr || desired->callback == nullptr ||
      desired->channels != 2 || desired->format != AUDIO_S16SYS || changes != 0 ||
      wrappedCount == MAX_DEVICES || tapFile() == nullptr) {
    return real(name, capture, desired, obtained, changes);
  }
  Wrapped& device = wrapped[wrappedCount++];
  device = {desired->callback, desired->userdata};
  SDL_AudioSpec asked = *desired;
  asked.callback = tapped;
  asked.userdata = &device;
  return real(name, capture, &asked, obtained, changes);
}
