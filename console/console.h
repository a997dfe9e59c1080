// The console: the screen of the program (a 640 x 480, 16-colour picture carrying an 80 x 30
// text grid, or an 80 x 25 text screen), positioned text, the line editor, keys, a pause,
// lines and boxes, child command lines and the end of the program. Every screen of the
// program is drawn and read through it. It owns the screen state; the device under it only
// shows pictures and delivers keys.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/failure.h"
#include "console/number_text.h"

namespace lpda {

inline constexpr int screenWidthPx = 640;
inline constexpr int screenHeightPx = 480;
inline constexpr int cellWidthPx = 8;
inline constexpr int cellHeightPx = 16;
inline constexpr int columns = 80;
inline constexpr int graphicsRows = 30;
inline constexpr int textModeRows = 25;
/// The typed-line buffer of lineInput holds at most this many characters.
inline constexpr std::size_t lineInputCapacity = 255;
/// A command line handed to the interpreter is cut to this length.
inline constexpr std::size_t commandLineCapacity = 124;

enum class ScreenMode { text, graphics };

/// Whether lineInput ends the line after Enter.
enum class LineEnd { after, none };

/// The 16 colours of the standard VGA palette (0 black ... 15 white), as 0xRRGGBB.
extern const Palette vgaPalette;

/// The colour of a 6-bit EGA colour value (bits 0-2 blue, green, red at two thirds, bits 3-5
/// at one third).
Rgb egaColour(int value);

class Console {
  public:
    struct Options {
        /// Where lpdashell is looked for when "COMSPEC" is not set; empty: beside the
        /// running program.
        std::filesystem::path programDirectory;
    };

    explicit Console(Device& device);
    Console(Device& device, Options options);

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Modes ------------------------------------------------------------------------------
    /// Switches to graphics mode unless the console believes it is already set; either way
    /// the foreground becomes 15.
    void enterGraphicsMode();
    /// Switches to the 80 x 25 text screen unless already set; the foreground becomes 7.
    void enterTextMode();
    void clearScreen();

    // Text --------------------------------------------------------------------------------
    /// Row and column from 1; outside the grid is failure 5.
    void moveCursor(int row, int column);
    /// The foreground (modulo 16); with a background, palette entry 0 becomes that EGA colour.
    void setColours(int foreground);
    void setColours(int foreground, int background);
    /// Prints code page 437 text at the cursor (fit rule, wrap, scroll); no code is a control.
    void printText(std::string_view cp437);
    void endLine();
    /// Raises a pending arithmetic fault, then prints plainNumberText of the value.
    void printNumber(float value);

    // Keys --------------------------------------------------------------------------------
    /// Prints the prompt, then edits a line at the cursor until Enter; returns it without the
    /// Enter, at most 255 characters. A key without a character is appended as code 0.
    std::string lineInput(std::string_view promptCp437 = {}, LineEnd lineEnd = LineEnd::after);
    /// "" when no key is pending; otherwise one key: its character, or code 0 and scan code.
    std::string pollKey();
    /// Waits the seconds (0 to 86400, else failure 5) or until a key-down; 0 waits for a
    /// key-down alone. The key stays pending.
    void pauseSeconds(double seconds);

    // Drawing (graphics mode only, else failure 5; clipped at the screen) -----------------
    void drawLine(double x1, double y1, double x2, double y2, int colour);
    void drawBox(double x1, double y1, double x2, double y2, int colour);
    void fillBox(double x1, double y1, double x2, double y2, int colour);

    // The outside world ---------------------------------------------------------------------
    /// Runs the command line through the command interpreter ("COMSPEC", else lpdashell
    /// beside the program) with "/C"; its output is printed at the cursor like a teletype.
    void runCommand(std::string_view commandLine);
    /// Ends the program (throws ProgramEnd with exit status 0).
    [[noreturn]] void endProgram();

    /// Notes an arithmetic fault of a calculation; the next printNumber raises it. A fault
    /// already pending is kept.
    void setPendingFault(ArithmeticFault fault);

    // State, for the program's own end and for tests ---------------------------------------
    ScreenMode mode() const { return mode_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool wrapPending() const { return wrapPending_; }
    int foregroundColour() const { return foreground_; }
    Rgb backgroundRgb() const { return palette_[0]; }
    const Palette& palette() const { return palette_; }
    /// The whole indexed picture: 640 x 480 in graphics mode, 640 x 400 in text mode.
    FrameView frame() const;
    std::uint8_t pixel(int x, int y) const;
    int rows() const { return mode_ == ScreenMode::graphics ? graphicsRows : textModeRows; }
    Device& device() { return device_; }
    /// Shows the current picture on the device (done by the console at every wait), unless
    /// it is the one shown last: same pixels, palette and mode.
    void present();
    /// Counts the changes of the picture's pixels (for telling whether it changed).
    std::uint64_t frameGeneration() const { return generation_; }

  private:
    void frameChanged() { ++generation_; }
    void checkAbort();
    void checkGraphics() const;
    void putCharacter(std::uint8_t code);
    void advance(bool moreFollows);
    void lineFeed();
    void scrollUp();
    void completePendingWrap();
    void drawCell(int row, int column, std::uint8_t code, int colour);
    /// Cells from (row, column) to the right, all on that row.
    void drawCells(int row, int column, std::string_view codes, int colour);
    void invertCell(int row, int column);
    void eraseBack();
    void teletype(std::string_view cp437);
    void setPixelClipped(long long x, long long y, std::uint8_t colour);
    std::filesystem::path interpreter() const;

    Device& device_;
    Options options_;
    std::array<std::uint8_t, screenWidthPx * screenHeightPx> pixels_{};
    Palette palette_ = vgaPalette;
    // The console starts believing the system's text mode is set; the first screen switches.
    ScreenMode mode_ = ScreenMode::text;
    int row_ = 1;
    int column_ = 1;
    bool wrapPending_ = false;
    int foreground_ = 7;
    ArithmeticFault pendingFault_ = ArithmeticFault::none;
    // What the device was given last; the first present always goes through.
    std::uint64_t generation_ = 0;
    std::uint64_t presentedGeneration_ = ~std::uint64_t{0};
    Palette presentedPalette_{};
    int presentedHeight_ = 0;
};

}  // namespace lpda
