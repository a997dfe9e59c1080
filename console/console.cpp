#include "console/console.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "console/cp437.h"
#include "console/font.h"
#include "console/number_text.h"

namespace lpda {

const Palette vgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

Rgb egaColour(int value) {
    // Each primary has a two-thirds bit (0-2) and a one-third bit (3-5); they add up.
    const auto level = [value](int twoThirdsBit, int oneThirdBit) -> Rgb {
        Rgb level = 0;
        if ((value >> twoThirdsBit) & 1) {
            level += 0xAA;
        }
        if ((value >> oneThirdBit) & 1) {
            level += 0x55;
        }
        return level;
    };
    return (level(2, 5) << 16) | (level(1, 4) << 8) | level(0, 3);
}

namespace {

constexpr std::uint8_t keyEnter = 13;
constexpr std::uint8_t keyBackspace = 8;
constexpr std::uint8_t keyEscape = 27;
constexpr std::uint8_t scanLeftArrow = 0x4B;

/// A glyph row (bit 7 the leftmost pixel) as eight bytes in memory order, 0xFF where the
/// glyph has ink: a cell row is then drawn by one AND with the colour and one 8-byte store.
static_assert(cellWidthPx == 8, "one glyph row is one 8-byte word");
constexpr std::array<std::uint64_t, 256> makeGlyphRowMasks() {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        std::uint64_t mask = 0;
        for (int x = 0; x < 8; ++x) {
            if ((bits & (0x80u >> x)) != 0) {
                const int shift = std::endian::native == std::endian::little ? 8 * x : 8 * (7 - x);
                mask |= std::uint64_t{0xFF} << shift;
            }
        }
        masks[bits] = mask;
    }
    return masks;
}
constexpr std::array<std::uint64_t, 256> glyphRowMasks = makeGlyphRowMasks();

/// Every glyph with its rows spread that way (32 KiB): a cell row is then one load.
using GlyphMask = std::array<std::uint64_t, cellHeightPx>;
const std::array<GlyphMask, 256>& glyphMasks() {
    static const std::array<GlyphMask, 256> masks = [] {
        std::array<GlyphMask, 256> spread{};
        for (std::size_t code = 0; code < spread.size(); ++code) {
            for (std::size_t y = 0; y < cellHeightPx; ++y) {
                spread[code][y] = glyphRowMasks[vgaFont[code][y]];
            }
        }
        return spread;
    }();
    return masks;
}

int colourNumber(int colour) {
    return ((colour % 16) + 16) % 16;
}

// Drawing coordinates are whole pixels after rounding; beyond this magnitude no pixel
// arithmetic is exact any more (and no such point is anywhere near the screen), so such a
// coordinate, like NaN or an infinity, is refused as an illegal argument.
constexpr double largestCoordinate = 9007199254740992.0;  // 2^53

long long pixelCoordinate(double value) {
    // Halves go to the even neighbour: nearbyint under the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || std::fabs(rounded) > largestCoordinate) {
        throw Failure{failure_code::illegalCall};
    }
    return static_cast<long long>(rounded);
}

// Products of two coordinate differences need more than 64 bits.
__extension__ typedef __int128 Wide;

// The offset along the minor axis after `step` steps along the major one, as Bresenham's
// plotter algorithm chooses it: the exact offset rounded, a half going on diagonally.
long long minorOffset(long long step, long long majorDelta, long long minorDelta) {
    if (majorDelta == 0) {
        return 0;
    }
    const Wide numerator = Wide{2} * minorDelta * step + majorDelta;
    return static_cast<long long>(numerator / (Wide{2} * majorDelta));
}

// Maps an errno of a failed start to the failure code the user sees.
int failureCodeOfStartError(int error) {
    switch (error) {
        case ENOENT:
            return failure_code::fileNotFound;  // 53: no such interpreter
        case EACCES:
        case EPERM:
            return failure_code::permissionDenied;  // 70: not executable for us
        case ENOTDIR:
            return failure_code::pathNotFound;  // 76: a folder in its path is a file
        default:
            return failure_code::pathFileAccessError;  // 75: anything else
    }
}

}  // namespace

Console::Console(Device& device) : Console(device, Options{}) {}

Console::Console(Device& device, Options options) : device_(device), options_(std::move(options)) {}

// Modes ------------------------------------------------------------------------------------

void Console::enterGraphicsMode() {
    if (mode_ != ScreenMode::graphics) {
        mode_ = ScreenMode::graphics;
        palette_[0] = vgaPalette[0];
        clearScreen();
    }
    foreground_ = 15;
}

void Console::enterTextMode() {
    if (mode_ != ScreenMode::text) {
        mode_ = ScreenMode::text;
        palette_[0] = vgaPalette[0];
        clearScreen();
    }
    foreground_ = 7;
}

void Console::clearScreen() {
    frameChanged();
    pixels_.fill(0);
    row_ = 1;
    column_ = 1;
    wrapPending_ = false;
}

// Text -------------------------------------------------------------------------------------

void Console::moveCursor(int row, int column) {
    if (row < 1 || row > rows() || column < 1 || column > columns) {
        throw Failure{failure_code::illegalCall};
    }
    row_ = row;
    column_ = column;
    wrapPending_ = false;
}

void Console::setColours(int foreground) {
    foreground_ = colourNumber(foreground);
}

void Console::setColours(int foreground, int background) {
    setColours(foreground);
    // Only the six bits of an EGA colour value mean anything.
    palette_[0] = egaColour(background & 0x3F);
}

void Console::printText(std::string_view cp437) {
    checkAbort();
    const auto length = static_cast<long long>(cp437.size());
    // A pending wrap puts the next character in column 1 of a fresh row.
    const int startColumn = wrapPending_ ? 1 : column_;
    if (startColumn + length - 1 > columns && length <= columns) {
        endLine();
    }
    // Each stretch of the item that fits on the cursor's row is drawn in one go.
    std::string_view rest = cp437;
    while (!rest.empty()) {
        completePendingWrap();
        const auto stretch = std::min<std::size_t>(rest.size(), columns - column_ + 1);
        drawCells(row_, column_, rest.substr(0, stretch), foreground_);
        column_ += static_cast<int>(stretch) - 1;
        advance(false);
        rest.remove_prefix(stretch);
    }
}

void Console::endLine() {
    completePendingWrap();
    lineFeed();
}

void Console::printNumber(float value) {
    if (pendingFault_ != ArithmeticFault::none) {
        const int code = static_cast<int>(pendingFault_);
        pendingFault_ = ArithmeticFault::none;
        throw Failure{code};
    }
    printText(plainNumberText(value));
}

// Keys -------------------------------------------------------------------------------------

std::string Console::lineInput(std::string_view promptCp437, LineEnd lineEnd) {
    checkAbort();  // the prompt is output like any other
    for (const char c : promptCp437) {
        putCharacter(static_cast<std::uint8_t>(c));
    }
    std::string line;
    for (;;) {
        // The cursor is shown where the next character goes, so a wrap due at the end of the
        // last row is done now.
        completePendingWrap();
        checkAbort();
        invertCell(row_, column_);
        present();
        const std::optional<Key> key = device_.waitKey();
        invertCell(row_, column_);
        if (!key) {
            device_.discardKeys();
            throw ProgramEnd{0};
        }
        if (key->code == keyEnter) {
            break;
        }
        if (key->code == keyBackspace || (key->code == 0 && key->scan == scanLeftArrow)) {
            if (!line.empty()) {
                line.pop_back();
                eraseBack();
            }
        } else if (key->code == keyEscape) {
            while (!line.empty()) {
                line.pop_back();
                eraseBack();
            }
        } else if (line.size() < lineInputCapacity) {
            // A key without a character is kept as code 0, which shows as an empty cell.
            line.push_back(static_cast<char>(key->code));
            putCharacter(key->code);
        }
    }
    if (lineEnd == LineEnd::after) {
        endLine();
    }
    return line;
}

std::string Console::pollKey() {
    checkAbort();
    const std::optional<Key> key = device_.pollKey();
    if (!key) {
        return {};
    }
    if (key->code != 0) {
        return std::string(1, static_cast<char>(key->code));
    }
    return std::string{'\0', static_cast<char>(key->scan)};
}

void Console::pauseSeconds(double seconds) {
    if (!(seconds >= 0.0 && seconds <= 86400.0)) {
        throw Failure{failure_code::illegalCall};
    }
    device_.clearKeyPressed();
    present();
    const auto ended = [this] { return device_.keyPressed() || device_.abortRequested(); };
    if (seconds == 0.0) {
        while (!ended()) {
            device_.waitUntil(std::nullopt);
        }
        return;
    }
    const auto pauseTicks = static_cast<std::uint64_t>(std::llround(seconds * ticksPerSecond));
    const std::uint64_t endTick = device_.ticks() + pauseTicks;
    while (!ended() && device_.ticks() < endTick) {
        device_.waitUntil(endTick);
    }
}

// Drawing ----------------------------------------------------------------------------------

void Console::drawLine(double x1, double y1, double x2, double y2, int colour) {
    checkGraphics();
    long long ax = pixelCoordinate(x1);
    long long ay = pixelCoordinate(y1);
    long long bx = pixelCoordinate(x2);
    long long by = pixelCoordinate(y2);
    // Bresenham steps from the end with the smaller x; that end decides how halves go.
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const auto c = static_cast<std::uint8_t>(colourNumber(colour));
    const long long dx = bx - ax;
    const long long dy = by >= ay ? by - ay : ay - by;
    const long long yStep = by >= ay ? 1 : -1;
    const long long height = screenHeightPx;
    // Only the visible part is walked; each pixel is computed from the whole line, so a
    // clipped line has exactly the pixels of the unclipped one.
    if (dx >= dy) {
        const long long first = std::max(ax, 0LL);
        const long long last = std::min(bx, static_cast<long long>(screenWidthPx - 1));
        for (long long x = first; x <= last; ++x) {
            setPixelClipped(x, ay + yStep * minorOffset(x - ax, dx, dy), c);
        }
    } else {
        // Steps along y from ay towards by, visible rows only.
        long long firstStep = 0;
        long long lastStep = dy;
        if (yStep > 0) {
            firstStep = std::max(firstStep, -ay);
            lastStep = std::min(lastStep, height - 1 - ay);
        } else {
            firstStep = std::max(firstStep, ay - (height - 1));
            lastStep = std::min(lastStep, ay);
        }
        for (long long step = firstStep; step <= lastStep; ++step) {
            setPixelClipped(ax + minorOffset(step, dy, dx), ay + yStep * step, c);
        }
    }
}

void Console::drawBox(double x1, double y1, double x2, double y2, int colour) {
    checkGraphics();
    // Refuse a bad corner before any side is drawn.
    for (const double coordinate : {x1, y1, x2, y2}) {
        pixelCoordinate(coordinate);
    }
    drawLine(x1, y1, x2, y1, colour);
    drawLine(x2, y1, x2, y2, colour);
    drawLine(x1, y2, x2, y2, colour);
    drawLine(x1, y1, x1, y2, colour);
}

void Console::fillBox(double x1, double y1, double x2, double y2, int colour) {
    checkGraphics();
    const long long ax = pixelCoordinate(x1);
    const long long ay = pixelCoordinate(y1);
    const long long bx = pixelCoordinate(x2);
    const long long by = pixelCoordinate(y2);
    const long long left = std::max(std::min(ax, bx), 0LL);
    const long long right = std::min(std::max(ax, bx), static_cast<long long>(screenWidthPx - 1));
    const long long top = std::max(std::min(ay, by), 0LL);
    const long long bottom = std::min(std::max(ay, by), static_cast<long long>(screenHeightPx - 1));
    const auto c = static_cast<std::uint8_t>(colourNumber(colour));
    frameChanged();
    for (long long y = top; y <= bottom; ++y) {
        for (long long x = left; x <= right; ++x) {
            pixels_[static_cast<std::size_t>(y * screenWidthPx + x)] = c;
        }
    }
}

// The outside world ------------------------------------------------------------------------

void Console::runCommand(std::string_view commandLine) {
    const std::filesystem::path program = interpreter();
    const std::vector<std::string> argv = {program.string(), "/C",
                                           std::string(commandLine.substr(0, commandLineCapacity))};
    present();
    Utf8ToCp437Stream decoder;
    std::string text;
    const ChildResult result = device_.runChild(argv, [&](std::string_view bytes) {
        text.clear();
        decoder.feed(bytes, text);
        teletype(text);
    });
    if (!result.started) {
        throw Failure{failureCodeOfStartError(result.error)};
    }
    // The abort key or the window's close ended the child: the program ends as well.
    checkAbort();
}

void Console::endProgram() {
    throw ProgramEnd{0};
}

void Console::setPendingFault(ArithmeticFault fault) {
    if (pendingFault_ == ArithmeticFault::none) {
        pendingFault_ = fault;
    }
}

// State ------------------------------------------------------------------------------------

FrameView Console::frame() const {
    const int height = rows() * cellHeightPx;
    return FrameView{
        std::span<const std::uint8_t>(pixels_.data(), static_cast<std::size_t>(screenWidthPx) *
                                                          static_cast<std::size_t>(height)),
        screenWidthPx, height};
}

std::uint8_t Console::pixel(int x, int y) const {
    if (x < 0 || x >= screenWidthPx || y < 0 || y >= rows() * cellHeightPx) {
        return 0;
    }
    return pixels_[static_cast<std::size_t>(y * screenWidthPx + x)];
}

void Console::present() {
    // The device is only bothered when there is something new to show.
    const FrameView shown = frame();
    if (presentedGeneration_ == generation_ && presentedPalette_ == palette_ &&
        presentedHeight_ == shown.height) {
        return;
    }
    device_.present(shown, palette_);
    presentedGeneration_ = generation_;
    presentedPalette_ = palette_;
    presentedHeight_ = shown.height;
}

// Private ----------------------------------------------------------------------------------

void Console::checkAbort() {
    if (device_.abortRequested()) {
        device_.discardKeys();
        throw ProgramEnd{0};
    }
}

void Console::checkGraphics() const {
    if (mode_ != ScreenMode::graphics) {
        throw Failure{failure_code::illegalCall};
    }
}

void Console::putCharacter(std::uint8_t code) {
    completePendingWrap();
    drawCell(row_, column_, code, foreground_);
    advance(false);
}

void Console::advance(bool /*moreFollows*/) {
    if (column_ < columns) {
        ++column_;
    } else if (row_ < rows()) {
        ++row_;
        column_ = 1;
    } else {
        // The end of the last row: the scroll waits for the next output, so a text that just
        // fills the screen does not push its first row away.
        wrapPending_ = true;
    }
}

void Console::lineFeed() {
    if (row_ < rows()) {
        ++row_;
    } else {
        scrollUp();
    }
    column_ = 1;
}

void Console::scrollUp() {
    frameChanged();
    const std::size_t rowBytes = static_cast<std::size_t>(screenWidthPx) * cellHeightPx;
    const std::size_t screenBytes = rowBytes * static_cast<std::size_t>(rows());
    std::memmove(pixels_.data(), pixels_.data() + rowBytes, screenBytes - rowBytes);
    std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(screenBytes - rowBytes),
              pixels_.begin() + static_cast<std::ptrdiff_t>(screenBytes), std::uint8_t{0});
}

void Console::completePendingWrap() {
    if (wrapPending_) {
        wrapPending_ = false;
        scrollUp();
        row_ = rows();
        column_ = 1;
    }
}

void Console::drawCell(int row, int column, std::uint8_t code, int colour) {
    const Glyph& glyph = vgaFont[code];
    const int left = (column - 1) * cellWidthPx;
    const int top = (row - 1) * cellHeightPx;
    // Glyph pixels take the colour, the rest of the cell colour 0.
    const std::uint64_t ink = std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(colour);
    std::uint8_t* line = pixels_.data() + static_cast<std::size_t>(top * screenWidthPx + left);
    for (int y = 0; y < cellHeightPx; ++y, line += screenWidthPx) {
        const std::uint64_t cellRow = glyphRowMasks[glyph[static_cast<std::size_t>(y)]] & ink;
        std::memcpy(line, &cellRow, sizeof cellRow);
    }
    frameChanged();
}

#if defined(__x86_64__)
namespace {

const bool haveAvx2 = __builtin_cpu_supports("avx2");

/// Four cells side by side, one 32-byte store a row; the count of cells drawn.
__attribute__((target("avx2"))) std::size_t drawFourCells(std::uint8_t* cell,
                                                          std::string_view codes,
                                                          std::uint64_t ink) {
    static const std::array<GlyphMask, 256>& masks = glyphMasks();
    const __m256i ink4 = _mm256_set1_epi64x(static_cast<long long>(ink));
    std::size_t i = 0;
    for (; i + 4 <= codes.size(); i += 4, cell += 4 * cellWidthPx) {
        const GlyphMask& a = masks[static_cast<std::uint8_t>(codes[i])];
        const GlyphMask& b = masks[static_cast<std::uint8_t>(codes[i + 1])];
        const GlyphMask& c = masks[static_cast<std::uint8_t>(codes[i + 2])];
        const GlyphMask& d = masks[static_cast<std::uint8_t>(codes[i + 3])];
        std::uint8_t* line = cell;
        for (std::size_t y = 0; y < cellHeightPx; ++y, line += screenWidthPx) {
            const __m256i four =
                _mm256_set_epi64x(static_cast<long long>(d[y]), static_cast<long long>(c[y]),
                                  static_cast<long long>(b[y]), static_cast<long long>(a[y]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(line), _mm256_and_si256(four, ink4));
        }
    }
    return i;
}

}  // namespace
#endif

void Console::drawCells(int row, int column, std::string_view codes, int colour) {
    const std::uint64_t ink = std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(colour);
    std::uint8_t* cell =
        pixels_.data() + static_cast<std::size_t>((row - 1) * cellHeightPx * screenWidthPx +
                                                  (column - 1) * cellWidthPx);
    std::size_t i = 0;
#if defined(__x86_64__)
    if (haveAvx2) {
        i = drawFourCells(cell, codes, ink);
        cell += i * cellWidthPx;
    }
#endif
#if defined(__SSE2__)
    // Two cells side by side: one 16-byte store a row, from the glyphs' rows already spread
    // to eight bytes each.
    static const std::array<GlyphMask, 256>& masks = glyphMasks();
    const __m128i ink2 = _mm_set1_epi64x(static_cast<long long>(ink));
    for (; i + 2 <= codes.size(); i += 2, cell += 2 * cellWidthPx) {
        const GlyphMask& left = masks[static_cast<std::uint8_t>(codes[i])];
        const GlyphMask& right = masks[static_cast<std::uint8_t>(codes[i + 1])];
        std::uint8_t* line = cell;
        for (std::size_t y = 0; y < cellHeightPx; ++y, line += screenWidthPx) {
            const __m128i pair =
                _mm_set_epi64x(static_cast<long long>(right[y]), static_cast<long long>(left[y]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line), _mm_and_si128(pair, ink2));
        }
    }
#endif
    for (; i < codes.size(); ++i, cell += cellWidthPx) {
        const Glyph& glyph = vgaFont[static_cast<std::uint8_t>(codes[i])];
        std::uint8_t* line = cell;
        for (std::size_t y = 0; y < cellHeightPx; ++y, line += screenWidthPx) {
            const std::uint64_t cellRow = glyphRowMasks[glyph[y]] & ink;
            std::memcpy(line, &cellRow, sizeof cellRow);
        }
    }
    frameChanged();
}

void Console::invertCell(int row, int column) {
    frameChanged();
    const int left = (column - 1) * cellWidthPx;
    const int top = (row - 1) * cellHeightPx;
    for (int y = 0; y < cellHeightPx; ++y) {
        std::uint8_t* line =
            pixels_.data() + static_cast<std::size_t>((top + y) * screenWidthPx + left);
        for (int x = 0; x < cellWidthPx; ++x) {
            line[x] = static_cast<std::uint8_t>(15 - line[x]);
        }
    }
}

void Console::eraseBack() {
    if (column_ > 1) {
        --column_;
    } else if (row_ > 1) {
        --row_;
        column_ = columns;
    }
    drawCell(row_, column_, ' ', foreground_);
}

void Console::teletype(std::string_view cp437) {
    for (const char c : cp437) {
        const auto code = static_cast<std::uint8_t>(c);
        switch (code) {
            case '\r':
                completePendingWrap();
                column_ = 1;
                break;
            case '\n':
                // Children here end their lines with a bare LF: it starts the next row.
                endLine();
                break;
            case '\b':
                completePendingWrap();
                column_ = std::max(column_ - 1, 1);
                break;
            case '\t': {
                completePendingWrap();
                const int stop = ((column_ - 1) / 8 + 1) * 8 + 1;
                if (stop <= columns) {
                    column_ = stop;
                } else {
                    column_ = columns;
                    advance(false);
                }
                break;
            }
            default:
                putCharacter(code);
                break;
        }
    }
}

void Console::setPixelClipped(long long x, long long y, std::uint8_t colour) {
    if (x >= 0 && x < screenWidthPx && y >= 0 && y < screenHeightPx) {
        frameChanged();
        pixels_[static_cast<std::size_t>(y * screenWidthPx + x)] = colour;
    }
}

std::filesystem::path Console::interpreter() const {
    const char* comspec = std::getenv("COMSPEC");
    if (comspec != nullptr && *comspec != '\0') {
        // Taken as it stands: an interpreter that cannot be started fails with its own error.
        return std::filesystem::path(comspec);
    }
    std::filesystem::path folder = options_.programDirectory;
    if (folder.empty()) {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            throw Failure{failure_code::illegalCall};
        }
        folder = self.parent_path();
    }
    const std::filesystem::path shell = folder / "lpdashell";
    std::error_code error;
    if (!std::filesystem::is_regular_file(shell, error)) {
        throw Failure{failure_code::illegalCall};
    }
    return shell;
}

}  // namespace lpda
