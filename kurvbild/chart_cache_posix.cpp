/*
 * Provides the POSIX and ELF side of the chart cache: it loads files whole, makes folders, and
 * works out the cache path, the program's build ID and a file's identity. The build ID and the
 * font's identity go into the key, the path says where the chart is kept, readWholeFile serves
 * reading it and makePrivateFolders prepares for writing it. What cannot be had comes back as an
 * empty optional, or as an error code when making folders. No state is kept between calls.
 */
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kurvbild/chart_cache.h"
#include "kurvbild/chart_cache_system.h"

namespace kurvbild {

std::optional<std::vector<unsigned char>> readWholeFile(const std::filesystem::path& file,
                                                        std::size_t maxBytes) {
    // Not blocking: a pipe put in its place is refused at once, not waited on.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> bytes;
    struct stat status {};
    // Asked of the open descriptor and not of the path, so the answers belong to the very file
    // that is read. The size is checked before memory is taken for it.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uintmax_t>(status.st_size) <= maxBytes) {
        std::vector<unsigned char> content(static_cast<std::size_t>(status.st_size));
        std::size_t got = 0;
        while (got < content.size()) {
            // read may deliver less than asked for, so each round goes on from what has been got.
            const ssize_t now = ::read(descriptor, content.data() + got, content.size() - got);
            // A signal came before anything was read; the same read is tried again.
            if (now < 0 && errno == EINTR) {
                continue;
            }
            if (now <= 0) {
                break;
            }
            got += static_cast<std::size_t>(now);
        }
        // A file that shrank after fstat ends the loop early and gives nothing rather than a part.
        // Of one that grew, only the size first seen is read.
        if (got == content.size()) {
            bytes = std::move(content);
        }
    }
    ::close(descriptor);
    return bytes;
}

/// Makes `folder` and the folders above it that are missing, each for the user alone, as a
/// cache folder should be.
std::error_code makePrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    // A bare file name has an empty parent path, for which there is nothing to make. An existing
    // folder ends the climb upwards.
    if (folder.empty() || std::filesystem::is_directory(folder, error)) {
        return {};
    }
    // mkdir makes one level only, so the parent comes first. The root is its own parent, and the
    // comparison stops the recursion there.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (const std::error_code above = makePrivateFolders(folder.parent_path())) {
            return above;
        }
    }
    // EEXIST counts as success, so two programs making the folder at the same moment do not fail
    // each other.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {errno, std::generic_category()};
    }
    return {};
}

std::optional<std::filesystem::path> chartCacheFile() {
    const auto absolute = [](const char* value) -> std::optional<std::filesystem::path> {
        // Null is an unset variable. An empty value fails as well, since its first character is
        // the terminating zero.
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
            // The lambda has to become a plain C function pointer and so captures nothing; `id`
            // reaches it through the void pointer.
            auto& result = *static_cast<std::optional<std::string>*>(found);
            for (int i = 0; i < info->dlpi_phnum && !result; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_NOTE) {
                    continue;
                }
                // p_vaddr is relative to where the program was loaded, which dlpi_addr gives.
                const auto* at =
                    reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
                const unsigned char* end = at + segment.p_memsz;
                // Name and description are each padded to a multiple of 4 bytes: a length of 5
                // takes up 8.
                const auto aligned = [](std::size_t size) { return (size + 3) & ~std::size_t{3}; };
                while (at + sizeof(ElfW(Nhdr)) <= end) {
                    ElfW(Nhdr) note;
                    std::memcpy(&note, at, sizeof note);
                    const unsigned char* name = at + sizeof note;
                    const unsigned char* description = name + aligned(note.n_namesz);
                    const unsigned char* next = description + aligned(note.n_descsz);
                    // A note reaching past the segment ends the walk through it before its name or
                    // description is looked at.
                    if (next > end) {
                        break;
                    }
                    // The name's length counts its terminating zero, hence 4 for GNU.
                    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                        std::memcmp(name, "GNU", 4) == 0 && note.n_descsz > 0) {
                        static constexpr char digits[] = "0123456789abcdef";
                        std::string hex;
                        for (std::size_t k = 0; k < note.n_descsz; ++k) {
                            // Two digits a byte, the high half first: 0xA7 becomes a7.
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

std::optional<std::string> fileIdentity(const std::filesystem::path& file) {
    // stat follows symbolic links, so a link to a font is identified by the file it points to.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // With the nanoseconds, two versions written within the same second can still be told apart.
    return std::to_string(status.st_dev) + ' ' + std::to_string(status.st_ino) + ' ' +
           std::to_string(status.st_size) + ' ' + std::to_string(status.st_mtim.tv_sec) + '.' +
           std::to_string(status.st_mtim.tv_nsec);
}

}  // namespace kurvbild
