#include "platform/sdl/pads.h"

#include <cstdlib>
#include <unordered_set>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/input/physical.h"
#include "platform/sdl/controls_setup.h"

namespace platform::sdl {
namespace {

struct Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID instance = -1;
};

Pad pads[PAD_SLOTS];
bool started = false;
PadMappings fileMappings;
std::unordered_set<std::string> padsMapped;  // the keys whose lines SDL has been given

constexpr size_t GUID_DIGITS = 32;
constexpr std::string_view PLATFORM_FIELD = "platform:";

char lowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerCase(a[i]) != lowerCase(b[i])) return false;
  }
  return true;
}

// The key of a GUID's 32 hex digits: lower case, bytes 2 and 3 (the name's check sum) and 12 and
// 13 (the version) as zeros. "" for anything that is no GUID.
std::string padKey(std::string_view guid) {
  if (guid.size() != GUID_DIGITS) return "";
  std::string key(guid);
  for (char& c : key) {
    c = lowerCase(c);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
  }
  key.replace(4, 4, "0000");
  key.replace(24, 4, "0000");
  return key;
}

// As SDL reads a line of a file: its platform is what follows "platform:" up to the next comma,
// and a line without one is for no platform.
bool lineIsFor(std::string_view line, std::string_view platform) {
  const size_t field = line.find(PLATFORM_FIELD);
  if (field == std::string_view::npos) return false;
  const size_t start = field + PLATFORM_FIELD.size();
  const size_t comma = line.find(',', start);
  return comma != std::string_view::npos &&
         sameInAnyCase(line.substr(start, comma - start), platform);
}

// SDL's mappings for the pad at the device index, from the file's lines for it, once per pad.
void mapFromFile(int deviceIndex) {
  if (fileMappings.byPad.empty()) return;
  char guid[GUID_DIGITS + 1] = {};
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(deviceIndex), guid, sizeof guid);
  const std::string key = padKey(guid);
  if (key.empty() || !padsMapped.insert(key).second) return;
  for (const std::string& line : padMappingLines(fileMappings, guid)) {
    SDL_GameControllerAddMapping(line.c_str());
  }
}

}  // namespace

PadMappings indexPadMappings(std::string text, std::string_view platform) {
  PadMappings mappings;
  mappings.text = std::move(text);
  const std::string_view all = mappings.text;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    const size_t next = end + (all.substr(end, 2) == "\r\n" ? 2 : 1);
    const std::string key = padKey(line.substr(0, line.find(',')));
    if (!key.empty() && lineIsFor(line, platform)) {
      mappings.byPad[key].push_back(
          {static_cast<uint32_t>(start), static_cast<uint32_t>(line.size())});
    }
    start = next;
  }
  return mappings;
}

std::vector<std::string> padMappingLines(const PadMappings& mappings, std::string_view guid) {
  std::vector<std::string> lines;
  const auto found = mappings.byPad.find(padKey(guid));
  if (found == mappings.byPad.end()) return lines;
  const std::vector<PadMappings::Line>& all = found->second;
  const size_t first =
      all.size() > PAD_MAPPING_LINES_PER_PAD ? all.size() - PAD_MAPPING_LINES_PER_PAD : 0;
  for (size_t i = first; i < all.size(); ++i) {
    lines.emplace_back(mappings.text, all[i].start, all[i].length);
  }
  return lines;
}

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
  const std::string path = folder + PAD_MAPPINGS_FILE_NAME;
  const WholeFile file = readWholeFile(path.c_str(), PAD_MAPPINGS_LIMIT);
  if (file.result == FileRead::TooLarge) {
    const std::string line = "oklopnik: " + path + ": is larger than " +
                             std::to_string(PAD_MAPPINGS_LIMIT >> 20) + " MiB and is not read\n";
    consoleWrite(line.c_str());
  }
  if (file.result == FileRead::Whole) {
    fileMappings = indexPadMappings(
        std::string(reinterpret_cast<const char*>(file.bytes), file.size), SDL_GetPlatform());
  }
  std::free(file.bytes);
}

int padAdded(int deviceIndex) {
  if (!started) return -1;
  mapFromFile(deviceIndex);
  if (!SDL_IsGameController(deviceIndex)) return -1;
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
