// The Print Screen key, as the PC's firmware handles it: the picture on the screen is kept
// as a PNG file in the current folder, under the next free name LPDA0001.PNG, LPDA0002.PNG,
// ..., and the key never reaches the program. No window library here: the window code hands
// over the picture it shows and puts the title it gets back on its window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lpda {

/// An indexed picture: one byte per pixel, row by row, holding a colour number of the
/// palette (taken modulo 16).
struct IndexedPicture {
    std::span<const std::uint8_t> pixels;
    int width = 0;
    int height = 0;
};

/// The name of picture number `number` (1 to 9999): "LPDA0001.PNG".
std::string printScreenFileName(int number);

/// The first of LPDA0001.PNG to LPDA9999.PNG that does not exist in `folder` (no file, no
/// link, not even a dangling one); nothing when all are taken.
std::optional<int> nextFreePrintScreenNumber(const std::filesystem::path& folder);

struct PrintScreenOutcome {
    /// The name of the file written (without folder); empty when none was.
    std::string fileName;
    /// One line for the user: "LPDA0001.PNG written", or why no picture was written.
    std::string message;
    bool written() const { return !fileName.empty(); }
};

/// Writes `picture` in the colours of `palette` (0xRRGGBB, 1 to 256 entries) as an 8-bit
/// paletted PNG into `folder` under the next free name. The picture is written to a temporary file
/// created there exclusively and then given its name without replacing anything: a file of
/// that name that appeared meanwhile stays as it is and the next free name is taken.
/// Nothing is left behind when it fails.
PrintScreenOutcome writePrintScreen(const IndexedPicture& picture,
                                    std::span<const std::uint32_t> palette,
                                    const std::filesystem::path& folder);

/// What a window does with the key: the picture written with each press, centred on black in
/// the area the window shows (a smaller picture, such as the 640 x 400 text screen, stands in
/// the middle of it, as on the screen), the outcome on standard error, and for a few seconds
/// in the window's title.
class PrintScreenKey {
  public:
    /// `program`: the window's own title and the name before each standard error line.
    PrintScreenKey(std::string program, int areaWidthPx, int areaHeightPx,
                   std::filesystem::path folder = ".");

    /// The key was pressed at `nowMs` (any millisecond clock): writes the picture and gives
    /// the title to show now.
    std::string press(const IndexedPicture& picture, std::span<const std::uint32_t, 16> palette,
                      std::uint64_t nowMs);
    /// A notice of the program's own (`words`, which it has said on standard error itself)
    /// at `nowMs`, shown for `shownMs`: the title to show now, "PROGRAM: WORDS".
    std::string notice(std::string_view words, std::uint64_t nowMs, std::uint64_t shownMs);
    /// Once the notice has been shown long enough: the window's own title, given once.
    std::optional<std::string> titleToRestore(std::uint64_t nowMs);
    /// How long until the title is to be restored; nothing when no notice is shown.
    std::optional<std::uint64_t> msUntilRestore(std::uint64_t nowMs) const;

    static constexpr std::uint64_t noticeMs = 4000;

  private:
    std::string program_;
    int areaWidthPx_;
    int areaHeightPx_;
    std::filesystem::path folder_;
    std::optional<std::uint64_t> restoreAtMs_;
};

}  // namespace lpda
