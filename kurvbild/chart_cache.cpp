/*
 * Turns a drawn chart into bytes and back, and accepts a kept file only when its key, size and
 * checksum all match. The key joins the build identity with the font file's path and identity;
 * writing encodes the picture under that key and replaces the file, while reading loads the file
 * whole and decodes it against the key and size wanted now. Failures in making a key or reading
 * give nothing, which a caller can treat like a missing file; failures in writing give a text.
 * Encoder and decoder must change together, since the decoder takes the fields in the order in
 * which the encoder puts them.
 */
#include "kurvbild/chart_cache.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "console/replace_file.h"
#include "kurvbild/chart_cache_system.h"

namespace kurvbild {
namespace {

// The file: this magic line, then little-endian 32-bit numbers and bytes:
//   key length, key, width, height, the picture's rows packed 8 pixels a byte (the leftmost
//   in the highest bit, each row starting on a byte), CRC-32 of all before it.
constexpr std::string_view kMagic = "kurvbild chart cache 1\n";
// Larger than any picture kept: a file claiming more is not read.
constexpr std::size_t kMaxFileBytes = 1u << 22;

// Lowest byte first whatever the machine's own order: 0x01020304 is appended as 04 03 02 01, which
// Reader::number puts together again.
void putNumber(std::vector<unsigned char>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
}

/// Reads through the bytes of a kept chart, failing softly at their end.
class Reader {
  public:
    // The bytes are borrowed, so they must outlive the reader and the pointers that skip gives
    // out.
    explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    bool take(std::string_view expected) {
        // The length is compared first, so that memcmp stays within the bytes. After a mismatch
        // the position is unchanged.
        if (left() < expected.size() ||
            std::memcmp(bytes_.data() + at_, expected.data(), expected.size()) != 0) {
            return false;
        }
        at_ += expected.size();
        return true;
    }
    std::optional<std::uint32_t> number() {
        if (left() < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | bytes_[at_ + static_cast<std::size_t>(i)];
        }
        at_ += 4;
        return value;
    }
    // Gives a pointer into the borrowed bytes, not a copy; null when fewer than `count` are left,
    // and then nothing is passed over.
    const unsigned char* skip(std::size_t count) {
        if (left() < count) {
            return nullptr;
        }
        const unsigned char* start = bytes_.data() + at_;
        at_ += count;
        return start;
    }
    std::size_t position() const { return at_; }
    // Each step forward is checked against this first, so at_ stays within the size and the
    // difference cannot wrap round.
    std::size_t left() const { return bytes_.size() - at_; }

  private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

std::uint32_t checksum(const unsigned char* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib counts in uInt, which can be narrower than size_t, so long data goes in pieces of
        // at most 1 GiB, each carrying on from the CRC of the one before.
        const uInt piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2.
std::size_t rowBytes(int width) {
    return (static_cast<std::size_t>(width) + 7) / 8;
}

}  // namespace

std::optional<std::string> chartCacheKey(std::string_view buildId,
                                         const std::filesystem::path& fontFile) {
    const std::optional<std::string> identity = fileIdentity(fontFile);
    if (!identity) {
        return std::nullopt;
    }
    std::error_code error;
    // A relative name is completed with the current folder, so the same name used from two folders
    // gives two keys.
    const std::filesystem::path absolute = std::filesystem::absolute(fontFile, error);
    if (error) {
        return std::nullopt;
    }
    // The key is compared byte for byte on reading, so a change of wording here makes every chart
    // kept before count as foreign.
    std::string key = "program ";
    key += buildId;
    key += "\nfont ";
    key += absolute.string();
    key += "\nfile " + *identity + '\n';
    return key;
}

std::vector<unsigned char> encodeChartCache(std::string_view key, const ChartPicture& picture) {
    std::vector<unsigned char> bytes(kMagic.begin(), kMagic.end());
    putNumber(bytes, static_cast<std::uint32_t>(key.size()));
    bytes.insert(bytes.end(), key.begin(), key.end());
    putNumber(bytes, static_cast<std::uint32_t>(picture.width));
    putNumber(bytes, static_cast<std::uint32_t>(picture.height));
    const std::size_t rows = bytes.size();
    // Zero-filled, so the loop only has to set the white pixels, and the spare bits at a row's end
    // stay 0 as the decoder demands.
    bytes.resize(rows + rowBytes(picture.width) * static_cast<std::size_t>(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        unsigned char* row =
            bytes.data() + rows + static_cast<std::size_t>(y) * rowBytes(picture.width);
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y)) {
                // Pixel 10 goes into byte 1 as 0x80 >> 2 = 0x20.
                row[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
            }
        }
    }
    // The checksum is worked out before putNumber appends anything, so it does not cover itself.
    putNumber(bytes, checksum(bytes.data(), bytes.size()));
    return bytes;
}

std::optional<ChartPicture> decodeChartCache(std::span<const unsigned char> bytes,
                                             std::string_view key, int width, int height) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    Reader reader(bytes);
    // Each call moves the reader on, so these tests must keep the order of the fields. A number
    // cut off by the end of the bytes is an empty optional, which equals no value and so fails the
    // comparison.
    if (!reader.take(kMagic) || reader.number() != key.size() || !reader.take(key) ||
        reader.number() != static_cast<std::uint32_t>(width) ||
        reader.number() != static_cast<std::uint32_t>(height)) {
        return std::nullopt;
    }
    const std::size_t stride = rowBytes(width);
    const unsigned char* packed = reader.skip(stride * static_cast<std::size_t>(height));
    // Taken before the checksum is read, so it is the length of what the checksum covers.
    const std::size_t checked = reader.position();
    if (packed == nullptr || reader.number() != checksum(bytes.data(), checked) ||
        reader.left() != 0) {
        return std::nullopt;
    }
    // The bits past a row's end are never set by the writer.
    const auto unused = static_cast<unsigned char>(0xFFu >> (width % 8 == 0 ? 8 : width % 8));
    ChartPicture picture(width, height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = packed + static_cast<std::size_t>(y) * stride;
        // A width of 10 gives the mask 0xFF >> 2 = 0x3F, the six spare bits of the last byte; a
        // width of 16 gives 0xFF >> 8 = 0, so nothing is tested.
        if ((row[stride - 1] & unused) != 0) {
            return std::nullopt;
        }
        std::uint8_t* out = picture.bits.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Undoes the packing: for x = 10, byte 1 is shifted right by 5, which brings 0x20 down
            // to 1.
            out[x] = (row[x / 8] >> (7 - x % 8)) & 1u;
        }
    }
    return picture;
}

std::optional<ChartPicture> readChartCache(const std::filesystem::path& file, std::string_view key,
                                           int width, int height) {
    const std::optional<std::vector<unsigned char>> bytes = readWholeFile(file, kMaxFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeChartCache(*bytes, key, width, height);
}

std::string writeChartCache(const std::filesystem::path& file, std::string_view key,
                            const ChartPicture& picture) {
    const std::vector<unsigned char> bytes = encodeChartCache(key, picture);
    if (const std::error_code error = makePrivateFolders(file.parent_path())) {
        return "cannot create " + file.parent_path().string() + ": " + error.message();
    }
    // The callback reports as this function does, with an empty text for success; a short count
    // from fwrite is a failure.
    return lpda::replaceFile(file, ".kurvbild-", [&](std::FILE* out) -> std::string {
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()
                   ? std::string()
                   : std::string(std::strerror(errno));
    });
}

}  // namespace kurvbild
