// The SDL backend's sound: the device opened on a thread of its own (the keeper) while the named
// sounds load on another, the mixer run from SDL's audio callback, and a device that goes away
// replaced by the default one, tried at most once a second. The commands of a tick take effect one
// buffer and 4 ms after the tick began (the door's latency here): late enough that the program
// has sent them before the callback mixes that frame, so each lands on its frame.
//
// Nothing here ever waits for the program or the screen, and the program never waits for it: a
// sound server that hangs leaves the game silent, its window and frames as they would be. The
// keeper gives an attempt to open the device AUDIO_OPEN_PATIENCE; one that takes longer is given
// up for the whole run (its thread is left to itself, and closes what it opened if it ever
// comes back). With no driver or no device the game is silent from the start and nothing is said.
//
// The callback calls mixAudio and nothing else: no allocation, no lock of ours. While there is no
// device to play (it went away, and the default one could not be had yet) the keeper takes the
// mixer's commands itself, so that a device found again does not play a queue of sounds that
// were started while it was gone.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::sdl {

inline constexpr std::chrono::milliseconds AUDIO_OPEN_PATIENCE{2000};
inline constexpr std::chrono::milliseconds AUDIO_RETRY_PERIOD{1000};

// On the program's thread, once the display is open: the volume of the controls file, then the
// keeper, which asks for a device of bufferFrames sample frames a callback.
void startAudio(int bufferFrames);

// On the service thread, for SDL_AUDIODEVICEREMOVED: the device with this id is gone.
void audioDeviceRemoved(uint32_t device);

}  // namespace platform::sdl
