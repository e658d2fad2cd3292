#include "match/game.h"
#include "platform/graphics.h"
#include "sound/sound.h"

int main() {
  return runProgram([] { return runGame(withSound(nullptr)); });
}
