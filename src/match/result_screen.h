// The screen shown when a match ends.
#pragma once

#include <cstdint>

#include "match/outcome.h"

inline constexpr int RESULT_MESSAGE_Y = 235;
inline constexpr int RESULT_PROMPT_Y = 463;
inline constexpr uint32_t RESULT_GREEN = 0xFF00FF00u;
inline constexpr uint32_t RESULT_BLUE = 0xFF0000FFu;
inline constexpr uint32_t RESULT_WHITE = 0xFFFFFFFFu;
inline constexpr int RESULT_POLL_MS = 30;  // the result screen's tick: how often it looks for a key
inline constexpr const char* RESULT_PROMPT =
    "Pritisni SPACE za novu igru ili ESC za izlazak iz programa!";

// Replaces the screen by the outcome's message in the winner's colour and the prompt, and shows it.
void drawResultScreen(const Outcome& outcome);

// Where a text of length characters starts so that it stands centred on the screen.
int centredTextX(int length);
