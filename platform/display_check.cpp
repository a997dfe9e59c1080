/*
 * Decides from a driver name and three environment variables whether a window stays out of sight,
 * and words the reason. The variables are gathered into one struct first, and the checks read only
 * that struct, so they work equally on values filled in by hand. Both questions about the driver
 * list go through one walker that takes a yes-or-no function and ends at the first no.
 */
#include "platform/display_check.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>

namespace lpda {
namespace {

bool isSet(const char* variable) {
    return variable != nullptr && *variable != '\0';
}

// SDL compares driver names without regard to case.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can have,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

/// Calls `each` with every name of SDL_VIDEODRIVER's list, until it answers false; whether
/// every call answered true.
template <typename Each>
bool everyAskedDriver(const char* asked, Each each) {
    // "offscreen,dummy" gives two calls; an empty piece, as after a trailing comma, is passed on
    // as an empty name.
    std::string_view rest = asked;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // At the last name `comma` is npos, and substr then takes all that remains.
        if (!each(rest.substr(0, comma))) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace

DisplayEnvironment DisplayEnvironment::current() {
    // The pointers lead into the environment itself, not to copies, so use the result before these
    // variables are changed.
    return {.videoDriver = ::getenv("SDL_VIDEODRIVER"),
            .x11Display = ::getenv("DISPLAY"),
            .waylandDisplay = ::getenv("WAYLAND_DISPLAY")};
}

bool showsNothing(std::string_view driver) {
    return sameName(driver, "offscreen") || sameName(driver, "dummy");
}

bool onlyBlindDriversAsked(const DisplayEnvironment& environment) {
    // The test for a set variable comes first because a string_view must not be built from a null
    // pointer. "dummy,x11" answers false at its second name.
    return isSet(environment.videoDriver) &&
           everyAskedDriver(environment.videoDriver,
                            [](std::string_view name) { return showsNothing(name); });
}

std::optional<std::string> missingDisplay(std::string_view driver,
                                          const DisplayEnvironment& environment) {
    // An empty name must go on to the reasons below, although showsNothing answers false for it.
    if (!driver.empty() && !showsNothing(driver)) {
        return std::nullopt;
    }
    // The question is turned round: the walk breaks off when a name equals `driver`, so a false
    // result means that the driver is in the list.
    if (!driver.empty() && isSet(environment.videoDriver) &&
        !everyAskedDriver(environment.videoDriver,
                          [&](std::string_view name) { return !sameName(name, driver); })) {
        return std::nullopt;
    }
    // With both displays set, only the X display is named.
    if (isSet(environment.x11Display)) {
        return std::string("no display (the X display ") + environment.x11Display +
               " cannot be opened)";
    }
    if (isSet(environment.waylandDisplay)) {
        return std::string("no display (the Wayland display ") + environment.waylandDisplay +
               " cannot be reached)";
    }
    return "no display (DISPLAY is not set)";
}

}  // namespace lpda
