/*
 * Sends a window the WM_DELETE_WINDOW message over a display connection opened for this one call,
 * so the window's own program does the closing.
 */
#include "WindowClose.h"

// Last: Xlib's macros would rename what the other headers declare.
#include <X11/Xlib.h>

namespace WebShellProgramTest {

bool requestClose(const QString& windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId.toULong();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    // Closing the display flushes the queued event, which might otherwise never leave this
    // process.
    XCloseDisplay(display);
    return sent != 0;
}

}  // namespace WebShellProgramTest
