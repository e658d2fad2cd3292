// The graphics-and-input service: the one door between the program and the machine. Everything is
// drawn in software into the 640 x 480 screen of 32-bit words; a backend only shows that screen and
// feeds keys and time. The game cannot tell which backend it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image_type/image.h"

// --- The screen
// -----------------------------------------------------------------------------------

// Opens the one screen: only 640 x 480 at 32 bits per pixel is supported. fullScreen != 0 tries
// full screen first and falls back to a window. Every pixel starts as opaque black. Returns 0 when
// the screen is open, 1 otherwise (the game does not test it).
int openScreen(int width, int height, int bitsPerPixel, int pages, int fullScreen, int refreshRate);

// The title shown at once; at most 127 characters are kept.
void setWindowTitle(const char* title);

// Only visibility is honoured: (-1, -1, 0, -1) hides the pointer over the screen. A position or
// clip of -1 means "unchanged".
void setMouse(int x, int y, int visible, int clip);

// The program's hold on the screen, a flag and not a counter: locking a locked screen does nothing,
// one unlock releases it. While held, the display is not updated and key states do not change.
// Drawing or key reads outside the hold take the lock for that one call.
void lockScreen();
// Marks rows firstRow..lastRow changed; (-1, -1) marks every row.
void unlockScreen(int firstRow, int lastRow);

// Every screen pixel becomes 0xFF000000.
void clearScreen();

// --- Drawing
// --------------------------------------------------------------------------------------

enum DrawMode {
  DRAW_OPAQUE = 0,  // all 32 bits of every pixel copied, MASK_COLOR included
  DRAW_TRANSPARENT =
      1,  // pixels whose low 24 bits are 0xFF00FF skipped, the rest written with alpha 0
};

// Draws image with its top-left corner at (x, y) rounded half away from zero, clipped to the
// target. A null image draws nothing.
void drawImage(const Image* image, float x, float y, DrawMode mode);
void drawImageOnto(Image* target, const Image* image, float x, float y, DrawMode mode);

// Text in the built-in 8 x 8 font, one glyph per byte value, top-left of the first cell at (x, y).
// Only the glyphs' set pixels are written, in colour exactly as given; clipped to the screen.
void drawText(const char* text, int x, int y, uint32_t colour);

// --- Input, time and the end
// ----------------------------------------------------------------------

// -1 while the key with this PC set-1 scan code is down, else 0. Extended keys read as their base
// codes. A key pressed and released since the last read of it still reads as down once.
int keyState(int scanCode);

// Forgets the presses that were released before the program read them, and the text typed; keys
// held now still read as down. For a change of screen, after which earlier presses no longer mean
// anything.
void forgetKeyPresses();

// Seconds from a high-resolution counter, arbitrary origin.
double timerSeconds();

// A plain pause of ms milliseconds (0 returns at once) that no key shortens. Every call ends one
// tick of the program's loop, when sources other than the devices set their inputs
// (platform/input/door.h).
void sleepMs(int ms);

// Closes the screen and ends the process with code.
[[noreturn]] void endProgram(int code);

// Runs the program's work. A backend with a window serves the display from the calling thread (the
// process's main thread, which some systems demand) and runs work on a thread of its own; the
// headless backend simply calls work. Returns work's result.
int runProgram(int (*work)());

// --- Images
// ---------------------------------------------------------------------------------------

// A new width x height image of the screen's bytes per pixel, every word (row padding included)
// MASK_COLOR, rows rounded up to 16 bytes. Null before the screen is open, for sizes of 0 or below,
// or when the block can't be had.
Image* createImage(int32_t width, int32_t height);
// The same image with only its row padding MASK_COLOR: the pixel words are left as the allocator
// gives them, for a decoder that writes every one of them itself. Writing a word that is written
// again at once costs a large picture a pass over memory.
Image* createImageUnfilled(int32_t width, int32_t height);
// Releases an image from createImage or a loader; null is ignored.
void destroyImage(Image* image);

// The picture of an uncompressed BMP file already open and standing at its start, in a new image
// of the header's size. Null when the header gives a width or height of 0 or below (a top-down
// file's negative height included), a picture beyond imageSizeLimit() pixels, or when the image
// can't be made. A file of a kind it does not decode (another header, depth or compression), or
// one cut short, still gives its image: every word the file does not give is MASK_COLOR. Nothing
// is read twice or sought backwards, so the file may be a pipe. The caller keeps the file and
// closes it.
Image* decodeBmpFile(std::FILE* file);

// Bytes per pixel of the open screen: 4.
int screenBytesPerPixel();

// Converts pixelCount pixels from one row format to another. Sources of 24 bits are three bytes a
// pixel, red first when sourceRgbOrder is true, else blue first; 32-bit pixels are 0xAARRGGBB
// words. 24 -> 32 writes alpha 0xFF. Returns 0, or 1 for a pair of formats it does not convert.
int convertPixelRow(const uint8_t* source, int sourceBits, uint8_t* destination,
                    int destinationBits, int pixelCount, bool sourceRgbOrder);
