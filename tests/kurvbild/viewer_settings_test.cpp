// The viewer's placement in its window, its settings from the environment and its command line.
#include "kurvbild/viewer_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kurvbild/command_line.h"
#include "kurvbild/viewport.h"

namespace kurvbild {

// GoogleTest finds this overload by argument-dependent lookup, so it stands in the namespace of
// the type and outside the unnamed one below. A failed comparison then reads as "1280 x 960 at
// (10, 20)".
void PrintTo(const ScreenRect& rect, std::ostream* out) {
    *out << rect.width << " x " << rect.height << " at (" << rect.x << ", " << rect.y << ")";
}

// This also serves the std::optional<WindowPosition> values below, because GoogleTest prints an
// optional through the printer of what it holds.
void PrintTo(const WindowPosition& position, std::ostream* out) {
    // A centred position prints no coordinates, so a failure caused by differing x or y would not
    // show them here.
    if (position.centred) {
        *out << "centred";
    } else {
        *out << "(" << position.x << ", " << position.y << ")";
    }
}

namespace {

struct FitCase {
    int outputWidth;
    int outputHeight;
    ScreenRect expected;
};

TEST(FitScreen, LargestWholeScaleCentredWithBlackBars) {
    // The picture is 640 x 480. For 1300 x 1000 both quotients give scale 2, and the offsets are
    // (1300 - 1280) / 2 = 10 and (1000 - 960) / 2 = 20. An odd remainder rounds down: (1279 - 640)
    // / 2 = 319. Under scale 1 the shape is kept, so 300 high gives 300 x 640 / 480 = 400 wide. A
    // side never shrinks to 0 while there is output, and without output the rectangle is the
    // default one.
    const std::vector<FitCase> cases = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1300, 1000, {10, 20, 1280, 960}},
        {2000, 960, {360, 0, 1280, 960}},   // bars left and right
        {1280, 1500, {0, 270, 1280, 960}},  // bars above and below
        {1279, 959, {319, 239, 640, 480}},  // just short of scale 2
        {3840, 2160, {640, 120, 2560, 1920}},
        {320, 240, {0, 0, 320, 240}},    // too small: shrunk, same shape
        {641, 300, {120, 0, 400, 300}},  // shrunk to the height
        {300, 479, {0, 127, 300, 225}},  // shrunk to the width
        {1, 1, {0, 0, 1, 1}},
        {0, 480, {}},
        {640, -1, {}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.outputWidth) + " x " + std::to_string(c.outputHeight));
        EXPECT_EQ(fitScreen(c.outputWidth, c.outputHeight), c.expected);
    }
}

TEST(LargestScale, FitsTheAreaAndIsAtLeastOne) {
    struct ScaleCase {
        int width;
        int height;
        int scale;
    };
    // The smaller quotient decides: 1920 x 1032 holds the width three times but the height only
    // twice, so 2. An area too small for one picture still gives 1, where fitScreen shrinks the
    // picture instead.
    const std::vector<ScaleCase> cases = {
        {1920, 1032, 2}, {1280, 1024, 2}, {1279, 1024, 1}, {2560, 1392, 2},
        {3840, 2112, 4}, {640, 480, 1},   {300, 200, 1},   {0, 0, 1},
    };
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(largestScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
    }
}

TEST(WindowSettings, ScaleIsAWholeNumberFrom1To16) {
    // Spaces around the number and a plus sign are accepted, but the whole text must be the
    // number. The last value does not fit a 32-bit int and must be refused, not wrapped or clamped
    // to 16.
    const std::vector<std::pair<const char*, std::optional<int>>> cases = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"2", 2},
        {" 3 ", 3},
        {"+4", 4},
        {"16", 16},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"17", std::nullopt},
        {"2x", std::nullopt},
        {"1.5", std::nullopt},
        {"two", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        // An unset variable arrives as null and is labelled "(unset)", which keeps it apart from
        // the empty string in a failure.
        EXPECT_EQ(requestedWindowScale(value), expected)
            << "LPDA_WINDOW_SCALE=" << (value ? value : "(unset)");
    }
}

TEST(WindowSettings, FullScreenOnlyFor1) {
    // "11" guards against a test of the first character alone.
    const std::vector<std::pair<const char*, bool>> cases = {
        {nullptr, false}, {"", false},    {"1", true},   {" 1", true},
        {"0", false},     {"yes", false}, {"11", false},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(fullScreenRequested(value), expected)
            << "LPDA_FULLSCREEN=" << (value ? value : "(unset)");
    }
}

TEST(WindowSettings, PositionIsXCommaYOrCentre) {
    // Negative coordinates are valid, as for a screen to the left of the main one. Exactly two
    // numbers are needed, so a third part refuses the whole text instead of being dropped.
    const std::vector<std::pair<const char*, std::optional<WindowPosition>>> cases = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"10,20", WindowPosition{.x = 10, .y = 20}},
        {" 10 , 20 ", WindowPosition{.x = 10, .y = 20}},
        {"-1920,0", WindowPosition{.x = -1920, .y = 0}},
        {"center", WindowPosition{.centred = true}},
        {"10", std::nullopt},
        {"10,", std::nullopt},
        {",20", std::nullopt},
        {"a,b", std::nullopt},
        {"10,20,30", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(requestedWindowPosition(value), expected)
            << "SDL_VIDEO_WINDOW_POS=" << (value ? value : "(unset)");
    }
}

TEST(CommandLine, ShowsOrSavesTheChart) {
    using Action = Command::Action;
    struct LineCase {
        std::vector<std::string_view> arguments;
        Action action;
        std::string file;
    };
    // The arguments come without the program's name, so an empty list is a plain start. A file
    // name counts only after --save, and neither a missing, an empty nor a second name is
    // accepted.
    const std::vector<LineCase> cases = {
        {{}, Action::ShowChart, ""},
        {{"--save", "chart.png"}, Action::SaveChart, "chart.png"},
        {{"--save", "docs/a b.png"}, Action::SaveChart, "docs/a b.png"},
        {{"--help"}, Action::ShowHelp, ""},
        {{"-h"}, Action::ShowHelp, ""},
        {{"--save"}, Action::Refuse, ""},
        {{"--save", ""}, Action::Refuse, ""},
        {{"--save", "a.png", "b.png"}, Action::Refuse, ""},
        {{"/C"}, Action::Refuse, ""},
        {{"chart.png"}, Action::Refuse, ""},
    };
    for (const LineCase& c : cases) {
        std::string line;
        for (std::string_view argument : c.arguments) {
            // The brackets make an empty argument, or one with a space in it, visible in the
            // trace.
            line += " [" + std::string(argument) + "]";
        }
        SCOPED_TRACE("kurvbild" + line);
        const Command command = parseCommandLine(c.arguments);
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.file, c.file);
        // The problem text is filled exactly when the action is Refuse, so an accepted line must
        // leave it empty.
        EXPECT_EQ(command.problem.empty(), c.action != Action::Refuse) << command.problem;
    }
}

}  // namespace
}  // namespace kurvbild
