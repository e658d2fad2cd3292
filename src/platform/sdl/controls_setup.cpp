/*
 * Connects the player's controls to SDL's names for keys and pad inputs. Six small functions turn
 * names into numbers and back, and one table carries them to the code that reads the controls file
 * and to the code that names an input. The first request for the controls finds the user folder,
 * loads the file and puts its settings to use; later requests get the same object.
 */
#include "platform/sdl/controls_setup.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/input/door.h"
#include "platform/sdl/keymap.h"

namespace platform::sdl {
namespace {

// Several keys may share a name (SDL calls two keys "Return"): the first keeps it, as in
// SDL_GetScancodeFromName.
int keyOfName(std::string_view name) {
  // Built on the first call from normalised names, while the argument is looked up as it comes: it
  // must already be normalised to match.
  static const std::unordered_map<std::string, int> keys = [] {
    std::unordered_map<std::string, int> table;
    for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
      const std::string normal =
          normalizedName(SDL_GetScancodeName(static_cast<SDL_Scancode>(key)));
      // emplace leaves an existing entry alone: "Return" stays with scancode 40 when 158 brings
      // the same name. Scancodes without a name are left out.
      if (!normal.empty()) table.emplace(normal, key);
    }
    return table;
  }();
  const auto found = keys.find(std::string(name));
  return found != keys.end() ? found->second : -1;
}

int padButtonOfName(std::string_view name) {
  // The copy supplies the terminating zero that SDL needs and a string_view need not have. An
  // unknown name gives -1, as in keyOfName.
  const std::string text(name);
  return SDL_GameControllerGetButtonFromString(text.c_str());
}

int padAxisOfName(std::string_view name) {
  const std::string text(name);
  return SDL_GameControllerGetAxisFromString(text.c_str());
}

std::string nameOfKey(int key) {
  return SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
}

std::string nameOfPadButton(int button) {
  // SDL returns null for a number out of its range, and a std::string must not be built from null.
  const char* name =
      SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  return name != nullptr ? name : "";
}

std::string nameOfPadAxis(int axis) {
  const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
  return name != nullptr ? name : "";
}

constexpr bool same(int ours, int sdls) {
  return ours == sdls;
}
// The numbers are cast straight to SDL's enums, so a different numbering would name the wrong
// button.
static_assert(same(PAD_BUTTON_COUNT, SDL_CONTROLLER_BUTTON_MAX) &&
                  same(PAD_A, SDL_CONTROLLER_BUTTON_A) &&
                  same(PAD_START, SDL_CONTROLLER_BUTTON_START) &&
                  same(PAD_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_UP) &&
                  same(PAD_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) &&
                  same(PAD_TOUCHPAD, SDL_CONTROLLER_BUTTON_TOUCHPAD),
              "pad buttons are numbered as SDL's game controller numbers them");
static_assert(same(PAD_AXIS_COUNT, SDL_CONTROLLER_AXIS_MAX) &&
                  same(PAD_LEFT_X, SDL_CONTROLLER_AXIS_LEFTX) &&
                  same(PAD_LEFT_Y, SDL_CONTROLLER_AXIS_LEFTY) &&
                  same(PAD_LEFT_TRIGGER, SDL_CONTROLLER_AXIS_TRIGGERLEFT) &&
                  same(PAD_RIGHT_TRIGGER, SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
              "pad axes are numbered as SDL's game controller numbers them");

// Filled by position: two functions of the same signature, if swapped, would still compile.
constexpr InputNames SDL_NAMES = {keyOfName, padButtonOfName, padAxisOfName,
                                  nameOfKey, nameOfPadButton, nameOfPadAxis};

bool isAbsolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

}  // namespace

const InputNames& inputNames() {
  return SDL_NAMES;
}

std::string userFolder() {
  // SDL takes XDG_DATA_HOME as it stands, an empty one as "/" and a relative one from the working
  // directory; the XDG rules say to ignore both, and so the folder is then found under HOME.
  const char* data = std::getenv("XDG_DATA_HOME");
  // With HOME=/home/me, a value of "data" gives /home/me/.local/share/oklopnik/.
  if (data != nullptr && !isAbsolute(data)) {
    const char* home = std::getenv("HOME");
    return isAbsolute(home) ? std::string(home) + "/.local/share/oklopnik/" : "";
  }
  char* folder = SDL_GetPrefPath("", "oklopnik");
  if (folder == nullptr) return "";
  std::string path = folder;
  SDL_free(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

const LoadedControls& controlsInForce() {
  static LoadedControls loaded;
  static std::once_flag once;
  // Threads that arrive during the load wait here until it is complete.
  std::call_once(once, [] {
    const std::string folder = userFolder();
    // Without a folder the path stays empty; the bare file name would point into the working
    // directory.
    loaded = loadControls(folder.empty() ? "" : folder + CONTROLS_FILE_NAME, actionsInUse(),
                          setOneCodes(), inputNames(), settingsInUse());
    useSettingValues(loaded.settings);
    for (const std::string& message : loaded.messages) consoleWrite(message.c_str());
  });
  return loaded;
}

}  // namespace platform::sdl

namespace platform {

const LoadedControls& backendControls() {
  return sdl::controlsInForce();
}

std::string backendInputName(int input) {
  return inputName(input, sdl::inputNames());
}

}  // namespace platform
