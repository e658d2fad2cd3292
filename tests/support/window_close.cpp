/*
 * Opens a connection to the display for a single call, sends the window a client message over it
 * and closes it again.
 */
#include "support/window_close.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace windowclose {

bool askToClose(const std::string& display, const std::string& windowId) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::strtoul(windowId.c_str(), nullptr, 10));
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  // XSendEvent only puts the request in Xlib's buffer; this round trip has the server process it
  // before the connection goes.
  XSync(x, False);
  XCloseDisplay(x);
  return sent != 0;
}

}  // namespace windowclose
