// A sound file as the SDL backend reads it: whatever SDL_LoadWAV_RW takes (PCM of 8 to 32 bits,
// floating point, the ADPCM and law codings; mono, stereo or more channels; any rate), converted
// once by SDL (SDL_BuildAudioCVT) to the mixer's 16-bit samples at its rate, mono kept mono and
// everything else made stereo.
#pragma once

#include <string>

#include "platform/audio/sound.h"

namespace platform::sdl {

enum class SoundFileResult {
  loaded,
  missing,  // no file: the sound is silent, and nothing is said
  refused,  // a file that cannot be used: problem says why
};

// The file's bytes are bounded and read by us first (SOUND_FILE_LIMIT, no waiting on a pipe in
// its place); a chunk that claims more bytes than the file holds is cut to what it holds before
// SDL sees it, so no header can make SDL ask for more memory than the file's size; a sound longer
// than SOUND_SECONDS_LIMIT is refused before it is converted. Needs no part of SDL started.
SoundFileResult loadSoundFile(const std::string& path, audio::Sound& sound, std::string& problem);

}  // namespace platform::sdl
