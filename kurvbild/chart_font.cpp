/*
 * Turns UTF-8 text into a list of set pixels, using FreeType to rasterise the glyphs of one
 * scalable font file without anti-aliasing. A path, from findChartFontFile or elsewhere, goes
 * through the checks in open, which hands back a ChartFont or a reason for refusing. render then
 * decodes the text, asks Faces::glyphAt for each character's glyph and moves a pen along the
 * baseline. glyphAt renders into the face's single glyph slot and keeps a copy, so render, though
 * const, changes the shared cache and the face's current size.
 */
#include "kurvbild/chart_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace kurvbild {

namespace {

/// A glyph as rendered at one size: its set pixels relative to the pen on the baseline.
struct RenderedGlyph {
    std::vector<std::pair<int, int>> pixels;
    /// The column of the leftmost ink relative to the pen; unused without ink.
    int inkLeft = 0;
    // False for a blank such as the space, which still moves the pen by its advance.
    bool hasInk = false;
    // In 1/64 pixel, FreeType's 26.6 format: 640 is 10 pixels.
    long advancePx64 = 0;
};

}  // namespace

struct ChartFont::Faces {
    struct LibraryDone {
        void operator()(FT_Library library) const { FT_Done_FreeType(library); }
    };
    struct FaceDone {
        void operator()(FT_Face face) const { FT_Done_Face(face); }
    };
    // Declared in this order so the face goes before the library that made it.
    std::unique_ptr<FT_LibraryRec_, LibraryDone> library;
    std::unique_ptr<FT_FaceRec_, FaceDone> face;

    // Hinting runs the font's own programs for every size and glyph; the chart sets the same
    // few characters at a few sizes many times, so each is rendered once.
    using GlyphKey = std::tuple<int, int, FT_UInt>;
    // An empty optional records a glyph that failed to render, so the failure is remembered and
    // not tried again.
    std::map<GlyphKey, std::optional<RenderedGlyph>> glyphs;
    // The size last set on the face. No real request equals the initial 0 x 0, because render
    // raises both sizes to at least 1.
    std::pair<int, int> activeSize{0, 0};

    const std::optional<RenderedGlyph>& glyphAt(int widthPx, int heightPx, FT_UInt glyph);
};

// The constructor, moves and destructor are defined here because unique_ptr needs the complete
// Faces type to destroy it.
ChartFont::ChartFont(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {}
ChartFont::ChartFont(ChartFont&&) noexcept = default;
ChartFont& ChartFont::operator=(ChartFont&&) noexcept = default;
ChartFont::~ChartFont() = default;

// Checks run from the cheapest to the most specific, so that the first one to fail gives the most
// exact reason. On success the text behind `problem` is left as it was.
std::optional<ChartFont> ChartFont::open(const std::filesystem::path& file, std::string* problem) {
    const auto refuse = [problem](std::string what) -> std::optional<ChartFont> {
        if (problem != nullptr) {
            *problem = std::move(what);
        }
        return std::nullopt;
    };
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // exists is also false when the status could not be read, for example in a folder without
    // search permission; `error` then tells that case from a file that is absent.
    if (!fs::exists(status)) {
        return refuse(error && error != std::errc::no_such_file_or_directory
                          ? "it cannot be looked at: " + error.message()
                          : std::string("it does not exist"));
    }
    if (fs::is_directory(status)) {
        return refuse("it is a folder, not a font file");
    }
    // This has to come before fopen, which would block on a named pipe until something opened it
    // for writing.
    if (!fs::is_regular_file(status)) {
        return refuse("it is no regular file");
    }
    // FreeType keeps no errno: a file that cannot be opened is said with the system's reason.
    if (std::FILE* in = std::fopen(file.string().c_str(), "rb"); in != nullptr) {
        std::fclose(in);
    } else {
        return refuse(std::string("it cannot be opened: ") + std::strerror(errno));
    }
    auto faces = std::make_unique<Faces>();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return refuse("FreeType does not start");
    }
    // Ownership passes over at once, so each later refusal releases the library, and the face too
    // once it is stored.
    faces->library.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.string().c_str(), 0, &face) != 0) {
        return refuse("it is not a font file FreeType can read");
    }
    faces->face.reset(face);
    if (!FT_IS_SCALABLE(face)) {
        return refuse("it is a bitmap font; the chart needs a scalable (TrueType) one");
    }
    return ChartFont(std::move(faces));
}

namespace {

// The first column of a monochrome glyph bitmap holding a set pixel; -1 for an empty one.
int firstInkColumn(const FT_Bitmap& bitmap) {
    // Columns form the outer loop, so the first set pixel found is the leftmost one in any row.
    for (unsigned column = 0; column < bitmap.width; ++column) {
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // The pitch is the signed byte distance from one row to the next, hence the signed
            // arithmetic. Eight pixels share a byte, leftmost in the highest bit: column 10 is
            // byte 1, mask 0x20.
            const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            if ((line[column / 8] & (0x80u >> (column % 8))) != 0) {
                return static_cast<int>(column);
            }
        }
    }
    return -1;
}

}  // namespace

// The returned reference stays valid while further glyphs are added, since a std::map does not
// move its entries.
const std::optional<RenderedGlyph>& ChartFont::Faces::glyphAt(int widthPx, int heightPx,
                                                              FT_UInt glyph) {
    const GlyphKey key{widthPx, heightPx, glyph};
    if (const auto found = glyphs.find(key); found != glyphs.end()) {
        return found->second;
    }
    // The entry is created empty before rendering starts, so each early return below leaves a
    // remembered failure behind.
    std::optional<RenderedGlyph>& entry = glyphs[key];
    FT_Face ftFace = face.get();
    if (activeSize != std::pair{widthPx, heightPx}) {
        if (FT_Set_Pixel_Sizes(ftFace, static_cast<FT_UInt>(widthPx),
                               static_cast<FT_UInt>(heightPx)) != 0) {
            return entry;
        }
        activeSize = {widthPx, heightPx};
    }
    if (FT_Load_Glyph(ftFace, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        return entry;
    }
    const FT_GlyphSlot slot = ftFace->glyph;
    // A glyph that did not arrive as one bit per pixel is rendered again, because the loops below
    // read single bits.
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
        return entry;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    RenderedGlyph rendered;
    rendered.advancePx64 = slot->advance.x;
    const int inkColumn = firstInkColumn(bitmap);
    rendered.hasInk = inkColumn >= 0;
    rendered.inkLeft = slot->bitmap_left + inkColumn;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            if ((line[column / 8] & (0x80u >> (column % 8))) != 0) {
                // bitmap_top counts upward from the baseline to the top row, while y grows
                // downward: with bitmap_top 9, row 0 lands at y = -9.
                rendered.pixels.emplace_back(slot->bitmap_left + static_cast<int>(column),
                                             static_cast<int>(row) - slot->bitmap_top);
            }
        }
    }
    entry = std::move(rendered);
    return entry;
}

// The pen is kept in 1/64 pixel and rounded only to place a glyph, so rounding errors do not add
// up along the text. `trackingPx64` goes between characters, not before the first; a negative
// `widestGapPx` switches the gap limit off.
TextPixels ChartFont::render(std::string_view utf8, int widthPx, int heightPx, int trackingPx64,
                             int widestGapPx) const {
    TextPixels text;
    FT_Face face = faces_->face.get();
    widthPx = std::max(widthPx, 1);
    heightPx = std::max(heightPx, 1);
    PixelBox ink{0, 0, -1, -1};
    long penPx64 = 0;
    bool first = true;
    // The right edge of the previous character's ink, while that character was a letter.
    int previousInkRight = 0;
    bool afterLetter = false;
    for (const char32_t character : decodeUtf8(utf8)) {
        if (!first) {
            penPx64 += trackingPx64;
        }
        first = false;
        // FT_Get_Char_Index gives 0 for a character the font lacks, which selects the font's
        // missing-glyph shape, so such a character is normally drawn and not dropped.
        const std::optional<RenderedGlyph>& glyph =
            faces_->glyphAt(widthPx, heightPx, FT_Get_Char_Index(face, character));
        if (!glyph) {
            continue;
        }
        int originX = static_cast<int>(std::lround(static_cast<double>(penPx64) / 64.0));
        // Clearing afterLetter exempts the gap across a blank from the limit, so word spaces keep
        // their width.
        if (!glyph->hasInk) {
            afterLetter = false;
            penPx64 += glyph->advancePx64;
            continue;
        }
        if (afterLetter && widestGapPx >= 0) {
            // Counts the blank columns between the two inks. With the previous ink ending at 10,
            // origin 12 and inkLeft 2, the ink starts at 14 and the gap is 3; a limit of 1 moves
            // the origin to 10.
            const int gap = originX + glyph->inkLeft - previousInkRight - 1;
            if (gap > widestGapPx) {
                originX -= gap - widestGapPx;
                // The pen moves back as well, 64 units per pixel, so the characters that follow
                // close up too.
                penPx64 -= 64L * (gap - widestGapPx);
            }
        }
        int inkRight = originX;
        for (const auto& [glyphX, y] : glyph->pixels) {
            const int x = originX + glyphX;
            text.pixels.emplace_back(x, y);
            inkRight = std::max(inkRight, x);
            if (ink.empty()) {
                ink = {x, y, x, y};
            } else {
                ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x),
                       std::max(ink.bottom, y)};
            }
        }
        previousInkRight = inkRight;
        afterLetter = true;
        penPx64 += glyph->advancePx64;
    }
    text.ink = ink.empty() ? PixelBox{} : ink;
    return text;
}

namespace {

// A variable set to empty text counts as unset.
const char* chosenChartFont() {
    const char* chosen = std::getenv("KURVBILD_FONT");
    return chosen != nullptr && *chosen != 0 ? chosen : nullptr;
}

}  // namespace

// Compares the paths as written, without consulting the file system, so another spelling or a link
// to the same file does not match.
bool isChosenChartFont(const std::filesystem::path& file) {
    const char* chosen = chosenChartFont();
    return chosen != nullptr && file == std::filesystem::path(chosen);
}

std::optional<std::filesystem::path> findChartFontFile() {
    // The chosen path is returned unchecked and the list below is not tried, so a wrong one comes
    // to light when the file is opened.
    if (const char* chosen = chosenChartFont()) {
        return std::filesystem::path(chosen);
    }
    std::error_code error;
    // Debian and Ubuntu, Arch, Fedora (old and new), openSUSE, and a locally installed copy.
    static constexpr std::array kCandidates = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/DejaVuSans.ttf",
        "/usr/local/share/fonts/DejaVuSans.ttf",
    };
    for (const char* candidate : kCandidates) {
        if (std::filesystem::is_regular_file(candidate, error)) {
            return std::filesystem::path(candidate);
        }
    }
    return std::nullopt;
}

// Bytes that do not form a sequence are kept as characters of their own value, so no input is
// refused. Example: C3 BC gives (0x03 << 6) | 0x3C = 0xFC, ü, and a lone FC byte gives 0xFC as
// well.
std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string characters;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int length = 1;
        char32_t value = lead;
        if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            value = lead & 0x07u;
        } else if (lead >= 0xE0) {
            length = lead < 0xF0 ? 3 : 1;
            value = lead & 0x0Fu;
        } else if (lead >= 0xC0) {
            length = 2;
            value = lead & 0x1Fu;
        }
        bool wellFormed = length > 1 && i + static_cast<std::size_t>(length) <= utf8.size();
        for (int k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            wellFormed = (next & 0xC0u) == 0x80u;
            value = (value << 6) | (next & 0x3Fu);
        }
        // ASCII comes through here too, since a length of 1 is not counted as well formed. After a
        // broken sequence only the lead byte is consumed, and decoding resumes at the next byte.
        if (!wellFormed) {
            length = 1;
            value = lead;
        }
        characters.push_back(value);
        i += static_cast<std::size_t>(length);
    }
    return characters;
}

}  // namespace kurvbild
