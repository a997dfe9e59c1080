// The real window, under an X server (Xvfb in CI): keys typed through the X server reach
// the queue as code page 437, and the picture on the window is the console's, scaled.
// Skipped, saying why, where there is no display to open a window on.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/font.h"
#include "platform/child_process.h"
#include "platform/sdl_device.h"
#include "tests/support/temp_dir.h"

namespace lpda {
namespace {

bool xdotoolAvailable() {
    const ChildResult probe = runChildProcess({"/usr/bin/env", "xdotool", "version"}, {});
    return probe.started && probe.exitStatus == 0;
}

/// Types through the X server as a keyboard does (XTEST): the key goes to the focused window.
void xdotoolKey(const std::string& keys) {
    std::string output;
    const ChildResult result =
        runChildProcess({"/usr/bin/env", "xdotool", "key", "--clearmodifiers", keys},
                        [&](std::string_view bytes) { output.append(bytes); });
    ASSERT_TRUE(result.started);
    ASSERT_EQ(result.exitStatus, 0) << output;
}

std::string runForOutput(const std::vector<std::string>& argv, bool* ok = nullptr) {
    std::string output;
    const ChildResult result =
        runChildProcess(argv, [&](std::string_view bytes) { output.append(bytes); });
    if (ok != nullptr) {
        *ok = result.started && result.exitStatus == 0;
    }
    return output;
}

/// The German layout, whose keys carry the umlauts (typing a character the layout lacks
/// would need a remapped key that the window may look up too late), and afterwards the
/// layout that was set before.
class GermanLayout {
  public:
    GermanLayout() {
        const std::string query = runForOutput({"/usr/bin/env", "setxkbmap", "-query"}, &ok_);
        if (!ok_) {
            return;
        }
        std::istringstream lines(query);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            const std::string field = line.substr(0, colon);
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            const std::string text = value == std::string::npos ? "" : line.substr(value);
            if (field == "layout" || field == "variant" || field == "options") {
                previous_.push_back("-" + (field == "options" ? std::string("option") : field));
                previous_.push_back(text);
            }
        }
        runForOutput({"/usr/bin/env", "setxkbmap", "de"}, &ok_);
    }
    ~GermanLayout() {
        if (!previous_.empty()) {
            std::vector<std::string> argv{"/usr/bin/env", "setxkbmap", "-option", ""};
            argv.insert(argv.end(), previous_.begin(), previous_.end());
            runForOutput(argv);
        }
    }
    GermanLayout(const GermanLayout&) = delete;
    GermanLayout& operator=(const GermanLayout&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
    std::vector<std::string> previous_;
};

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::getenv("DISPLAY") == nullptr || *::getenv("DISPLAY") == '\0') {
            GTEST_SKIP() << "no X display (DISPLAY is not set): run under xvfb-run";
        }
        try {
            device_ = std::make_unique<SdlDevice>();
            device_->viewport();  // starts the video driver
        } catch (const std::runtime_error& error) {
            GTEST_SKIP() << "no window can be opened: " << error.what();
        }
    }

    void needKeyboard() {
        if (!xdotoolAvailable()) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        layout_ = std::make_unique<GermanLayout>();
        if (!layout_->ok()) {
            GTEST_SKIP() << "the keyboard layout cannot be set (setxkbmap)";
        }
        device_->takeFocus();
        device_->discardKeys();
    }

    /// The next key, waiting for it a few seconds at most (so a lost key fails, not hangs).
    std::optional<Key> nextKey() {
        const std::uint64_t giveUp = device_->ticks() + 5 * 18;
        while (device_->ticks() < giveUp) {
            if (auto key = device_->pollKey()) {
                return key;
            }
            device_->clearKeyPressed();
            device_->waitUntil(device_->ticks() + 1);
        }
        return std::nullopt;
    }

    /// Waits (boundedly) until the key-pressed flag is set.
    bool keyDownSeen() {
        const std::uint64_t giveUp = device_->ticks() + 5 * 18;
        while (device_->ticks() < giveUp && !device_->keyPressed()) {
            device_->waitUntil(giveUp);
        }
        return device_->keyPressed();
    }

    std::unique_ptr<GermanLayout> layout_;
    std::unique_ptr<SdlDevice> device_;
};

TEST_F(Window, KeysArriveAsCodePage437) {
    needKeyboard();
    struct Case {
        const char* keys;  // as xdotool names them
        Key key;
    };
    const Case cases[] = {
        {"adiaeresis", {0x84, 0x28}}, {"odiaeresis", {0x94, 0x27}}, {"udiaeresis", {0x81, 0x1A}},
        {"Adiaeresis", {0x8E, 0x28}}, {"Odiaeresis", {0x99, 0x27}}, {"Udiaeresis", {0x9A, 0x1A}},
        {"ssharp", {0xE1, 0x0C}},     {"degree", {0xF8, 0}},        {"mu", {0xE6, 0x32}},
        {"z", {'z', 0x15}},           {"a", {'a', 0x1E}},           {"shift+a", {'A', 0x1E}},
        {"Return", {13, 0x1C}},       {"KP_Enter", {13, 0x1C}},     {"Escape", {27, 0x01}},
        {"BackSpace", {8, 0x0E}},     {"ctrl+c", {3, 0x2E}},        {"F1", {0, 0x3B}},
        {"F12", {0, 0x86}},           {"Left", {0, 0x4B}},          {"Delete", {0, 0x53}},
        {"alt+x", {0, 0x2D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        xdotoolKey(c.keys);
        const std::optional<Key> key = nextKey();
        ASSERT_TRUE(key.has_value()) << "no key arrived";
        EXPECT_EQ(key->code, c.key.code);
        // xdotool picks the key for some characters itself: only the character counts there.
        if (c.key.scan != 0) {
            EXPECT_EQ(key->scan, c.key.scan);
        }
        EXPECT_FALSE(device_->pollKey().has_value()) << "one key gave more than one";
    }
}

TEST_F(Window, ModifiersAloneSetTheKeyPressedFlagOnly) {
    needKeyboard();
    for (const char* modifier : {"shift", "ctrl", "alt"}) {
        SCOPED_TRACE(modifier);
        device_->clearKeyPressed();
        xdotoolKey(modifier);
        EXPECT_TRUE(keyDownSeen());
        EXPECT_FALSE(device_->pollKey().has_value());
    }
}

TEST_F(Window, CtrlBreakRequestsTheEndAndQueuesNothing) {
    needKeyboard();
    EXPECT_FALSE(device_->abortRequested());
    xdotoolKey("ctrl+Pause");
    EXPECT_TRUE(keyDownSeen());
    ASSERT_TRUE(device_->abortRequested());
    EXPECT_FALSE(device_->pollKey().has_value());
    // A wait for a key gives up at once from now on.
    EXPECT_FALSE(device_->waitKey().has_value());
}

TEST_F(Window, AQuitFromTheSystemActsAsTheAbortKey) {
    // SDL turns an interrupt into the quit event a window close also sends, unless the
    // signal was ignored when it started (as in a background job).
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    if (current.sa_handler == SIG_IGN || current.sa_handler == SIG_DFL) {
        GTEST_SKIP() << "SDL does not watch SIGINT in this process";
    }
    ASSERT_EQ(::raise(SIGINT), 0);
    device_->waitUntil(device_->ticks() + 5 * 18);
    ASSERT_TRUE(device_->abortRequested());
    EXPECT_FALSE(device_->waitKey().has_value());
}

/// The screenshot's colour at a picture pixel, taken from the middle of its scaled block.
Rgb shownAt(const SdlDevice::Capture& shot, const Viewport& view, int x, int y) {
    const int sx = view.destination.x + x * view.scale + view.scale / 2;
    const int sy = view.destination.y + y * view.scale + view.scale / 2;
    return shot.pixels[static_cast<std::size_t>(sy) * shot.width + sx];
}

/// Checks the cell (row, column) shows `code`'s glyph in `ink` on `paper`, pixel by pixel.
::testing::AssertionResult cellShows(const SdlDevice::Capture& shot, const Viewport& view, int top,
                                     int row, int column, std::uint8_t code, Rgb ink, Rgb paper) {
    const Glyph& glyph = vgaFont[code];
    for (int gy = 0; gy < cellHeightPx; ++gy) {
        for (int gx = 0; gx < cellWidthPx; ++gx) {
            const bool set = (glyph[gy] & (0x80 >> gx)) != 0;
            const int x = (column - 1) * cellWidthPx + gx;
            const int y = top + (row - 1) * cellHeightPx + gy;
            const Rgb found = shownAt(shot, view, x, y);
            if (found != (set ? ink : paper)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") of the picture shows " << std::hex
                       << found << ", expected " << (set ? ink : paper);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Window, ThePictureIsTheConsolesScaledByAWholeStep) {
    Console console(*device_);
    console.clearScreen();
    console.enterGraphicsMode();
    console.moveCursor(5, 10);
    console.setColours(14);
    console.printText("Ä"_cp);
    console.moveCursor(30, 80);
    console.setColours(12);
    console.printText("█"_cp);
    console.present();

    const Viewport view = device_->viewport();
    ASSERT_GE(view.scale, 1) << "the window is smaller than the picture";
    const SdlDevice::Capture shot = device_->capture();
    ASSERT_GT(shot.width, 0) << "the window cannot be read back";
    EXPECT_EQ(view.destination.width, 640 * view.scale);
    EXPECT_EQ(view.destination.height, 480 * view.scale);

    EXPECT_TRUE(cellShows(shot, view, 0, 5, 10, 0x8E, vgaPalette[14], vgaPalette[0]));
    EXPECT_TRUE(cellShows(shot, view, 0, 30, 80, 0xDB, vgaPalette[12], vgaPalette[0]));
    EXPECT_TRUE(cellShows(shot, view, 0, 5, 11, ' ', vgaPalette[14], vgaPalette[0]));
    // Every pixel of a scaled block has the colour of its picture pixel.
    const int blockX = view.destination.x + 639 * view.scale;
    const int blockY = view.destination.y + 479 * view.scale;
    for (int dy = 0; dy < view.scale; ++dy) {
        for (int dx = 0; dx < view.scale; ++dx) {
            EXPECT_EQ(shot.pixels[static_cast<std::size_t>(blockY + dy) * shot.width + blockX + dx],
                      vgaPalette[12]);
        }
    }
}

TEST_F(Window, ABackgroundColourRecoloursColourZero) {
    Console console(*device_);
    console.clearScreen();
    console.enterGraphicsMode();
    console.setColours(15, 1);  // EGA blue
    console.moveCursor(1, 1);
    console.printText("A");
    console.present();
    const SdlDevice::Capture shot = device_->capture();
    const Viewport view = device_->viewport();
    ASSERT_GE(view.scale, 1);
    EXPECT_TRUE(cellShows(shot, view, 0, 1, 1, 'A', vgaPalette[15], egaColour(1)));
    EXPECT_EQ(shownAt(shot, view, 320, 240), egaColour(1));
}

TEST_F(Window, TheTextScreenIsCentredInTheSameArea) {
    Console console(*device_);
    console.clearScreen();
    console.enterTextMode();
    console.printText("X");
    console.present();
    const SdlDevice::Capture shot = device_->capture();
    const Viewport view = device_->viewport();
    ASSERT_GE(view.scale, 1);
    // 640 x 400 in the 640 x 480 area: 40 rows of black above and below.
    EXPECT_TRUE(cellShows(shot, view, 40, 1, 1, 'X', vgaPalette[7], vgaPalette[0]));
    EXPECT_EQ(shownAt(shot, view, 0, 39), 0u);
    EXPECT_EQ(shownAt(shot, view, 0, 440), 0u);
}

TEST_F(Window, AChildLearnsWhereTheWindowIsAndItsKeysAreNotOurs) {
    const bool canType = xdotoolAvailable();
    std::string script = "echo \"$SDL_VIDEO_WINDOW_POS|$LPDA_WINDOW_SCALE|$LPDA_FULLSCREEN\"";
    if (canType) {
        // Typed while the child runs: the child's keys, not the program's. The window is
        // shown first (it appears with its first picture or wait), so that it has the
        // keyboard before and after.
        device_->takeFocus();
        script += "; xdotool key --clearmodifiers a b c; sleep 0.2";
    }
    std::string output;
    ::unsetenv("LPDA_WINDOW_SCALE");
    const ChildResult result = device_->runChild(
        {"/bin/sh", "-c", script}, [&](std::string_view bytes) { output.append(bytes); });
    ASSERT_TRUE(result.started);
    const std::size_t first = output.find('|');
    const std::size_t second = output.find('|', first + 1);
    ASSERT_NE(second, std::string::npos) << output;
    const std::string position = output.substr(0, first);
    EXPECT_NE(position.find(','), std::string::npos) << position;
    EXPECT_GE(std::stoi(output.substr(first + 1, second - first - 1)), 1);
    EXPECT_EQ(output.substr(second + 1), "0\n");
    EXPECT_EQ(::getenv("LPDA_WINDOW_SCALE"), nullptr) << "the program's own environment changed";
    if (canType) {
        EXPECT_FALSE(device_->pollKey().has_value());
        // And the keyboard is ours again afterwards.
        xdotoolKey("z");
        const std::optional<Key> key = nextKey();
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->code, 'z');
    }
}

TEST_F(Window, AltEnterTogglesFullScreen) {
    needKeyboard();
    ASSERT_FALSE(device_->fullScreen());
    xdotoolKey("alt+Return");
    EXPECT_TRUE(keyDownSeen());
    EXPECT_TRUE(device_->fullScreen());
    EXPECT_FALSE(device_->pollKey().has_value());
    device_->clearKeyPressed();
    xdotoolKey("alt+Return");
    EXPECT_TRUE(keyDownSeen());
    EXPECT_FALSE(device_->fullScreen());
}

/// "COMSPEC" naming a command interpreter that hangs: it starts a background sleep, notes
/// its process number in a file, and waits; should it ever get to its end, it says so in
/// another file. Put back afterwards.
class HangingInterpreter {
  public:
    HangingInterpreter() : folder_(false) {
        const std::filesystem::path script = folder_.path() / "hang.sh";
        std::ofstream(script) << "#!/bin/sh\nsleep 30 &\necho $! > '" << pidFile().string()
                              << ".part'\nmv '" << pidFile().string() << ".part' '"
                              << pidFile().string() << "'\nwait\ntouch '" << endedFile().string()
                              << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        if (const char* old = ::getenv("COMSPEC")) {
            old_ = old;
        }
        ::setenv("COMSPEC", script.c_str(), 1);
    }
    ~HangingInterpreter() {
        if (old_) {
            ::setenv("COMSPEC", old_->c_str(), 1);
        } else {
            ::unsetenv("COMSPEC");
        }
    }
    HangingInterpreter(const HangingInterpreter&) = delete;
    HangingInterpreter& operator=(const HangingInterpreter&) = delete;

    std::filesystem::path pidFile() const { return folder_.path() / "sleep.pid"; }
    std::filesystem::path endedFile() const { return folder_.path() / "ended"; }

    /// Waits (boundedly) until the interpreter runs; the process number of its sleep.
    std::optional<pid_t> running() const {
        for (int i = 0; i < 500; ++i) {
            std::ifstream file(pidFile());
            pid_t pid = 0;
            if (file >> pid) {
                return pid;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

  private:
    testing::TempDir folder_;
    std::optional<std::string> old_;
};

bool stillRuns(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            return line.find('Z') == std::string::npos;
        }
    }
    return false;
}

/// Runs a command line through the hanging interpreter while `end` (on another thread, once
/// the interpreter runs) does what should end it; the program must end, and the interpreter
/// with what it started.
void expectTheHangEnded(SdlDevice& device, const std::function<void()>& end) {
    HangingInterpreter interpreter;
    Console console(device);
    console.clearScreen();
    console.enterGraphicsMode();
    console.present();
    std::optional<pid_t> sleeper;
    std::thread ender([&] {
        sleeper = interpreter.running();
        if (sleeper) {
            end();
        } else {
            // Never started: close the window so that the test does not hang.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    bool programEnded = false;
    try {
        console.runCommand("DIR/b/O:N *.dat");
    } catch (const ProgramEnd& end) {
        programEnded = true;
        EXPECT_EQ(end.exitStatus, 0);
    }
    ender.join();
    ASSERT_TRUE(sleeper.has_value()) << "the interpreter did not start";
    EXPECT_TRUE(programEnded) << "the command returned as if the interpreter had ended";
    EXPECT_TRUE(device.abortRequested());
    for (int i = 0; i < 100 && stillRuns(*sleeper); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(stillRuns(*sleeper)) << "what the interpreter started runs on";
    EXPECT_FALSE(std::filesystem::exists(interpreter.endedFile()))
        << "the interpreter was waited for to its own end";
}

/// The whole screen as the X server shows it (ImageMagick's import), 0xRRGGBB per pixel;
/// nothing without import.
std::optional<std::vector<Rgb>> screenPixels(int width, int height) {
    testing::TempDir folder(false);
    const std::filesystem::path file = folder.path() / "screen.rgb";
    bool ok = false;
    runForOutput(
        {"/usr/bin/env", "import", "-window", "root", "-depth", "8", "rgb:" + file.string()}, &ok);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!ok || bytes.size() != static_cast<std::size_t>(width) * height * 3) {
        return std::nullopt;
    }
    std::vector<Rgb> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = (Rgb{static_cast<unsigned char>(bytes[3 * i])} << 16) |
                    (Rgb{static_cast<unsigned char>(bytes[3 * i + 1])} << 8) |
                    static_cast<unsigned char>(bytes[3 * i + 2]);
    }
    return pixels;
}

TEST_F(Window, AWindowUncoveredShowsItsPictureAgain) {
    Console console(*device_);
    console.clearScreen();
    console.enterGraphicsMode();
    console.moveCursor(12, 30);
    console.setColours(14);
    console.printText("\xDB\xDB\xDB\xDB"_cp);
    console.present();
    device_->waitUntil(device_->ticks() + 2);

    // Another window over the whole screen, white, then gone: what lay under it is exposed,
    // and the window has no background that the X server would paint by itself.
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    SDL_Window* cover = SDL_CreateWindow("cover", 0, 0, screen.w, screen.h, SDL_WINDOW_BORDERLESS);
    ASSERT_NE(cover, nullptr) << SDL_GetError();
    SDL_Surface* coverPixels = SDL_GetWindowSurface(cover);
    ASSERT_NE(coverPixels, nullptr) << SDL_GetError();
    SDL_FillRect(coverPixels, nullptr, SDL_MapRGB(coverPixels->format, 0xFF, 0xFF, 0xFF));
    SDL_UpdateWindowSurface(cover);
    SDL_RaiseWindow(cover);
    device_->waitUntil(device_->ticks() + 2);
    SDL_DestroyWindow(cover);
    device_->waitUntil(device_->ticks() + 3);

    const std::optional<std::vector<Rgb>> shown = screenPixels(screen.w, screen.h);
    if (!shown) {
        GTEST_SKIP() << "the screen cannot be read (ImageMagick's import)";
    }
    int white = 0;
    int yellow = 0;
    for (const Rgb pixel : *shown) {
        white += pixel == 0xFFFFFFu ? 1 : 0;
        yellow += pixel == vgaPalette[14] ? 1 : 0;
    }
    EXPECT_EQ(white, 0) << "pixels of the window over it are still shown";
    EXPECT_GT(yellow, 0) << "the picture is not shown again";
}

TEST_F(Window, AHangingInterpreterIsEndedByTheAbortKey) {
    needKeyboard();
    expectTheHangEnded(*device_, [] {
        runChildProcess({"/usr/bin/env", "xdotool", "key", "--clearmodifiers", "ctrl+Pause"}, {});
    });
}

TEST_F(Window, AHangingInterpreterIsEndedByClosingTheWindow) {
    expectTheHangEnded(*device_, [] {
        // What the video driver sends when the window manager closes the window.
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
    });
}

}  // namespace
}  // namespace lpda
