// What the game's own screens draw with, besides the match's pictures: colours, centred and
// wrapped text in the game's font, filled boxes, and the game's name in large letters made of
// shots. The caller holds the screen.
#pragma once

#include <cstdint>
#include <string>

#include "match/draw.h"

inline constexpr uint32_t FRONT_WHITE = 0xFFFFFFFFu;
inline constexpr uint32_t FRONT_GREY = 0xFFA0A0A0u;
inline constexpr uint32_t FRONT_YELLOW = 0xFFFFFF00u;
inline constexpr uint32_t FRONT_RED = 0xFFFF4040u;
inline constexpr uint32_t FRONT_GREEN = 0xFF00FF00u;
inline constexpr uint32_t FRONT_BLUE = 0xFF4080FFu;
inline constexpr uint32_t FRONT_PANEL = 0xFF000000u;
inline constexpr uint32_t FRONT_PANEL_EDGE = 0xFF8080A0u;

inline constexpr int GLYPH = 8;         // a character's cell
inline constexpr int LINE_HEIGHT = 12;  // from one line of text to the next

// The colour each tank's texts are written in.
uint32_t colourOfTank(TankColour colour);

void drawCentred(const char* text, int y, uint32_t colour);

// text cut into lines of at most columns characters, at its ", " where it can; the lines drawn from
// (x, y) down. Their number.
int drawWrapped(const std::string& text, int x, int y, int columns, uint32_t colour);

// A box of colour with an edge of one pixel in edge.
void drawBox(int x, int y, int width, int height, uint32_t colour, uint32_t edge);

// text in letters of the font's size times six, each of the font's pixels one shot's picture.
void drawShotLetters(const MatchAssets& assets, const char* text, int x, int y);
inline constexpr int SHOT_LETTER_SIZE = 6 * GLYPH;
