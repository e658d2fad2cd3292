#include "sound/sound.h"

#include "platform/audio/audio.h"
#include "sound/sounds.h"

namespace {

using platform::audio::VoiceSettings;

constexpr int COLOURS = COLOUR_COUNT + 1;  // NO_COLOUR too
constexpr int EVENT_KINDS = EVENT_TANK_AT_WALL + 1;

struct Engine {
  int slot;
  bool running = false;  // its voice was started and not stopped since
  VoiceSettings sent;
};

}  // namespace

struct SoundWatcher {
  int sounds[GAME_SOUND_COUNT] = {};
  Engine green{GREEN_ENGINE_SLOT, false, {}};
  Engine blue{BLUE_ENGINE_SLOT, false, {}};
  bool muteDown = false;
};

namespace {

bool sameSettings(const VoiceSettings& a, const VoiceSettings& b) {
  return a.pitch == b.pitch && a.gain == b.gain && a.pan == b.pan;
}

// The step's events, each kind once a step for each tank: two of a player's shots that vanish
// in the same frame make one sound, as loud as one.
void playEvents(const SoundWatcher& watcher, const MatchEvents& events) {
  bool played[EVENT_KINDS][COLOURS] = {};
  for (int k = 0; k < events.count; ++k) {
    const MatchEvent& event = events.list[k];
    const int colour = event.colour >= 0 && event.colour < COLOURS ? event.colour : NO_COLOUR;
    if (played[event.kind][colour]) continue;
    played[event.kind][colour] = true;
    const EventSound sound = soundOfEvent(event);
    VoiceSettings settings;
    settings.pan = panAt(event.x);
    platform::startVoice(sound.slot, watcher.sounds[sound.sound], settings);
  }
}

// The engine runs while its tank moves and follows it; at rest, and once the match is over, it
// fades out. A start the platform could not take is tried again at the next frame.
void runEngine(SoundWatcher& watcher, Engine& engine, const Tank& tank, bool moving) {
  if (!moving) {
    if (engine.running) platform::stopVoice(engine.slot);
    engine.running = false;
    return;
  }
  const VoiceSettings settings = engineSettings(tank.speed, tank.x + TANK_CANVAS_SIZE / 2.0);
  if (!engine.running) {
    engine.running = platform::startVoice(engine.slot, watcher.sounds[SOUND_ENGINE], settings,
                                          /*loop=*/true);
  } else if (!sameSettings(settings, engine.sent)) {
    platform::changeVoice(engine.slot, settings);
  }
  engine.sent = settings;
}

}  // namespace

SoundWatcher* openMatchSound() {
  auto* watcher = new SoundWatcher;
  for (int sound = 0; sound < GAME_SOUND_COUNT; ++sound) {
    watcher->sounds[sound] = platform::loadSound(SOUND_FILES[sound]);
  }
  return watcher;
}

void closeMatchSound(SoundWatcher* watcher) {
  delete watcher;
}

void soundSeesMute(SoundWatcher& watcher, bool down) {
  if (down && !watcher.muteDown) platform::setSoundMuted(!platform::soundMuted());
  watcher.muteDown = down;
}

namespace {

bool raises(const MatchEvents& events, MatchEventKind kind, TankColour colour) {
  for (int k = 0; k < events.count; ++k) {
    if (events.list[k].kind == kind && events.list[k].colour == colour) return true;
  }
  return false;
}

}  // namespace

void soundHearsCorrection(SoundWatcher& watcher, const MatchEvents& was, const MatchEvents& now,
                          uint32_t ticksAgo) {
  // Heard once per kind and tank, as in a step: what is new by kind and tank is what the
  // correction brought.
  MatchEvents revealed{};
  for (int k = 0; k < now.count; ++k) {
    const MatchEvent& event = now.list[k];
    if (!raises(was, event.kind, event.colour))
      raiseEvent(revealed, event.kind, event.colour, event.x, event.y);
  }
  if (ticksAgo <= LATEST_REVEALED_TICKS) playEvents(watcher, revealed);
  for (int k = 0; k < was.count; ++k) {
    const MatchEvent& event = was.list[k];
    if (raises(now, event.kind, event.colour)) continue;
    // Only the shots have voices of their own to stop; the rest play out.
    if (event.kind == EVENT_SHOT_FIRED) platform::stopVoice(soundOfEvent(event).slot);
  }
}

void soundHearsStep(SoundWatcher& watcher, const MatchState& state, const StepResult& step) {
  const bool matchOver = step.outcome != OUTCOME_NONE;
  playEvents(watcher, step.events);
  runEngine(watcher, watcher.green, state.green, !matchOver && state.green.speed != 0.0);
  runEngine(watcher, watcher.blue, state.blue, !matchOver && state.blue.speed != 0.0);
}

void soundStopsEngines(SoundWatcher& watcher) {
  const Tank standing{};
  runEngine(watcher, watcher.green, standing, false);
  runEngine(watcher, watcher.blue, standing, false);
}
