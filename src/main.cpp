#include "match/game.h"
#include "platform/graphics.h"

int main() {
  return runProgram(playGame);
}
