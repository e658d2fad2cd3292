// The backend for tests and tools: no window and no thread. Time is a virtual clock that only
// sleeping moves, and keys come from a script over that clock, so every run repeats exactly. A
// benchmark of the pacing may ask for the real clock instead.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "platform/audio/audio_state.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/input/door.h"
#include "platform/screen_access.h"

namespace {

// Where the clock stands in the script: the spans before `next` have started by `appliedMs`, and
// of those only `open` may still hold. Each step of the clock then looks at the spans it passes
// and the few that were held, never at the whole script, so a run is linear in its length.
struct ScriptPlace {
  double appliedMs = -std::numeric_limits<double>::infinity();
  size_t next = 0;
  std::vector<size_t> open;
};

struct HeadlessState {
  double clockMs = 0.0;
  bool realClock = false;
  int wakes = 0;
  std::vector<headless::KeySpan> script;  // in the order of their starts
  ScriptPlace place;
  headless::EndHook endHook = nullptr;
  std::string title;
  std::vector<headless::SoundStart> soundStarts;
  bool recording = false;
  std::vector<int16_t> recorded;
};

HeadlessState& state() {
  static HeadlessState theState;
  return theState;
}

bool spanHolds(const headless::KeySpan& span, double ms) {
  return span.startMs <= ms && ms < span.endMs;
}

// The script names keys by their set-1 codes, so here each key is its own code: key 29 is Ctrl.
platform::OwnCodes ownCodes() {
  platform::OwnCodes own{};
  for (int key = 1; key < platform::KEY_COUNT; ++key) own[key] = static_cast<unsigned char>(key);
  return own;
}

// The scripts' keys go through the same door as a window's, on the program's default bindings:
// never a player's controls file, so that a script reads the same on every machine. Bound again
// whenever the program names other actions. The caller holds the screen's mutex.
void bindDefaults() {
  static const platform::ActionEntry* bound = nullptr;
  static bool once = false;
  const platform::ActionTable actions = platform::actionsInUse();
  if (once && bound == actions.data()) return;
  once = true;
  bound = actions.data();
  const platform::OwnCodes own = ownCodes();
  platform::bindInputs(platform::defaultBindings(actions, own), own);
}

void feedKey(int key, bool down) {
  platform::InputEvent event;
  event.kind = platform::InputEvent::KEY;
  event.key = key;
  event.down = down;
  platform::feedInput(event);
}

void feedWindowEvent(platform::InputEvent::Kind kind, int key = 0) {
  platform::ScreenCallGuard guard;
  bindDefaults();
  platform::InputEvent event{kind};
  event.key = key;
  platform::feedInput(event);
}

// The names of the keys the scripts hold, as the window system would call the keys of those codes.
std::string nameOfCode(int code) {
  static constexpr const char* ROW_NAMES[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int ROW_STARTS[] = {16, 30, 44};
  for (int row = 0; row < 3; ++row) {
    const int offset = code - ROW_STARTS[row];
    if (offset >= 0 && offset < static_cast<int>(std::char_traits<char>::length(ROW_NAMES[row]))) {
      return std::string(1, ROW_NAMES[row][offset]);
    }
  }
  if (code >= 2 && code <= 11) return std::string(1, "1234567890"[code - 2]);
  switch (code) {
    case 1:
      return "Escape";
    case 14:
      return "Backspace";
    case 28:
      return "Return";
    case 29:
      return "Ctrl";
    case 42:
      return "Left Shift";
    case 54:
      return "Right Shift";
    case 57:
      return "Space";
    case 72:
      return "Up";
    case 75:
      return "Left";
    case 77:
      return "Right";
    case 80:
      return "Down";
    default:
      return "";
  }
}

// Brings the keys to the script's state at the clock's new reading `to`. A span that began after
// `from` is pressed first even when it is already over, so a short press that falls between two
// reads of the program still reads once, as a real keyboard's would.
void applyScript(double from, double to) {
  platform::ScreenCallGuard guard;
  bindDefaults();
  const std::vector<headless::KeySpan>& script = state().script;
  ScriptPlace& place = state().place;
  // A clock set back (a test starting again) finds its place from the start.
  if (from < place.appliedMs || to < place.appliedMs) place = ScriptPlace{};
  for (; place.next < script.size() && script[place.next].startMs <= to; ++place.next) {
    const headless::KeySpan& span = script[place.next];
    if (span.startMs > from && span.startMs < to && span.endMs > span.startMs) {
      for (int key : span.keys) feedKey(key, true);
    }
    place.open.push_back(place.next);
  }
  place.appliedMs = to;
  std::erase_if(place.open, [&](size_t index) { return !spanHolds(script[index], to); });
  bool wanted[platform::KEY_COUNT] = {};
  for (const size_t index : place.open) {
    for (int key : script[index].keys) {
      if (key >= 0 && key < platform::KEY_COUNT) wanted[key] = true;
    }
  }
  const platform::InputState& input = platform::inputBehindDoor();
  for (int key = 0; key < platform::KEY_COUNT; ++key) {
    if (input.held[key] != wanted[key]) feedKey(key, wanted[key]);
  }
}

// The sound's share of a step of the clock from `from` to `to` milliseconds: the commands sent
// since the last step are due at the frame of `from` (the latency here is none), and the voices
// play on until `to`. The clock the door reads is the mixer's frame at the new reading.
void mixClockStep(double from, double to) {
  platform::audio::Mixer& mixer = platform::audioState().mixer;
  constexpr double FRAMES_PER_MS = platform::audio::MIX_RATE / 1000.0;
  const auto frameAt = [](double ms) { return static_cast<size_t>(ms * FRAMES_PER_MS + 0.5); };
  const size_t frames = frameAt(to) - frameAt(from);
  if (state().recording) {
    std::vector<int16_t>& recorded = state().recorded;
    const size_t at = recorded.size();
    recorded.resize(at + 2 * frames);
    platform::audio::mixAudio(mixer, recorded.data() + at, frames);
  } else {
    platform::audio::skipAudio(mixer, frames);
  }
  platform::publishAudioClock(platform::audio::mixedFrames(mixer), to / 1000.0);
}

}  // namespace

namespace headless {

const std::vector<SoundStart>& soundStarts() {
  return state().soundStarts;
}

void recordSound(bool on) {
  state().recording = on;
}

const std::vector<int16_t>& recordedSound() {
  return state().recorded;
}

void resetSound() {
  platform::AudioState& audio = platform::audioState();
  // The voices first, which point at the sounds: stopped, and mixed until the fades are over.
  platform::audio::stopAllVoices(audio.mixer);
  platform::audio::setMasterVolume(audio.mixer, platform::audio::MASTER_VOLUME_DEFAULT);
  platform::audio::setMuted(audio.mixer, false);
  std::vector<int16_t> fade(4 * platform::audio::RAMP_FRAMES);
  platform::audio::mixAudio(audio.mixer, fade.data(), fade.size() / 2);
  for (size_t sound = 0; sound < platform::MAX_SOUNDS; ++sound) {
    audio.names[sound].clear();
    audio.sounds[sound] = platform::audio::Sound{};
    audio.ready[sound].store(false);
    audio.wanted[sound].store(false);
  }
  audio.count = 0;
  audio.opened = false;
  audio.tickKnown = false;
  audio.tickFrame = 0;
  audio.framesPerSecond = platform::audio::MIX_RATE;
  audio.paceSeconds = -1;
  audio.heldCount = 0;
  audio.latencyFrames = 0;
  audio.volume = platform::audio::MASTER_VOLUME_DEFAULT;
  audio.muted = false;
  audio.startedVoices = 0;
  state().soundStarts.clear();
  state().recording = false;
  state().recorded.clear();
}

void setKeyScript(std::vector<KeySpan> spans) {
  const auto byStart = [](const KeySpan& a, const KeySpan& b) { return a.startMs < b.startMs; };
  // A replay's spans follow each other already; sorting them anyway would take a buffer as large.
  if (!std::is_sorted(spans.begin(), spans.end(), byStart)) {
    std::stable_sort(spans.begin(), spans.end(), byStart);
  }
  state().script = std::move(spans);
  state().place = ScriptPlace{};
  applyScript(state().clockMs, state().clockMs);
}

void setKey(int scanCode, bool down) {
  platform::ScreenCallGuard guard;
  bindDefaults();
  feedKey(scanCode, down);
}

void typeText(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    feedWindowEvent(platform::InputEvent::TEXT, static_cast<unsigned char>(*c));
  }
}

void requestClose() {
  feedWindowEvent(platform::InputEvent::CLOSE);
}

void setFocus(bool focused) {
  feedWindowEvent(focused ? platform::InputEvent::FOCUS_GAINED : platform::InputEvent::FOCUS_LOST);
}

void resetWindow() {
  platform::ScreenCallGuard guard;
  platform::InputState& input = platform::inputBehindDoor();
  input.closeAsked = false;
  input.focused = true;
  input.typedCount = 0;
}

const std::string& windowTitle() {
  return state().title;
}

double clockMs() {
  return state().clockMs;
}

void resetClock() {
  state().clockMs = 0.0;
}

const uint32_t* screenPixels() {
  return platform::sharedScreen().pixels;
}

int serviceWakes() {
  return state().wakes;
}

void useRealClock(bool real) {
  state().realClock = real;
}

void setEndHook(EndHook hook) {
  state().endHook = hook;
}

}  // namespace headless

namespace platform {

bool backendOpenDisplay(bool /*fullScreen*/) {
  return true;
}

void backendSetTitle(const char* title) {
  state().title = title;
}

void backendSetPointerVisible(bool /*visible*/) {}

void backendAcceptText(bool /*on*/) {}

void backendWakeService() {
  ++state().wakes;
}

double backendClockSeconds() {
  if (state().realClock) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  return state().clockMs / 1000.0;
}

void backendSleepMs(int ms) {
  if (state().realClock) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // No clock to place the sound by: the voices are steered, never mixed, and the commands take
    // effect at once.
    platform::audio::mixAudio(platform::audioState().mixer, nullptr, 0);
    return;
  }
  const double from = state().clockMs;
  state().clockMs = from + ms;
  mixClockStep(from, state().clockMs);
  applyScript(from, state().clockMs);
}

void backendEndProcess(int code) {
  if (state().endHook != nullptr) state().endHook(code);
  std::fflush(stdout);
  std::exit(code);
}

int backendRunProgram(int (*work)()) {
  return work();
}

const LoadedControls& backendControls() {
  // By the actions in use when first asked, as the SDL backend reads its file.
  static const LoadedControls defaults = loadControls("", actionsInUse(), ownCodes(), {});
  return defaults;
}

std::string backendInputName(int input) {
  // Nothing here has pads.
  return input >= 0 && input < KEY_COUNT ? nameOfCode(input) : "";
}

void backendStartAudio() {
  platform::AudioState& audio = platform::audioState();
  for (int sound = 0; sound < audio.count; ++sound) platform::loadNamedSound(sound);
  if (!state().realClock) {
    platform::publishAudioClock(platform::audio::mixedFrames(audio.mixer),
                                state().clockMs / 1000.0);
  }
}

void backendVoiceStarted(int sound) {
  state().soundStarts.push_back(
      {platform::soundName(sound), state().clockMs, platform::currentTick()});
}

}  // namespace platform
