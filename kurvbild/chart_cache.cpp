#include "kurvbild/chart_cache.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "console/replace_file.h"

namespace kurvbild {
namespace {

// The file: this magic line, then little-endian 32-bit numbers and bytes:
//   key length, key, width, height, the picture's rows packed 8 pixels a byte (the leftmost
//   in the highest bit, each row starting on a byte), CRC-32 of all before it.
constexpr std::string_view kMagic = "kurvbild chart cache 1\n";
// Larger than any picture kept: a file claiming more is not read.
constexpr std::size_t kMaxFileBytes = 1u << 22;

void putNumber(std::vector<unsigned char>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
}

/// Reads through the bytes of a kept chart, failing softly at their end.
class Reader {
  public:
    explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    bool take(std::string_view expected) {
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
    const unsigned char* skip(std::size_t count) {
        if (left() < count) {
            return nullptr;
        }
        const unsigned char* start = bytes_.data() + at_;
        at_ += count;
        return start;
    }
    std::size_t position() const { return at_; }
    std::size_t left() const { return bytes_.size() - at_; }

  private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

std::uint32_t checksum(const unsigned char* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

std::size_t rowBytes(int width) {
    return (static_cast<std::size_t>(width) + 7) / 8;
}

/// The whole file, if it is a regular one of at most kMaxFileBytes.
std::optional<std::vector<unsigned char>> readWhole(const std::filesystem::path& file) {
    // Not blocking: a pipe put in its place is refused at once, not waited on.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> bytes;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uintmax_t>(status.st_size) <= kMaxFileBytes) {
        std::vector<unsigned char> content(static_cast<std::size_t>(status.st_size));
        std::size_t got = 0;
        while (got < content.size()) {
            const ssize_t now = ::read(descriptor, content.data() + got, content.size() - got);
            if (now < 0 && errno == EINTR) {
                continue;
            }
            if (now <= 0) {
                break;
            }
            got += static_cast<std::size_t>(now);
        }
        if (got == content.size()) {
            bytes = std::move(content);
        }
    }
    ::close(descriptor);
    return bytes;
}

/// Makes `folder` and the folders above it that are missing, each for the user alone, as a
/// cache folder should be.
std::error_code makeFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error)) {
        return {};
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (const std::error_code above = makeFolders(folder.parent_path())) {
            return above;
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {errno, std::generic_category()};
    }
    return {};
}

}  // namespace

std::optional<std::filesystem::path> chartCacheFile() {
    const auto absolute = [](const char* value) -> std::optional<std::filesystem::path> {
        if (value == nullptr || value[0] != '/') {
            return std::nullopt;
        }
        return std::filesystem::path(value);
    };
    std::optional<std::filesystem::path> folder = absolute(std::getenv("XDG_CACHE_HOME"));
    if (!folder) {
        if (const auto home = absolute(std::getenv("HOME"))) {
            folder = *home / ".cache";
        }
    }
    if (!folder) {
        return std::nullopt;
    }
    return *folder / "lpdacalc" / "kurvbild-chart";
}

std::optional<std::string> programBuildId() {
    std::optional<std::string> id;
    // The first object reported is the program itself.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            auto& result = *static_cast<std::optional<std::string>*>(found);
            for (int i = 0; i < info->dlpi_phnum && !result; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_NOTE) {
                    continue;
                }
                const auto* at =
                    reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
                const unsigned char* end = at + segment.p_memsz;
                const auto aligned = [](std::size_t size) { return (size + 3) & ~std::size_t{3}; };
                while (at + sizeof(ElfW(Nhdr)) <= end) {
                    ElfW(Nhdr) note;
                    std::memcpy(&note, at, sizeof note);
                    const unsigned char* name = at + sizeof note;
                    const unsigned char* description = name + aligned(note.n_namesz);
                    const unsigned char* next = description + aligned(note.n_descsz);
                    if (next > end) {
                        break;
                    }
                    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                        std::memcmp(name, "GNU", 4) == 0 && note.n_descsz > 0) {
                        static constexpr char digits[] = "0123456789abcdef";
                        std::string hex;
                        for (std::size_t k = 0; k < note.n_descsz; ++k) {
                            hex += digits[description[k] >> 4];
                            hex += digits[description[k] & 0xF];
                        }
                        result = hex;
                        break;
                    }
                    at = next;
                }
            }
            return 1;  // the program alone
        },
        &id);
    return id;
}

std::optional<std::string> chartCacheKey(std::string_view buildId,
                                         const std::filesystem::path& fontFile) {
    struct stat status {};
    if (::stat(fontFile.c_str(), &status) != 0) {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(fontFile, error);
    if (error) {
        return std::nullopt;
    }
    std::string key = "program ";
    key += buildId;
    key += "\nfont ";
    key += absolute.string();
    key += "\nfile " + std::to_string(status.st_dev) + ' ' + std::to_string(status.st_ino) + ' ' +
           std::to_string(status.st_size) + ' ' + std::to_string(status.st_mtim.tv_sec) + '.' +
           std::to_string(status.st_mtim.tv_nsec) + '\n';
    return key;
}

std::vector<unsigned char> encodeChartCache(std::string_view key, const ChartPicture& picture) {
    std::vector<unsigned char> bytes(kMagic.begin(), kMagic.end());
    putNumber(bytes, static_cast<std::uint32_t>(key.size()));
    bytes.insert(bytes.end(), key.begin(), key.end());
    putNumber(bytes, static_cast<std::uint32_t>(picture.width));
    putNumber(bytes, static_cast<std::uint32_t>(picture.height));
    const std::size_t rows = bytes.size();
    bytes.resize(rows + rowBytes(picture.width) * static_cast<std::size_t>(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        unsigned char* row =
            bytes.data() + rows + static_cast<std::size_t>(y) * rowBytes(picture.width);
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y)) {
                row[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
            }
        }
    }
    putNumber(bytes, checksum(bytes.data(), bytes.size()));
    return bytes;
}

std::optional<ChartPicture> decodeChartCache(std::span<const unsigned char> bytes,
                                             std::string_view key, int width, int height) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    Reader reader(bytes);
    if (!reader.take(kMagic) || reader.number() != key.size() || !reader.take(key) ||
        reader.number() != static_cast<std::uint32_t>(width) ||
        reader.number() != static_cast<std::uint32_t>(height)) {
        return std::nullopt;
    }
    const std::size_t stride = rowBytes(width);
    const unsigned char* packed = reader.skip(stride * static_cast<std::size_t>(height));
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
        if ((row[stride - 1] & unused) != 0) {
            return std::nullopt;
        }
        std::uint8_t* out = picture.bits.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            out[x] = (row[x / 8] >> (7 - x % 8)) & 1u;
        }
    }
    return picture;
}

std::optional<ChartPicture> readChartCache(const std::filesystem::path& file, std::string_view key,
                                           int width, int height) {
    const std::optional<std::vector<unsigned char>> bytes = readWhole(file);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeChartCache(*bytes, key, width, height);
}

std::string writeChartCache(const std::filesystem::path& file, std::string_view key,
                            const ChartPicture& picture) {
    const std::vector<unsigned char> bytes = encodeChartCache(key, picture);
    if (const std::error_code error = makeFolders(file.parent_path())) {
        return "cannot create " + file.parent_path().string() + ": " + error.message();
    }
    return lpda::replaceFile(file, ".kurvbild-", [&](std::FILE* out) -> std::string {
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()
                   ? std::string()
                   : std::string(std::strerror(errno));
    });
}

}  // namespace kurvbild
