// X errors about a window that is gone, on a real X server (Xvfb in CI). Skipped, saying why,
// where there is no display to connect to.
#include "platform/x_errors.h"

#include <gtest/gtest.h>

// After GoogleTest, whose names Xlib's macros (None, Bool, ...) would take.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <utility>
#include <vector>

namespace lpda {
namespace {

// What reached the handler installed before: error code and request code.
std::vector<std::pair<int, int>> passedOn;

int recordError(Display*, XErrorEvent* error) {
    passedOn.emplace_back(error->error_code, error->request_code);
    return 0;
}

TEST(XErrors, AnEventToAVanishedWindowIsDroppedAndEveryOtherErrorPassedOn) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        GTEST_SKIP() << "no X display to connect to: run under tools/with-display";
    }
    const XErrorHandler original = XSetErrorHandler(recordError);
    passedOn.clear();
    // Both windows install it, and a program may start its window more than once.
    tolerateEventsToVanishedWindows();
    tolerateEventsToVanishedWindows();

    const ::Window gone =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent wakeUp{};
    wakeUp.xclient.type = ClientMessage;
    wakeUp.xclient.window = gone;
    wakeUp.xclient.format = 32;
    XSendEvent(display, gone, False, NoEventMask, &wakeUp);
    XSync(display, False);
    EXPECT_EQ(passedOn, (std::vector<std::pair<int, int>>{}));

    XMapWindow(display, gone);
    XSync(display, False);
    EXPECT_EQ(passedOn, (std::vector<std::pair<int, int>>{{BadWindow, X_MapWindow}}));

    XSetErrorHandler(original);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace lpda
