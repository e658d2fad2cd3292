#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_state.h"
#include "platform/backend.h"
#include "platform/sdl/controls_setup.h"
#include "platform/sdl/quiet_stderr.h"

namespace platform::sdl {
namespace {

using Clock = std::chrono::steady_clock;

// While it has no device, the keeper mixes this often; a sound started meanwhile is held for at
// most this long for a device that may still come.
constexpr std::chrono::milliseconds SILENT_MIX_PERIOD{100};
// How often a device that plays is looked at, for a loss that no event told of.
constexpr std::chrono::milliseconds DEVICE_LOOK_PERIOD{1000};
constexpr size_t SILENT_CHUNK_FRAMES = 1024;
// What the program's thread may take between the start of a tick and its sending of the tick's
// sounds, on top of the buffer that the device may have mixed just before they come.
constexpr uint32_t LATENCY_MARGIN_FRAMES = audio::MIX_RATE * 4 / 1000;

// SDL's audio thread: the device asked for 16-bit stereo at the mixer's rate and SDL converts to
// whatever the hardware takes, so the buffer is always in the mixer's own format. The buffer is
// handed over as it is mixed: its first frame is the one heard now.
void mixInto(void* /*unused*/, Uint8* stream, int length) {
  audio::Mixer& mixer = audioState().mixer;
  publishAudioClock(audio::mixedFrames(mixer), backendClockSeconds());
  audio::mixAudio(mixer, reinterpret_cast<int16_t*>(stream),
                  static_cast<size_t>(length) / (2 * sizeof(int16_t)));
}

struct Keeper {
  std::mutex mutex;
  std::condition_variable woken;
  uint64_t removals = 0;  // SDL_AUDIODEVICEREMOVED events heard so far
};

Keeper& keeper() {
  static Keeper* const theKeeper = new Keeper;
  return *theKeeper;
}

// The mixer's consuming side while no callback is: the commands are taken and the voices play on
// into nothing, at the pace of the clock.
class SilentMixing {
 public:
  void restart() { mixedUntil_ = Clock::now(); }

  void catchUp() {
    const Clock::time_point now = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - mixedUntil_);
    mixedUntil_ = now;
    // Beyond a few seconds nothing started before is still playing but what loops.
    uint64_t frames = std::min<uint64_t>(
        static_cast<uint64_t>(std::max<int64_t>(elapsed.count(), 0)) * audio::MIX_RATE / 1000000,
        uint64_t{audio::MIX_RATE} * 4);
    audio::Mixer& mixer = audioState().mixer;
    audio::mixAudio(mixer, nullptr, 0);
    while (frames > 0) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(frames, SILENT_CHUNK_FRAMES));
      audio::mixAudio(mixer, scratch_.data(), chunk);
      frames -= chunk;
    }
    publishAudioClock(audio::mixedFrames(mixer), backendClockSeconds());
  }

 private:
  Clock::time_point mixedUntil_ = Clock::now();
  std::array<int16_t, 2 * SILENT_CHUNK_FRAMES> scratch_{};
};

// One attempt at a device, shared by the keeper and the thread that makes it: whichever of the two
// is the last to let go of it frees it.
struct Attempt {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;  // the keeper stopped waiting
  SDL_AudioDeviceID device = 0;
};

void openDevice(const std::shared_ptr<Attempt>& attempt, bool startSdlAudio, int bufferFrames) {
  SDL_AudioDeviceID device = 0;
  {
    const QuietStderr quiet;
    if (!startSdlAudio || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec wanted{};
      wanted.freq = static_cast<int>(audio::MIX_RATE);
      wanted.format = AUDIO_S16SYS;
      wanted.channels = 2;
      wanted.samples = static_cast<Uint16>(bufferFrames);
      wanted.callback = mixInto;
      // No changes allowed: SDL converts, and the callback always gets the format asked for.
      device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
      // Without a first device the game stays silent: SDL's audio goes, and with it the thread
      // its driver keeps to watch for devices.
      if (device == 0 && startSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  std::lock_guard lock(attempt->mutex);
  if (attempt->abandoned) {
    // Opened paused: its callback never ran, and nobody will play it now.
    if (device != 0) SDL_CloseAudioDevice(device);
    return;
  }
  attempt->device = device;
  attempt->done = true;
  attempt->finished.notify_all();
}

struct Opened {
  SDL_AudioDeviceID device = 0;  // 0: none could be had
  bool hung = false;             // the attempt outlasted AUDIO_OPEN_PATIENCE
};

// Opens the default device on a thread of its own, so that a sound server that never answers
// holds up nothing but that thread; mixes silently meanwhile once the wait grows long.
Opened openPatiently(bool startSdlAudio, int bufferFrames, SilentMixing& silent) {
  auto attempt = std::make_shared<Attempt>();
  try {
    std::thread(openDevice, attempt, startSdlAudio, bufferFrames).detach();
  } catch (...) {
    return {0, true};
  }
  const Clock::time_point deadline = Clock::now() + AUDIO_OPEN_PATIENCE;
  std::unique_lock lock(attempt->mutex);
  while (!attempt->done) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      attempt->abandoned = true;
      return {0, true};
    }
    const auto wait = std::min<Clock::duration>(SILENT_MIX_PERIOD, deadline - now);
    if (!attempt->finished.wait_for(lock, wait, [&attempt] { return attempt->done; })) {
      lock.unlock();
      silent.catchUp();
      lock.lock();
    }
  }
  return {attempt->device, false};
}

void waitSilently(Clock::time_point until, SilentMixing& silent) {
  for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
    std::this_thread::sleep_for(std::min<Clock::duration>(SILENT_MIX_PERIOD, until - now));
    silent.catchUp();
  }
}

// Until the device is gone: told by SDL's event, or seen at the next look.
void waitUntilGone(SDL_AudioDeviceID device) {
  Keeper& our = keeper();
  uint64_t seen = 0;
  {
    std::lock_guard lock(our.mutex);
    seen = our.removals;
  }
  while (SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED) {
    std::unique_lock lock(our.mutex);
    our.woken.wait_for(lock, DEVICE_LOOK_PERIOD, [&] { return our.removals != seen; });
    seen = our.removals;
  }
}

// The sounds in the order they are wanted, each playable as soon as it is loaded: a start of the
// match waits only for its own sound, never for the others.
void loadSounds() {
  for (int sound = nextSoundToLoad(); sound >= 0; sound = nextSoundToLoad()) {
    loadNamedSound(sound);
  }
}

void goSilent() {
  audioState().silent.store(true, std::memory_order_release);
}

// The keeper's whole life. The sounds load on a thread of their own while the device opens; the
// first device that cannot be had (no driver, no device, no answer) leaves the game silent for the
// run.
void keep(int bufferFrames) {
  try {
    std::thread(loadSounds).detach();
  } catch (...) {
    loadSounds();
  }
  SilentMixing silent;
  Clock::time_point lastAttempt = Clock::now();
  Opened opened = openPatiently(true, bufferFrames, silent);
  if (opened.device == 0) {
    goSilent();
    return;
  }
  for (;;) {
    SDL_PauseAudioDevice(opened.device, 0);
    waitUntilGone(opened.device);
    // Closing joins SDL's thread for the device: from here the keeper alone mixes.
    SDL_CloseAudioDevice(opened.device);
    silent.restart();
    do {
      waitSilently(lastAttempt + AUDIO_RETRY_PERIOD, silent);
      lastAttempt = Clock::now();
      opened = openPatiently(false, bufferFrames, silent);
      if (opened.hung) {
        goSilent();
        return;
      }
    } while (opened.device == 0);
  }
}

}  // namespace

void startAudio(int bufferFrames) {
  try {
    std::thread(keep, bufferFrames).detach();
  } catch (...) {
    goSilent();
  }
}

void audioDeviceRemoved(uint32_t /*device*/) {
  Keeper& our = keeper();
  {
    std::lock_guard lock(our.mutex);
    ++our.removals;
  }
  our.woken.notify_all();
}

}  // namespace platform::sdl

namespace platform {

void backendStartAudio() {
  const SoundSettings& settings = sdl::controlsInForce().sound;
  audioState().latencyFrames =
      static_cast<uint32_t>(settings.bufferFrames) + sdl::LATENCY_MARGIN_FRAMES;
  setSoundVolume(settings.volume);
  sdl::startAudio(settings.bufferFrames);
}

void backendVoiceStarted(int /*sound*/) {}

}  // namespace platform
