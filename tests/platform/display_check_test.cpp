/*
 * Checks how a driver that shows nothing is told apart from one that was asked for. Both tests
 * walk a table of cases and pass the environment in as a DisplayEnvironment value, so no
 * environment variable is set here. missingDisplay gets the driver in use together with that
 * environment and answers with a message or nothing; onlyBlindDriversAsked judges the request
 * alone. A request is a comma-separated list of names, matched without regard to case.
 */
#include "platform/display_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lpda {
namespace {

TEST(MissingDisplay, OnlyADriverThatShowsNothingUnaskedForIsRefused) {
    struct Case {
        const char* driver;  // the one SDL started
        DisplayEnvironment environment;
        // Empty when the driver is accepted, otherwise the exact wording of the refusal.
        std::optional<std::string> expected;
    };
    // Expected when both display variables are unset or empty, since an empty DISPLAY counts as
    // none.
    const std::optional<std::string> noDisplaySet = "no display (DISPLAY is not set)";
    const Case cases[] = {
        // A display: whatever driver shows it.
        {"x11", {.x11Display = ":0"}, std::nullopt},
        {"wayland", {.waylandDisplay = "wayland-0"}, std::nullopt},
        {"KMSDRM", {}, std::nullopt},
        // SDL fell back to its offscreen driver.
        {"offscreen", {}, noDisplaySet},
        {"offscreen", {.x11Display = "", .waylandDisplay = ""}, noDisplaySet},
        {"offscreen", {.x11Display = ":7"}, "no display (the X display :7 cannot be opened)"},
        {"offscreen",
         {.waylandDisplay = "wayland-1"},
         "no display (the Wayland display wayland-1 cannot be reached)"},
        {"", {}, noDisplaySet},
        // Asked for: tests and benchmarks run without a screen on purpose.
        {"offscreen", {.videoDriver = "offscreen"}, std::nullopt},
        {"dummy", {.videoDriver = "dummy"}, std::nullopt},
        {"offscreen", {.videoDriver = "OffScreen"}, std::nullopt},
        {"offscreen", {.videoDriver = "x11,offscreen"}, std::nullopt},
        // Another one asked for does not ask for this one.
        {"offscreen", {.videoDriver = "x11,wayland"}, noDisplaySet},
        {"dummy", {.videoDriver = "offscreen"}, noDisplaySet},
        {"offscreen", {.videoDriver = "offscreenx"}, noDisplaySet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.driver << ", SDL_VIDEODRIVER "
                     << (c.environment.videoDriver ? c.environment.videoDriver : "unset"));
        EXPECT_EQ(missingDisplay(c.driver, c.environment), c.expected);
    }
}

TEST(MissingDisplay, NoWindowToComeOnlyWhenEveryDriverAskedForShowsNothing) {
    struct Case {
        const char* asked;
        bool blind;
    };
    // True needs at least one name and no entry that can show a window: x11 beside offscreen makes
    // it false in either order, and an unset or empty request is false as well.
    const Case cases[] = {
        {nullptr, false},         {"", false},
        {"dummy", true},          {"offscreen", true},
        {"DUMMY", true},          {"dummy,offscreen", true},
        {"x11", false},           {"x11,offscreen", false},
        {"offscreen,x11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked ? c.asked : "unset");
        EXPECT_EQ(onlyBlindDriversAsked({.videoDriver = c.asked}), c.blind);
    }
}

}  // namespace
}  // namespace lpda
