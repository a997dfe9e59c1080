/*
 * Turns a picture of palette indexes into a PNG file and keeps track of how long a window title
 * announces the result. A key press first brings the picture to the size of the window's area,
 * then finds a free number, encodes into a temporary file and renames it; a failure on the way
 * becomes the message instead of an exception. The free number found first is only a candidate,
 * since the rename decides whether the name is still free. The title state is a single deadline,
 * set by a press or a notice and cleared when the title is handed back.
 */
#include "platform/print_screen.h"

#include <png.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/file_system.h"
#include "console/unique_file.h"

namespace lpda {
namespace {

constexpr int lastNumber = 9999;

std::string withError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

/// Whether nothing holds the name. A name that cannot even be looked up counts as free:
/// writing there then fails and says why, and naming never replaces anything in any case.
bool nameIsFree(const std::filesystem::path& file) {
    return !nameIsTaken(file);
}

/// Writes the PNG into the open file and closes it; 0 on success, else errno (or EIO when
/// the encoder failed, its reason in `encoderMessage`).
int writePng(int fd, const IndexedPicture& picture, std::span<const std::uint32_t> palette,
             std::string& encoderMessage) {
    // On success the stream owns fd, so the fclose below closes it too; on failure fd is still
    // ours to close.
    std::FILE* out = ::fdopen(fd, "wb");
    if (out == nullptr) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Entries past 256 are dropped, as an index is one byte. The loop below reads at least one
    // entry, so the palette must not be empty; writePrintScreen checks that.
    const std::size_t colours = std::clamp<std::size_t>(palette.size(), 1, 256);
    std::vector<png_byte> colourMap(colours * 3);
    for (std::size_t i = 0; i < colours; ++i) {
        // The casts keep the low byte: 0xAA5500 becomes AA, 55, 00.
        colourMap[i * 3] = static_cast<png_byte>(palette[i] >> 16);
        colourMap[i * 3 + 1] = static_cast<png_byte>(palette[i] >> 8);
        colourMap[i * 3 + 2] = static_cast<png_byte>(palette[i]);
    }
    const std::size_t size =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    std::vector<png_byte> indexes(size);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned value = picture.pixels[i];
        // Keeps every index inside the colour map. With 16 colours 0x23 becomes 3; with 17 colours
        // 16 stays 16, which the black border from press relies on.
        indexes[i] = static_cast<png_byte>(value < colours ? value : (value & 0x0Fu) % colours);
    }
    // libpng's simplified interface reports errors through its result, without long jumps.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(colours);
    const int encoded =
        png_image_write_to_stdio(&image, out, 0, indexes.data(), picture.width, colourMap.data());
    encoderMessage = image.message;
    png_image_free(&image);
    int error = 0;
    // The order matters: fflush hands the buffered bytes to the descriptor before syncFile works
    // on it.
    if (encoded == 0) {
        error = EIO;
    } else if (std::fflush(out) != 0 || std::ferror(out) != 0 || syncFile(::fileno(out)) != 0) {
        // A stream error can leave errno at 0, which would read as success, hence EIO.
        error = errno != 0 ? errno : EIO;
    }
    // Closes on every path, but an earlier error is kept because it is the cause.
    if (std::fclose(out) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

/// Gives the temporary file the picture's name unless that name exists: 0, EEXIST, or the
/// error that stops it.
int nameWithoutReplacing(const std::filesystem::path& temporary,
                         const std::filesystem::path& target) {
    return renameWithoutReplacing(temporary, target) == 0 ? 0 : errno;
}

}  // namespace

std::string printScreenFileName(int number) {
    char name[16];
    // Clamping keeps four digits, so the 12 characters and the terminator fit. It also means 10000
    // would give the name of 9999, so callers must check the range themselves.
    std::snprintf(name, sizeof name, "LPDA%04d.PNG", std::clamp(number, 0, lastNumber));
    return name;
}

std::optional<int> nextFreePrintScreenNumber(const std::filesystem::path& folder) {
    // Searches from 1 each time, so gaps are filled: with 1 and 3 present the result is 2.
    for (int number = 1; number <= lastNumber; ++number) {
        if (nameIsFree(folder / printScreenFileName(number))) {
            return number;
        }
    }
    return std::nullopt;
}

PrintScreenOutcome writePrintScreen(const IndexedPicture& picture,
                                    std::span<const std::uint32_t> palette,
                                    const std::filesystem::path& folder) {
    // The signs are tested before the casts, which would turn a negative size into a huge one.
    // Surplus pixels are accepted.
    if (picture.width <= 0 || picture.height <= 0 || palette.empty() ||
        picture.pixels.size() <
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return {{}, "no picture to write"};
    }
    std::optional<int> number = nextFreePrintScreenNumber(folder);
    if (!number) {
        return {{}, "no picture written: LPDA0001.PNG to LPDA9999.PNG all exist"};
    }
    const std::string firstName = printScreenFileName(*number);
    std::filesystem::path temporary;
    // Created in the destination folder so that the later rename stays within one directory.
    const int fd = createUniqueFile(folder, ".LPDA-", ".tmp", temporary);
    if (fd < 0) {
        return {{}, withError("cannot write " + firstName, errno)};
    }
    std::string encoderMessage;
    if (const int error = writePng(fd, picture, palette, encoderMessage); error != 0) {
        removeFile(temporary);
        return {{},
                error == EIO && !encoderMessage.empty()
                    ? "cannot write " + firstName + ": " + encoderMessage
                    : withError("cannot write " + firstName, error)};
    }
    // A file of the chosen name may appear meanwhile (another program, another window): it
    // stays, and the picture takes the next free name after it.
    while (number && *number <= lastNumber) {
        const std::string name = printScreenFileName(*number);
        const int error = nameWithoutReplacing(temporary, folder / name);
        if (error == 0) {
            return {name, name + " written"};
        }
        // Only a taken name is worth another number; any other error ends the attempt and removes
        // the temporary file.
        if (error != EEXIST) {
            removeFile(temporary);
            return {{}, withError("cannot write " + name, error)};
        }
        // If 5 was taken meanwhile and 6 exists, the next rename tries 7. The range is tested
        // before the name is built, because of the clamping there.
        ++*number;
        while (*number <= lastNumber && !nameIsFree(folder / printScreenFileName(*number))) {
            ++*number;
        }
    }
    removeFile(temporary);
    return {{}, "no picture written: LPDA0001.PNG to LPDA9999.PNG all exist"};
}

PrintScreenKey::PrintScreenKey(std::string program, int areaWidthPx, int areaHeightPx,
                               std::filesystem::path folder)
    : program_(std::move(program)),
      areaWidthPx_(areaWidthPx),
      areaHeightPx_(areaHeightPx),
      folder_(std::move(folder)) {}

std::string PrintScreenKey::press(const IndexedPicture& picture,
                                  std::span<const std::uint32_t, 16> palette, std::uint64_t nowMs) {
    PrintScreenOutcome outcome;
    // Negative sides count as 0, so they end in the size == 0 case.
    const std::size_t size = static_cast<std::size_t>(std::max(picture.width, 0)) *
                             static_cast<std::size_t>(std::max(picture.height, 0));
    if (picture.pixels.size() < size || size == 0) {
        outcome.message = "no picture to write";
    } else if (picture.width == areaWidthPx_ && picture.height == areaHeightPx_) {
        outcome = writePrintScreen(picture, palette, folder_);
    } else {
        // Around a smaller picture the screen is black, whatever colour 0 is set to: that
        // black is one more colour.
        std::vector<std::uint32_t> colours(palette.begin(), palette.end());
        colours.push_back(0x000000);
        // The 16 palette entries are 0 to 15, so the added black is index 16.
        const auto black = static_cast<std::uint8_t>(colours.size() - 1);
        std::vector<std::uint8_t> area(
            static_cast<std::size_t>(areaWidthPx_) * static_cast<std::size_t>(areaHeightPx_),
            black);
        // A picture larger than the area is cropped at the right and bottom, which keeps the
        // offsets from going negative.
        const int shownWidth = std::min(picture.width, areaWidthPx_);
        const int shownHeight = std::min(picture.height, areaHeightPx_);
        const int offsetX = (areaWidthPx_ - shownWidth) / 2;
        // A 400-row picture in a 480-row area starts at row 40; an odd remainder leaves the extra
        // row below.
        const int offsetY = (areaHeightPx_ - shownHeight) / 2;
        for (int y = 0; y < shownHeight; ++y) {
            for (int x = 0; x < shownWidth; ++x) {
                // The mask keeps picture pixels within 0 to 15, so none can pick the border's
                // index 16.
                area[static_cast<std::size_t>(y + offsetY) * areaWidthPx_ + (x + offsetX)] =
                    picture.pixels[static_cast<std::size_t>(y) * picture.width + x] & 0x0F;
            }
        }
        outcome = writePrintScreen({area, areaWidthPx_, areaHeightPx_}, colours, folder_);
    }
    const std::string line = program_ + ": " + outcome.message;
    std::fprintf(stderr, "%s\n", line.c_str());
    // Set after failures too, since their message is also shown. A press at 10000 is due for
    // restoring at 14000.
    restoreAtMs_ = nowMs + noticeMs;
    return line;
}

std::string PrintScreenKey::notice(std::string_view words, std::uint64_t nowMs,
                                   std::uint64_t shownMs) {
    // Replaces any earlier deadline, even a later one; press does the same.
    restoreAtMs_ = nowMs + shownMs;
    return program_ + ": " + std::string(words);
}

std::optional<std::string> PrintScreenKey::titleToRestore(std::uint64_t nowMs) {
    if (!restoreAtMs_ || nowMs < *restoreAtMs_) {
        return std::nullopt;
    }
    // Clearing the deadline is what makes the title come back only once per notice.
    restoreAtMs_.reset();
    return program_;
}

std::optional<std::uint64_t> PrintScreenKey::msUntilRestore(std::uint64_t nowMs) const {
    if (!restoreAtMs_) {
        return std::nullopt;
    }
    // The comparison avoids unsigned wrap-around once the deadline has passed; 0 is then returned
    // until titleToRestore clears it.
    return *restoreAtMs_ > nowMs ? *restoreAtMs_ - nowMs : 0;
}

}  // namespace lpda
