// The window manager's request to close a window (a WM_DELETE_WINDOW message), as its close button
// sends it, for the window tests. Apart from the other helpers: Xlib's names clash with
// GoogleTest's, so only this file's own source includes it.
#pragma once

#include <string>

namespace windowclose {

// Sends the request to the window (by its id, as xdotool prints it) on display; false when the
// display could not be reached or the message not sent.
bool askToClose(const std::string& display, const std::string& windowId);

}  // namespace windowclose
