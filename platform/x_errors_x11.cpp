#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include "platform/x_errors.h"

namespace lpda {

namespace {

XErrorHandler previousHandler = nullptr;

int ignoreEventsToVanishedWindows(Display* display, XErrorEvent* error) {
    // An event for a window that no longer exists has nobody left to reach.
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
        return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

void tolerateEventsToVanishedWindows() {
    const XErrorHandler previous = XSetErrorHandler(ignoreEventsToVanishedWindows);
    if (previous != ignoreEventsToVanishedWindows) {
        previousHandler = previous;
    }
}

}  // namespace lpda
