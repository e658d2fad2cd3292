// Which sound each thing that happens in a match makes, where on the stereo stage it is heard and
// how the engines follow their tanks: the choices of the sound layer, as plain functions of what
// the match shows, so that they can be checked without playing anything.
#pragma once

#include <cstdint>

#include "match/events.h"
#include "platform/audio/mixer.h"

enum GameSound {
  SOUND_START,
  SOUND_FIRE,
  SOUND_SHOT_WALL,
  SOUND_EXPLOSION,
  SOUND_BIRD,
  SOUND_TANKS_TOUCH,
  SOUND_TANK_WALL,
  SOUND_ENGINE,
  GAME_SOUND_COUNT
};

// The files in the working directory, beside the sprites; a player may put their own in place.
inline constexpr const char* SOUND_FILES[GAME_SOUND_COUNT] = {
    "start.wav", "fire.wav",        "shot_wall.wav", "explosion.wav",
    "bird.wav",  "tanks_touch.wav", "tank_wall.wav", "engine.wav",
};

// The mixer's slots that are ours to name: each tank's engine, and each player's shots, which
// share one voice so that a held fire key gives a quick series of shots instead of a pile of
// overlapping bangs that clips. Everything else takes a free shared voice.
inline constexpr int GREEN_ENGINE_SLOT = 0;
inline constexpr int BLUE_ENGINE_SLOT = 1;
inline constexpr int GREEN_FIRE_SLOT = 2;
inline constexpr int BLUE_FIRE_SLOT = 3;
static_assert(BLUE_FIRE_SLOT < platform::audio::FIRST_SHARED_VOICE, "our slots are the caller's");

// The middle of the screen, where the pan is 0; the left edge is all left, the right all right.
inline constexpr double SCREEN_CENTRE_X = 320.0;

// A screen x as the mixer's pan: (x - 320) * 128 / 320, rounded, held to the stage.
int32_t panAt(double x);

struct EventSound {
  GameSound sound;
  int slot;  // a slot of ours, or VOICE_ANY
};
EventSound soundOfEvent(const MatchEvent& event);

// An engine at this speed (pixels a frame; the tanks top out just above 3), its tank's centre at
// x: the pitch rises from a low growl at a crawl to half as high again at full speed, and it grows
// louder with the speed. A tank at rest has no engine voice at all.
platform::audio::VoiceSettings engineSettings(double speed, double x);
