/*
 * Drives X windows by running xdotool and import as child processes and turns their output into
 * window ids and palette-indexed pictures. A test first finds a window id, then passes it to the
 * calls that send keys or take pictures. Pictures go through one file in the scratch folder, are
 * decoded and scaled down to 640 x 480, and are compared until two in a row agree. A picture that
 * cannot be taken yields an empty result to retry, whereas one that breaks the scaling or palette
 * rules throws.
 */
#include "tests/e2e/x_display.h"

#include <png.h>
#include <stdlib.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/child_process.h"
#include "tests/e2e/running_program.h"

namespace lpda::e2e {

namespace {

// The standard VGA palette, written out here rather than taken from the program, so that a
// wrong colour in the program cannot pass unseen.
constexpr std::array<Rgb, 16> standardVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct ToolRun {
    bool ok = false;
    std::string output;  // standard output and error together
};

// Every tool gets a deadline: a screenshot of a window that vanishes while it is taken can
// leave import waiting for ever, and the caller retries a failed run anyway.
constexpr const char* toolDeadlineSeconds = "5";

// {"xdotool", "version"} becomes "/usr/bin/env timeout --kill-after=2 5 xdotool version": env
// looks timeout up in PATH, and a tool that ignores the end signal after 5 seconds is killed 2
// seconds later. A run cut off this way has a nonzero status, so ok stays false just as for a tool
// that failed.
ToolRun runTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"/usr/bin/env", "timeout", "--kill-after=2", toolDeadlineSeconds});
    ToolRun run;
    const ChildResult result =
        runChildProcess(arguments, [&](std::string_view bytes) { run.output.append(bytes); });
    run.ok = result.started && result.exitStatus == 0;
    return run;
}

std::string hexColour(Rgb rgb) {
    // Six digits and the terminating null fit, as colours here are 24-bit values; 0x0000AA gives
    // "0000AA", leading zeros kept.
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb));
    return text;
}

// The position in the table is the colour number: 0xAA5500 gives 6. -1 means the colour is not in
// the palette.
int colourNumber(Rgb rgb) {
    for (std::size_t i = 0; i < standardVga.size(); ++i) {
        if (standardVga[i] == rgb) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

std::optional<std::string> whyNoDesktop() {
    const char* display = ::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "no X display (DISPLAY is not set): run under xvfb-run (tools/with-display)";
    }
    if (!runTool({"xdotool", "version"}).ok) {
        return "xdotool is not installed (tools/install-deps installs it)";
    }
    if (!runTool({"import", "-version"}).ok) {
        return "ImageMagick's import is not installed (tools/install-deps installs it)";
    }
    return std::nullopt;
}

IndexedScreen indexedScreenFromPng(const std::filesystem::path& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, png.c_str()) == 0) {
        throw E2eError("cannot read the screenshot " + png.string() + ": " + image.message);
    }
    // Set between the two libpng calls: the first fills in the size, and the format then decides
    // both the conversion to three bytes per pixel and the value of PNG_IMAGE_SIZE.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        throw E2eError("cannot decode the screenshot " + png.string() + ": " + image.message);
    }
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    IndexedScreen screen;
    // The division rounds down, so the products are compared with the real size: 1280 x 960 gives
    // scale 2 and passes, 1300 wide also gives 2 but fails as 1280 differs, and 600 wide gives 0.
    screen.scale = width / 640;
    if (screen.scale < 1 || width != 640 * screen.scale || height != 480 * screen.scale) {
        std::ostringstream why;
        why << "the window is " << width << " x " << height
            << " pixels, not a whole multiple of 640 x 480";
        throw E2eError(why.str());
    }
    const auto at = [&](int x, int y) {
        // Rows are packed without padding, three bytes a pixel: at width 1280, pixel (2, 1) starts
        // at (1280 + 2) * 3 = 3846.
        const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
        return static_cast<Rgb>(rgb[offset] << 16 | rgb[offset + 1] << 8 | rgb[offset + 2]);
    };
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The top left window pixel speaks for its block; the loops below hold the others
            // against it. At scale 2, screen pixel (3, 5) covers window pixels (6, 10) to (7, 11).
            const Rgb colour = at(x * screen.scale, y * screen.scale);
            // Integer scaling repeats each pixel: anything else in a block is a blurred or
            // shifted picture.
            for (int dy = 0; dy < screen.scale; ++dy) {
                for (int dx = 0; dx < screen.scale; ++dx) {
                    if (at(x * screen.scale + dx, y * screen.scale + dy) != colour) {
                        std::ostringstream why;
                        why << "screen pixel (" << x << ", " << y << ") is not one colour over its "
                            << screen.scale << " x " << screen.scale << " window pixels";
                        throw E2eError(why.str());
                    }
                }
            }
            const int number = colourNumber(colour);
            if (number < 0) {
                std::ostringstream why;
                why << "screen pixel (" << x << ", " << y << ") has the colour #"
                    << hexColour(colour) << ", which is not in the VGA palette";
                throw E2eError(why.str());
            }
            screen.pixels[static_cast<std::size_t>(y) * 640 + x] =
                static_cast<std::uint8_t>(number);
        }
    }
    return screen;
}

std::optional<std::string> Desktop::findWindow(std::string_view name,
                                               std::optional<pid_t> pid) const {
    std::vector<std::string> arguments{"xdotool", "search", "--onlyvisible"};
    if (pid) {
        arguments.push_back("--pid");
        arguments.push_back(std::to_string(*pid));
    }
    arguments.push_back("--name");
    // The anchors make the pattern cover the whole title, so a window whose title merely contains
    // the name does not match.
    arguments.push_back("^" + std::string(name) + "$");
    const ToolRun run = runTool(arguments);
    if (!run.ok) {
        return std::nullopt;  // xdotool says so with status 1 when nothing matches
    }
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // The output mixes in standard error, so lines that are not purely digits are taken for
        // messages and skipped. With several matches the first id wins.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0 &&
            line.find_first_not_of("0123456789") == std::string::npos) {
            return line;
        }
    }
    return std::nullopt;
}

std::string Desktop::describeWindows(std::string_view name) const {
    const char* display = ::getenv("DISPLAY");
    std::string text = "on display " + std::string(display != nullptr ? display : "(none)") + ":";
    // Searched twice, with and without the visibility filter, so that a window that exists but is
    // not shown can be told from one that is missing.
    const ToolRun all = runTool({"xdotool", "search", "--name", "^" + std::string(name) + "$"});
    const ToolRun visible =
        runTool({"xdotool", "search", "--onlyvisible", "--name", "^" + std::string(name) + "$"});
    std::istringstream lines(all.output);
    bool any = false;
    for (std::string id; std::getline(lines, id);) {
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        any = true;
        std::string pid = runTool({"xdotool", "getwindowpid", id}).output;
        // Strips the trailing newline: "4242\n" becomes "4242". For empty output npos + 1 wraps to
        // 0 and the erase does nothing.
        pid.erase(pid.find_last_not_of("\n") + 1);
        text += " window " + id + " (process " + pid + ", " +
                (visible.output.find(id) != std::string::npos ? "visible" : "not visible") + ")";
    }
    return any ? text : text + " no window named " + std::string(name);
}

void Desktop::press(const std::string& window, const std::vector<std::string>& keys) const {
    // Focus and keys go in one xdotool run, in this order, because key is given no window and
    // sends to whichever has the focus. The delay is in milliseconds between keys.
    std::vector<std::string> arguments{"xdotool", "windowfocus", window, "key", "--delay", "40"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    const ToolRun run = runTool(arguments);
    if (!run.ok) {
        throw E2eError("xdotool could not press keys in window " + window + ": " + run.output);
    }
}

void Desktop::type(const std::string& window, std::string_view text) const {
    // The text is a single argument, so its spaces are typed as they stand.
    const ToolRun run =
        runTool({"xdotool", "windowfocus", window, "type", "--delay", "40", std::string(text)});
    if (!run.ok) {
        throw E2eError("xdotool could not type in window " + window + ": " + run.output);
    }
}

std::optional<IndexedScreen> Desktop::shoot(const std::string& window) const {
    // The file name is reused for each picture, so the old one is removed first; otherwise the
    // exists check below could accept a stale picture. A missing file is no error here.
    const std::filesystem::path file = scratch_ / "window.png";
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (!runTool({"import", "-window", window, "png:" + file.string()}).ok ||
        !std::filesystem::exists(file)) {
        return std::nullopt;
    }
    return indexedScreenFromPng(file);
}

// Keeps the last picture that passed ready as the candidate and returns when the next one taken
// equals it in scale and pixels. For pictures A, B, B that all pass, A is replaced by B and the
// third ends the wait. A failed shot leaves the candidate in place.
testing::ScreenReader Desktop::awaitSteadyScreen(
    const std::string& window, std::string_view what,
    const std::function<bool(const testing::ScreenReader&)>& ready,
    const std::function<void()>& stillRunning, std::chrono::steady_clock::duration patience,
    std::chrono::milliseconds pause) const {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    std::optional<IndexedScreen> candidate;
    std::string lastDump = "(no picture taken)";
    for (;;) {
        stillRunning();
        if (auto shot = shoot(window)) {
            testing::ScreenReader screen(shot->view());
            lastDump = screen.dump();
            if (!ready(screen)) {
                // A picture that fails ready breaks the run, so the two equal ones must not have
                // an unready one between them.
                candidate.reset();
            } else if (candidate && *candidate == *shot) {
                return screen;
            } else {
                candidate = std::move(shot);
            }
        }
        // Tested after the shot, so at least one picture is tried even with no patience. The
        // deadline also ends the wait for a screen that passes ready but keeps changing.
        if (std::chrono::steady_clock::now() >= giveUp) {
            throw E2eError("no screen with " + std::string(what) +
                           " appeared; the last one read:\n" + lastDump);
        }
        // With a candidate in hand the next picture follows without a pause, as only the
        // comparison is still needed.
        if (!candidate) {
            std::this_thread::sleep_for(pause);
        }
    }
}

}  // namespace lpda::e2e
