// The chart's lettering: a TrueType font rendered in two colours with FreeType, hinted for
// monochrome output so that small letters stay crisp.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kurvbild/chart_picture.h"

namespace kurvbild {

/// A line of text as pixels, relative to the start of its baseline (x to the right, y down;
/// the baseline is y 0, so capitals have negative y).
struct TextPixels {
    std::vector<std::pair<int, int>> pixels;
    /// The box around them; empty for a text without ink.
    PixelBox ink;
};

class ChartFont {
  public:
    /// The font in `file`; nothing when there is none to use, and then, with `problem`
    /// given, what is wrong with the file ("it does not exist", "it is not a font file
    /// FreeType can read", ...). Only a regular file is opened: a pipe would never end.
    static std::optional<ChartFont> open(const std::filesystem::path& file,
                                         std::string* problem = nullptr);

    ChartFont(ChartFont&&) noexcept;
    ChartFont& operator=(ChartFont&&) noexcept;
    ~ChartFont();

    /// `utf8` set with letters `widthPx` wide and `heightPx` high (the font's em square) and
    /// `trackingPx64` 64ths of a pixel added between neighbouring characters (negative
    /// narrows). With `widestGapPx` of 0 or more, two neighbouring letters (not blanks) stand
    /// at most that many pixels apart, so that figures, which the font sets in cells of one
    /// width, space like letters. Characters the font lacks show as its missing-glyph sign.
    TextPixels render(std::string_view utf8, int widthPx, int heightPx, int trackingPx64 = 0,
                      int widestGapPx = -1) const;

  private:
    struct Faces;
    explicit ChartFont(std::unique_ptr<Faces> faces);
    std::unique_ptr<Faces> faces_;
};

/// Where the chart's font is: the file named by the environment variable KURVBILD_FONT when it
/// is set (whether or not it exists: a font asked for is used or its fault said, never passed
/// over), else the first DejaVu Sans found in the usual font folders of Linux distributions;
/// nothing when there is none.
std::optional<std::filesystem::path> findChartFontFile();

/// Whether `file` is the one KURVBILD_FONT names (so a message can say who chose it).
bool isChosenChartFont(const std::filesystem::path& file);

/// The characters of a UTF-8 text as code points; a malformed byte stands for itself.
std::u32string decodeUtf8(std::string_view utf8);

}  // namespace kurvbild
