// The SDL backend's window and what it shows: opening and closing SDL's video, full screen and
// window, the title and pointer, and presenting the screen. Everything here runs on the service
// thread alone (see service.cpp).
#pragma once

#include <cstdint>

#include "platform/screen_state.h"

namespace platform::sdl {

// Starts SDL's video and shows the window, full screen first when asked. False when no display
// that shows pictures can be had (SDL's offscreen and dummy drivers show nothing).
bool openDisplay(bool fullScreen);
void closeDisplay();
bool displayOpen();
// The socket on which the window system's events arrive, for waiting on it; -1 when there is none
// known (another window system than X11).
int windowSystemConnection();
// Events that the window system's library has read from the socket already (while waiting for a
// reply, say) but SDL has not taken yet: they no longer show on the socket.
bool windowSystemEventsQueued();

void setTitle(const char* title);
void setPointerVisible(bool visible);
void toggleFullScreen();

// The window's content is lost or moved (exposed, resized, another display): the next present
// draws all of it.
void needRepaint();

// With the screen's mutex held: copies the rows marked changed into the display's own picture and
// clears their marks. Quick, so that the program is held up as little as possible.
void takeChangedRows(SharedScreen& screen);

// Outside the screen's lock: shows the rows taken since the last present, or the whole window
// when it needs repainting. Does nothing, and presents nothing, when neither is the case.
void present();

// How many presents were made, for the probe that tests the display path.
uint64_t presentCount();

}  // namespace platform::sdl
