// The SDL backend's pure parts: the scancode table and where the picture sits on the output.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/screen_state.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/picture.h"

namespace {

using platform::setOneCode;

// One expected pair: the key as SDL numbers it and the set-1 code it must give.
struct KeyCase {
  SDL_Scancode scancode;
  int code;
};

// Letters follow the key's place on the board, row by row, not the alphabet.
TEST(SdlKeymap, LettersAndDigitsByPosition) {
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  // Codes of Q, A and Z. Within a row they rise by one per key, so S, second in its row, is 30 + 1
  // = 31.
  const int firstCodes[] = {16, 30, 44};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i] != '\0'; ++i) {
      const char letter = rows[row][i];
      // SDL numbers the letters alphabetically without gaps, so the offset from 'A' gives the
      // scancode whatever the letter's place on the board.
      const SDL_Scancode scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (letter - 'A'));
      EXPECT_EQ(setOneCode(scancode), firstCodes[row] + i) << "letter " << letter;
    }
  }
  for (int digit = 1; digit <= 9; ++digit) {
    // SDL's digits run from 1 to 9 and then 0, so 1 is the first of them and gives code 2, and 9
    // gives 10.
    const SDL_Scancode scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + digit - 1);
    EXPECT_EQ(setOneCode(scancode), digit + 1) << "digit " << digit;
  }
  // Zero stands after 9 on the board and takes the next code. The rule digit + 1 would give it 1,
  // which is Escape.
  EXPECT_EQ(setOneCode(SDL_SCANCODE_0), 11);
}

TEST(SdlKeymap, NamedKeys) {
  // The keypad runs unbroken from 71 to 83, row by row with minus and plus closing the first two
  // rows. F11 and F12 therefore do not follow F10's 68 but sit at 87 and 88.
  const KeyCase cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_RETURN, 28},      {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_LSHIFT, 42},      {SDL_SCANCODE_RSHIFT, 54},
      {SDL_SCANCODE_LALT, 56},      {SDL_SCANCODE_F1, 59},          {SDL_SCANCODE_F10, 68},
      {SDL_SCANCODE_F11, 87},       {SDL_SCANCODE_F12, 88},         {SDL_SCANCODE_BACKSPACE, 14},
      {SDL_SCANCODE_TAB, 15},       {SDL_SCANCODE_SLASH, 53},       {SDL_SCANCODE_CAPSLOCK, 58},
      {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_8, 72},        {SDL_SCANCODE_KP_9, 73},
      {SDL_SCANCODE_KP_MINUS, 74},  {SDL_SCANCODE_KP_4, 75},        {SDL_SCANCODE_KP_5, 76},
      {SDL_SCANCODE_KP_6, 77},      {SDL_SCANCODE_KP_PLUS, 78},     {SDL_SCANCODE_KP_1, 79},
      {SDL_SCANCODE_KP_2, 80},      {SDL_SCANCODE_KP_3, 81},        {SDL_SCANCODE_KP_0, 82},
      {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_KP_MULTIPLY, 55},
  };
  for (const KeyCase& key : cases) {
    EXPECT_EQ(setOneCode(key.scancode), key.code) << SDL_GetScancodeName(key.scancode);
  }
}

// The game steers with the arrows and fires with either Ctrl: the extended keys must read as the
// keypad and left-hand keys they share a code with.
TEST(SdlKeymap, ExtendedKeysFoldOntoTheirBaseCodes) {
  // The arrows take the codes of keypad 8, 4, 6 and 2, keypad Enter takes Return's 28, and keypad
  // divide takes the slash key's 53. Once folded, the two keys of such a pair cannot be told apart
  // by code.
  const KeyCase cases[] = {
      {SDL_SCANCODE_UP, 72},       {SDL_SCANCODE_LEFT, 75},      {SDL_SCANCODE_RIGHT, 77},
      {SDL_SCANCODE_DOWN, 80},     {SDL_SCANCODE_HOME, 71},      {SDL_SCANCODE_END, 79},
      {SDL_SCANCODE_PAGEUP, 73},   {SDL_SCANCODE_PAGEDOWN, 81},  {SDL_SCANCODE_INSERT, 82},
      {SDL_SCANCODE_DELETE, 83},   {SDL_SCANCODE_RCTRL, 29},     {SDL_SCANCODE_RALT, 56},
      {SDL_SCANCODE_KP_ENTER, 28}, {SDL_SCANCODE_KP_DIVIDE, 53},
  };
  for (const KeyCase& key : cases) {
    EXPECT_EQ(setOneCode(key.scancode), key.code) << SDL_GetScancodeName(key.scancode);
  }
  EXPECT_EQ(setOneCode(SDL_SCANCODE_LCTRL), setOneCode(SDL_SCANCODE_RCTRL));
}

TEST(SdlKeymap, EveryCodeFitsTheKeyTable) {
  // Goes through the whole scancode range and not just the named keys, because a code has to be a
  // valid index into a table of KEY_COUNT entries.
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const int code = setOneCode(static_cast<SDL_Scancode>(scancode));
    EXPECT_GE(code, 0) << scancode;
    EXPECT_LT(code, platform::KEY_COUNT) << scancode;
  }
}

TEST(SdlKeymap, UnknownScancodesGiveNoCode) {
  // The last two are the highest scancode in SDL's range and the first one past it. The second
  // must give 0 like any unknown key, without a read beyond the end of a table.
  const SDL_Scancode unknown[] = {SDL_SCANCODE_UNKNOWN,
                                  SDL_SCANCODE_MUTE,
                                  SDL_SCANCODE_AUDIONEXT,
                                  SDL_SCANCODE_AC_BACK,
                                  SDL_SCANCODE_MODE,
                                  static_cast<SDL_Scancode>(SDL_NUM_SCANCODES - 1),
                                  static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)};
  for (const SDL_Scancode scancode : unknown) EXPECT_EQ(setOneCode(scancode), 0) << scancode;
}

// An output size and the rectangle expected for it, with x and y as the picture's top left corner
// on that output.
struct PlaceCase {
  int outputWidth, outputHeight;
  int x, y, width, height;
};

TEST(SdlPicture, WholeStepsWhereTheyFitAndScaledDownBelow) {
  // The picture is 640x480. For 1920x1080 the width allows three steps and the height two, so two
  // win: 1280x960, with (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60 as borders. Below full
  // size, 800x400 gives 640 * 400 / 480 = 533 wide, and the odd pixel of the border is dropped: x
  // is 133. At 1x1 the height would be 0.75, yet one whole pixel has to remain.
  const PlaceCase
      cases[] =
          {
              {640, 480, 0, 0, 640, 480},        // one to one
              {1920, 1080, 320, 60, 1280, 960},  // twice, wide borders at the sides
              {1600, 1000, 160, 20, 1280, 960},
              {1280, 1024, 0, 32, 1280, 960},      // 5:4, borders above and below
              {1279, 959, 319, 239, 640, 480},     // just short of twice: once, not 1.99 times
              {3840, 2160, 640, 120, 2560, 1920},  // 4K: four times, the height decides
              {1024, 768, 192, 144, 640, 480},
              {320, 240, 0, 0, 320, 240},  // smaller than the picture: scaled down, aspect kept
              {800, 400, 133, 0, 533, 400},
              {400, 600, 0, 150, 400, 300},
              {1, 1, 0, 0, 1, 1},
          };
  for (const PlaceCase& c : cases) {
    const SDL_Rect rect = platform::pictureRect(c.outputWidth, c.outputHeight);
    EXPECT_EQ(rect.x, c.x) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(rect.y, c.y) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(rect.w, c.width) << c.outputWidth << "x" << c.outputHeight;
    EXPECT_EQ(rect.h, c.height) << c.outputWidth << "x" << c.outputHeight;
  }
}

TEST(SdlPicture, EmptyOutputGivesEmptyRect) {
  // Only the width is zero, yet the height must be zero too, although 480 rows would fit. The
  // position is left unchecked, as it means nothing for an empty rectangle.
  const SDL_Rect rect = platform::pictureRect(0, 480);
  EXPECT_EQ(rect.w, 0);
  EXPECT_EQ(rect.h, 0);
}

}  // namespace
