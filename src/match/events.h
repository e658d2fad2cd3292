// What happens in a match, as the step raises it: for whatever watches the match (its
// sound, above all) and never read back by the match itself. Each event carries where it happens,
// so that a watcher can place it on the screen.
#pragma once

#include <cstdint>

#include "match/colour.h"

enum MatchEventKind : uint8_t {
  EVENT_MATCH_BEGINS,  // the first frame of every match
  EVENT_SHOT_FIRED,    // at the shot's place as it leaves the tank
  EVENT_SHOT_AT_WALL,  // a shot vanished at the walls, where it was last drawn
  EVENT_TANK_HIT,      // the winning shot, at the centre of the tank it hit
  EVENT_BIRD_HIT,      // a shot or a tank on the bird, at the bird's centre
  EVENT_TANKS_TOUCH,   // the frame two tanks begin to touch, between their centres
  EVENT_TANK_AT_WALL,  // the frame a tank begins to press against a wall, at its centre
};

struct MatchEvent {
  MatchEventKind kind;
  TankColour colour;  // whose shot or tank; NO_COLOUR for the begin and a touch
  double x;
  double y;
};

// A frame raises at most two shots, 26 retirements, one outcome, a touch, two walls and a begin;
// the room is far beyond that, and an event beyond it would be dropped rather than written past.
inline constexpr int MAX_MATCH_EVENTS = 64;

struct MatchEvents {
  MatchEvent list[MAX_MATCH_EVENTS];
  int count;
};

inline void raiseEvent(MatchEvents& events, MatchEventKind kind, TankColour colour, double x,
                       double y) {
  if (events.count < MAX_MATCH_EVENTS) events.list[events.count++] = {kind, colour, x, y};
}
