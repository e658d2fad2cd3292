// A hash of what the match is, as both machines of a network game must have it after every frame:
// the whole state (the tanks and every shot slot to the last bit of their doubles, its flags and
// the match's number) and the tick the frame ended in. The frame-rate counter is no part of the
// state: it follows each machine's own clock.
#pragma once

#include <cstdint>

struct MatchState;

namespace net {

uint32_t hashMatch(const MatchState& state, uint32_t tick);

}  // namespace net
