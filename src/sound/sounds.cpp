/*
 * Pure functions that turn what the match shows into a slot, pan, pitch and gain; sound.cpp calls
 * them and passes the results to the platform's voices.
 */
#include "sound/sounds.h"

#include <algorithm>
#include <cmath>

#include "match/outcome.h"

namespace {

using platform::audio::GAIN_UNITY;
using platform::audio::PITCH_UNITY;

// Where the engine's pitch and loudness reach their tops: the speed that accelerating stops at.
constexpr double ENGINE_FULL_SPEED = 3.3;
constexpr double ENGINE_PITCH_AT_REST = 0.8;
constexpr double ENGINE_PITCH_RISE = 0.5;
// Two engines run most of a match: they stay under the effects.
constexpr double ENGINE_GAIN_AT_REST = 0.35;
// The top is 0.35 + 0.35 = 0.7 of GAIN_UNITY.
constexpr double ENGINE_GAIN_RISE = 0.35;

}  // namespace

int32_t panAt(double x) {
  const double pan = (x - SCREEN_CENTRE_X) * platform::audio::PAN_RIGHT / SCREEN_CENTRE_X;
  // Clamped before rounding, so lround sees only values inside the stage; x = 480 gives 160 * 128
  // / 320 = 64. The negated test also sends a NaN to the left edge.
  if (!(pan > platform::audio::PAN_LEFT)) return platform::audio::PAN_LEFT;
  if (!(pan < platform::audio::PAN_RIGHT)) return platform::audio::PAN_RIGHT;
  return static_cast<int32_t>(std::lround(pan));
}

EventSound soundOfEvent(const MatchEvent& event) {
  switch (event.kind) {
    case EVENT_MATCH_BEGINS:
      return {SOUND_START, platform::audio::VOICE_ANY};
    case EVENT_SHOT_FIRED:
      // soundHearsCorrection asks for this slot again to stop an undone shot, so it must depend on
      // nothing but the event's kind and colour.
      return {SOUND_FIRE, event.colour == COLOUR_BLUE ? BLUE_FIRE_SLOT : GREEN_FIRE_SLOT};
    case EVENT_SHOT_AT_WALL:
      return {SOUND_SHOT_WALL, platform::audio::VOICE_ANY};
    case EVENT_TANK_HIT:
      return {SOUND_EXPLOSION, platform::audio::VOICE_ANY};
    case EVENT_BIRD_HIT:
      return {SOUND_BIRD, platform::audio::VOICE_ANY};
    case EVENT_TANKS_TOUCH:
      return {SOUND_TANKS_TOUCH, platform::audio::VOICE_ANY};
    case EVENT_TANK_AT_WALL:
      return {SOUND_TANK_WALL, platform::audio::VOICE_ANY};
  }
  // Reached only by a kind outside the cases above.
  return {SOUND_START, platform::audio::VOICE_ANY};
}

platform::audio::VoiceSettings engineSettings(double speed, double x) {
  // A negative speed counts as 0; 1.65 gives 0.5, hence pitch 1.05 and gain 0.525 of unity.
  const double share = std::clamp(speed / ENGINE_FULL_SPEED, 0.0, 1.0);
  platform::audio::VoiceSettings settings;
  settings.pitch = static_cast<uint32_t>(
      std::lround(PITCH_UNITY * (ENGINE_PITCH_AT_REST + ENGINE_PITCH_RISE * share)));
  settings.gain = static_cast<int32_t>(
      std::lround(GAIN_UNITY * (ENGINE_GAIN_AT_REST + ENGINE_GAIN_RISE * share)));
  settings.pan = panAt(x);
  return settings;
}
