// A hash of what the match is, as both machines of a network game must have it after every frame:
// the tanks and every shot slot, to the last bit of their doubles, and the tick the frame ended
// in. The frame-rate counter is left out: it follows each machine's own clock.
#pragma once

#include <cstdint>

struct Game;

namespace net {

uint32_t hashMatch(const Game& game, uint32_t tick);

}  // namespace net
