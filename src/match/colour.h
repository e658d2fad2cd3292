// The two tanks' colours: the one name for a side of the match, in the rules, the computer and
// network play alike.
#pragma once

enum TankColour { COLOUR_GREEN, COLOUR_BLUE, COLOUR_COUNT };

// An event that belongs to neither tank says so with this in place of a colour.
inline constexpr TankColour NO_COLOUR = COLOUR_COUNT;

inline TankColour otherColour(TankColour colour) {
  return colour == COLOUR_GREEN ? COLOUR_BLUE : COLOUR_GREEN;
}

inline const char* colourName(TankColour colour) {
  return colour == COLOUR_GREEN ? "green" : "blue";
}
