// The screen shown when a match ends.
#pragma once

#include <cstdint>

inline constexpr int RESULT_MESSAGE_Y = 235;
inline constexpr int RESULT_PROMPT_Y = 463;
inline constexpr uint32_t RESULT_GREEN = 0xFF00FF00u;
inline constexpr uint32_t RESULT_BLUE = 0xFF0000FFu;
inline constexpr uint32_t RESULT_WHITE = 0xFFFFFFFFu;
inline constexpr int RESULT_POLL_MS = 30;
inline constexpr const char* RESULT_PROMPT =
    "Pritisni SPACE za novu igru ili ESC za izlazak iz programa!";

// Replaces the screen by message in the winner's colour and a prompt, then waits: returns on
// SPACE, ends the program with exit code 0 on ESC.
void showResult(const char* message, int32_t winner);

// Where a text of length characters starts so that it stands centred on the screen.
int centredTextX(int length);
