// controls: helps a player write the controls file.
//   controls          prints the bindings in force, then opens a window and names every key and
//                     pad input pressed in it, in the words the controls file takes; ESC ends
//   controls --list   prints the bindings in force and the settings, and ends (the relay's
//                     password as ***)
// The bindings come out as controls file lines, each with where it came from (the defaults or a
// line of the file). Problems with the file go to stderr, as the game reports them. Exit status 2
// for a wrong command line.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "match/actions.h"
#include "platform/graphics.h"
#include "platform/input/controls.h"
#include "platform/input/door.h"
#include "platform/sdl/controls_setup.h"
#include "platform/sdl/events.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/service.h"

namespace {

using platform::ActionBinding;
using platform::LoadedControls;

constexpr size_t LINES_SHOWN = 40;
constexpr uint32_t TITLE_COLOUR = 0xFFFFFF00u;
constexpr uint32_t TEXT_COLOUR = 0xFFFFFFFFu;
constexpr uint32_t NAME_COLOUR = 0xFF00FF00u;

std::string nameOf(int input) {
  const std::string name = platform::inputName(input, platform::sdl::inputNames());
  return name.empty() ? "(key " + std::to_string(input) + ", which has no name)" : name;
}

bool contains(const std::vector<int>& inputs, int input) {
  for (const int each : inputs) {
    if (each == input) return true;
  }
  return false;
}

std::string joinedNames(const std::vector<int>& inputs) {
  std::string text;
  for (const int input : inputs) text += (text.empty() ? "" : ", ") + nameOf(input);
  return text;
}

// One action's line, as the controls file would have it, and where it came from.
std::string bindingLine(const LoadedControls& controls, int action) {
  const ActionBinding& now = controls.bindings.actions[action];
  const ActionBinding& byDefault = controls.defaults.actions[action];
  std::string origin;
  if (now.line > 0) {
    origin = "line " + std::to_string(now.line);
  } else {
    std::vector<int> taken;
    for (const int input : byDefault.inputs) {
      if (!contains(now.inputs, input)) taken.push_back(input);
    }
    origin =
        taken.empty() ? "default" : "default, less what other lines took: " + joinedNames(taken);
  }
  const std::string name = GAME_ACTIONS[action].name;
  if (now.inputs.empty()) return "# " + name + " has nothing left (" + origin + ")";
  return name + " = " + joinedNames(now.inputs) + "   # " + origin;
}

void listBindings(const LoadedControls& controls) {
  if (controls.path.empty()) {
    std::printf("# No per-user folder for a controls file: the defaults apply.\n");
  } else {
    std::printf("# The controls file: %s%s\n", controls.path.c_str(),
                controls.found ? "" : " (not there: the defaults apply)");
  }
  for (int action = 0; action < GAME_ACTION_COUNT; ++action) {
    std::printf("%s\n", bindingLine(controls, action).c_str());
  }
  const platform::SoundSettings& sound = controls.sound;
  const auto origin = [](int line) {
    return line > 0 ? "line " + std::to_string(line) : std::string("default");
  };
  std::printf("%s = %d   # %s\n", platform::SOUND_VOLUME_SETTING, sound.volume,
              origin(sound.volumeLine).c_str());
  std::printf("%s = %d   # %s\n", platform::SOUND_BUFFER_SETTING, sound.bufferFrames,
              origin(sound.bufferLine).c_str());
  std::printf("%s = %s   # %s\n", platform::LANGUAGE_SETTING,
              platform::LANGUAGE_CHOICES[controls.language.choice],
              origin(controls.language.line).c_str());
  for (int setting = 0; setting < GAME_SETTING_COUNT; ++setting) {
    std::printf("%s = %d   # %s\n", GAME_SETTINGS[setting].name, controls.settings.values[setting],
                origin(controls.settings.lines[setting]).c_str());
  }
  const platform::ServerSettings& servers = controls.servers;
  std::printf("%s = %s   # %s\n", platform::NET_MEET_SETTING, servers.meet.c_str(),
              origin(servers.meetLine).c_str());
  // The password stays in the file: the line shown is a comment, lest a copy of the list set a
  // password of stars.
  if (servers.relay.empty()) {
    std::printf("%s =    # %s\n", platform::NET_RELAY_SETTING, origin(servers.relayLine).c_str());
  } else {
    std::printf("# %s = %s   # %s, the password not shown\n", platform::NET_RELAY_SETTING,
                platform::shownRelay(servers.relay).c_str(), origin(servers.relayLine).c_str());
  }
  std::fflush(stdout);
}

// What the window shows below its heading: the last inputs pressed. Filled on the service thread,
// drawn on the program's.
struct Seen {
  std::mutex mutex;
  std::deque<std::string> lines;
  std::atomic<int> changes{0};
};

Seen seen;

void show(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  std::lock_guard hold(seen.mutex);
  seen.lines.push_back(line);
  while (seen.lines.size() > LINES_SHOWN) seen.lines.pop_front();
  seen.changes.fetch_add(1);
}

// What the input reads as now: the action it is bound to, if any.
std::string meaningOf(int input) {
  const platform::Bindings& bindings = platform::sdl::controlsInForce().bindings;
  for (int action = 0; action < GAME_ACTION_COUNT; ++action) {
    if (contains(bindings.actions[action].inputs, input)) return GAME_ACTIONS[action].name;
  }
  return "no action";
}

void inputPressed(int input, bool down) {
  if (down) show(nameOf(input) + "   (" + meaningOf(input) + ")");
}

void padChanged(int slot, bool added) {
  const std::string pad = "pad" + std::to_string(slot + 1);
  show(added ? pad + " is " + platform::sdl::padName(slot) : pad + " is gone");
}

void draw() {
  std::deque<std::string> lines;
  {
    std::lock_guard hold(seen.mutex);
    lines = seen.lines;
  }
  lockScreen();
  clearScreen();
  drawText("OKLOPNIK CONTROLS", 8, 8, TITLE_COLOUR);
  drawText("Press keys and pad buttons, move sticks and triggers:", 8, 24, TEXT_COLOUR);
  drawText("their names in the controls file show here and on the terminal.", 8, 34, TEXT_COLOUR);
  drawText("ESC ends.", 8, 44, TEXT_COLOUR);
  int y = 64;
  for (const std::string& line : lines) {
    drawText(line.c_str(), 8, y, NAME_COLOUR);
    y += 10;
  }
  unlockScreen(-1, -1);
}

int work() {
  if (openScreen(640, 480, 32, 1, 0, 0) != 0) return 1;
  setWindowTitle("Oklopnik controls");
  int drawn = -1;
  for (;;) {
    const int changes = seen.changes.load();
    if (changes != drawn) {
      draw();
      drawn = changes;
    }
    if (keyState(GAME_ACTIONS[ACTION_ESC].code) != 0 || platform::quitRequested()) endProgram(0);
    sleepMs(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool listOnly = argc == 2 && std::strcmp(argv[1], "--list") == 0;
  if (argc > 2 || (argc == 2 && !listOnly)) {
    std::fprintf(stderr, "usage: controls [--list]\n");
    return 2;
  }
  platform::useActions(GAME_ACTIONS);
  platform::useSettings(GAME_SETTINGS);
  listBindings(platform::sdl::controlsInForce());
  if (listOnly) return 0;
  platform::sdl::setInputWatcher(inputPressed);
  platform::sdl::setPadWatcher(padChanged);
  return runProgram(work);
}
