// The SDL backend's gamepads: SDL's game controllers, each given the first free slot (pad1 to
// pad4) when it comes and losing it when it goes. Everything here runs on the service thread.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::sdl {

// The community's list of pads is about 600 KB; a file beyond this is not such a list.
inline constexpr size_t PAD_MAPPINGS_LIMIT = size_t{2} << 20;
// The lines handed to SDL for one pad at most, the last ones of the file (a later line for a pad
// replaces an earlier one in SDL). Real lists have a handful for the same pad.
inline constexpr size_t PAD_MAPPING_LINES_PER_PAD = 64;

// A mappings file's lines for this platform, by the pad they name. SDL keeps its mappings in a list
// that it walks for every mapping added, so a whole file handed to it costs the square of its
// length (40,000 lines held the start for 19 s): the lines are handed over only for the pads that
// come, each pad's few, and the file is read once in time linear in its length.
struct PadMappings {
  std::string text;
  struct Line {
    uint32_t start;
    uint32_t length;
  };
  // By the pad's GUID as 32 lower-case hex digits, with the check sum of its name and its version
  // as zeros: SDL matches a pad without the one and, failing an exact match, without the other.
  std::unordered_map<std::string, std::vector<Line>> byPad;
};

// The lines of text (ended by LF, CR LF or CR alone) whose "platform:" field is platform (in any
// case), as SDL takes lines from a file; other lines, comments among them, are left out.
PadMappings indexPadMappings(std::string text, std::string_view platform);
// The lines that may map a pad of this GUID (as SDL_JoystickGetGUIDString writes it), in the
// file's order, at most PAD_MAPPING_LINES_PER_PAD of them.
std::vector<std::string> padMappingLines(const PadMappings& mappings, std::string_view guid);

// Starts SDL's game controllers, with the mappings of the gamecontrollerdb.txt in folder when one
// is there, for pads that SDL does not know of itself. Quiet when it cannot, but for one line on
// stderr for a file beyond PAD_MAPPINGS_LIMIT; there are no pads when SDL's controllers can't
// start.
void startPads(const std::string& folder);

// A pad came, by SDL's device index: the slot it now has, or -1 when it is not taken (open
// already, not a game controller even with the mappings file's lines for it, no slot free, or it
// cannot be opened).
int padAdded(int deviceIndex);
// A pad went: the slot it had, now free, or -1 when it had none.
int padRemoved(SDL_JoystickID instance);
// The slot of an open pad, -1 for none.
int padSlot(SDL_JoystickID instance);
bool anyPadOpen();
// The pad's name as SDL knows it; "" for an empty slot.
std::string padName(int slot);

}  // namespace platform::sdl
