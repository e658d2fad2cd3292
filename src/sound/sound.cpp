#include "sound/sound.h"

#include "match/actions.h"
#include "match/outcome.h"
#include "platform/audio/audio.h"
#include "platform/graphics.h"
#include "platform/input/door.h"
#include "sound/sounds.h"

namespace {

using platform::audio::VoiceSettings;

constexpr int MUTE_CODE = GAME_ACTIONS[ACTION_MUTE].code;
constexpr int PLAYERS = 3;  // EVENT_NO_PLAYER, WINNER_GREEN, WINNER_BLUE
constexpr int EVENT_KINDS = EVENT_TANK_AT_WALL + 1;

struct Engine {
  int slot;
  bool running = false;  // its voice was started and not stopped since
  VoiceSettings sent;
};

struct SoundWatcher {
  int sounds[GAME_SOUND_COUNT] = {};
  Engine green{GREEN_ENGINE_SLOT, false, {}};
  Engine blue{BLUE_ENGINE_SLOT, false, {}};
  bool muteDown = false;
  FrameObserver observer{};
  const FrameObserver* next = nullptr;
};

bool sameSettings(const VoiceSettings& a, const VoiceSettings& b) {
  return a.pitch == b.pitch && a.gain == b.gain && a.pan == b.pan;
}

// The frame's events, each kind once a frame for each player: two of a player's shots that vanish
// in the same frame make one sound, as loud as one.
void playEvents(const SoundWatcher& watcher, const MatchEvents& events) {
  bool played[EVENT_KINDS][PLAYERS] = {};
  for (int k = 0; k < events.count; ++k) {
    const MatchEvent& event = events.list[k];
    const int player = event.player >= 0 && event.player < PLAYERS ? event.player : 0;
    if (played[event.kind][player]) continue;
    played[event.kind][player] = true;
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

void heard(SoundWatcher& watcher, const Game& game, bool matchOver) {
  playEvents(watcher, game.events);
  runEngine(watcher, watcher.green, game.green, !matchOver && game.green.speed != 0.0);
  runEngine(watcher, watcher.blue, game.blue, !matchOver && game.blue.speed != 0.0);
}

void frameStarted(void* context, const Game& game) {
  const SoundWatcher& watcher = *static_cast<SoundWatcher*>(context);
  if (watcher.next != nullptr) watcher.next->frameStarted(watcher.next->context, game);
}

void frameCompleted(void* context, const Game& game) {
  SoundWatcher& watcher = *static_cast<SoundWatcher*>(context);
  heard(watcher, game, false);
  if (watcher.next != nullptr) watcher.next->frameCompleted(watcher.next->context, game);
}

void matchEnded(void* context, const Game& game, const Outcome& outcome) {
  SoundWatcher& watcher = *static_cast<SoundWatcher*>(context);
  heard(watcher, game, true);
  if (watcher.next != nullptr) watcher.next->matchEnded(watcher.next->context, game, outcome);
}

// At the end of every tick, frames and result screen alike: a press of the mute action turns all
// sound off, or on again. Holding it is one press.
void watchMute(void* context, long /*tick*/) {
  SoundWatcher& watcher = *static_cast<SoundWatcher*>(context);
  const bool down = keyState(MUTE_CODE) != 0;
  if (down && !watcher.muteDown) platform::setSoundMuted(!platform::soundMuted());
  watcher.muteDown = down;
}

}  // namespace

const FrameObserver* withSound(const FrameObserver* next) {
  // Lives as long as the program, as the game it watches does.
  auto* watcher = new SoundWatcher;
  for (int sound = 0; sound < GAME_SOUND_COUNT; ++sound) {
    watcher->sounds[sound] = platform::loadSound(SOUND_FILES[sound]);
  }
  watcher->next = next;
  watcher->observer = {watcher, frameStarted, frameCompleted, matchEnded};
  platform::addTickHook(watchMute, watcher);
  return &watcher->observer;
}
