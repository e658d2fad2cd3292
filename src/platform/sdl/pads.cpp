#include "platform/sdl/pads.h"

#include "platform/files.h"
#include "platform/input/physical.h"
#include "platform/sdl/controls_setup.h"

namespace platform::sdl {
namespace {

// The community's list of pads is about half a megabyte.
constexpr size_t PAD_MAPPINGS_LIMIT = size_t{16} << 20;

struct Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID instance = -1;
};

Pad pads[PAD_SLOTS];
bool started = false;

}  // namespace

void startPads(const std::string& folder) {
  if (started) return;
  // The input layer keeps the focus itself, for pads as for keys. SDL's own gate would hold back a
  // button pressed while the window is in the background and hand it over as a fresh press when
  // the focus comes back, where a key held through that stays unseen.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  started = true;
  if (folder.empty()) return;
  // Read here rather than by SDL, which would wait on a pipe in the file's place.
  const FileText mappings = readTextFile(folder + PAD_MAPPINGS_FILE_NAME, PAD_MAPPINGS_LIMIT);
  if (!mappings.found || !mappings.problem.empty() || mappings.text.empty()) return;
  SDL_RWops* bytes =
      SDL_RWFromConstMem(mappings.text.data(), static_cast<int>(mappings.text.size()));
  if (bytes != nullptr) SDL_GameControllerAddMappingsFromRW(bytes, 1);
}

int padAdded(int deviceIndex) {
  if (!started || !SDL_IsGameController(deviceIndex)) return -1;
  const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (instance < 0 || padSlot(instance) >= 0) return -1;
  for (int slot = 0; slot < PAD_SLOTS; ++slot) {
    if (pads[slot].controller != nullptr) continue;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) return -1;
    pads[slot] = {controller, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))};
    return slot;
  }
  return -1;
}

int padRemoved(SDL_JoystickID instance) {
  const int slot = padSlot(instance);
  if (slot < 0) return -1;
  SDL_GameControllerClose(pads[slot].controller);
  pads[slot] = Pad{};
  return slot;
}

int padSlot(SDL_JoystickID instance) {
  for (int slot = 0; slot < PAD_SLOTS; ++slot) {
    if (pads[slot].controller != nullptr && pads[slot].instance == instance) return slot;
  }
  return -1;
}

bool anyPadOpen() {
  for (const Pad& pad : pads) {
    if (pad.controller != nullptr) return true;
  }
  return false;
}

std::string padName(int slot) {
  if (slot < 0 || slot >= PAD_SLOTS || pads[slot].controller == nullptr) return "";
  const char* name = SDL_GameControllerName(pads[slot].controller);
  return name != nullptr ? name : "";
}

}  // namespace platform::sdl
