/*
 * Gives the data set code the same file operations on Windows, partly through Win32 handles and
 * partly through the C runtime's descriptors. Win32 failures pass through one translation into
 * errno, because the callers decide by errno values whatever the system. Names travel as UTF-8
 * bytes in strings and as wide characters in paths, and are converted at the border between the
 * two.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "console/file_system.h"
#include "console/windows_calls_win32.h"
#include "dataset/data_set_disk.h"

namespace lpda::data_set_io::disk {
namespace {

// The groups follow what callers branch on: ENOENT lets keepBackup take a name as free, EEXIST
// sends makeBackup to another name, and EXDEV, EMLINK or ENOTSUP make it copy the bytes instead of
// linking. Moving an error to another group changes those paths, not just the message.
void setErrno(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            errno = EACCES;
            break;
        case ERROR_WRITE_PROTECT:
            errno = EROFS;
            break;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            errno = ENAMETOOLONG;
            break;
        case ERROR_NOT_SAME_DEVICE:
            errno = EXDEV;
            break;
        case ERROR_TOO_MANY_LINKS:
            errno = EMLINK;
            break;
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            errno = ENOTSUP;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        default:
            errno = EIO;
            break;
    }
}

using win32::wide;

long long fromFileTime(const LARGE_INTEGER& time) {
    return time.QuadPart;
}

// Leaves the handle open for its owner to close. On failure errno is set here, at once, before
// another call can change the last error.
std::optional<Status> statusOf(HANDLE file, bool followedLink) {
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(file, &information) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        setErrno(GetLastError());
        return std::nullopt;
    }
    Status status;
    const DWORD attributes = information.dwFileAttributes;
    // The link test comes first because a link to a folder carries the directory attribute too.
    // Once links were followed, a reparse attribute still present belongs to the file itself,
    // which is then classed by its other attributes.
    status.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !followedLink ? Kind::link
                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::directory
                  : (attributes & FILE_ATTRIBUTE_DEVICE) != 0    ? Kind::other
                                                                 : Kind::regular;
    status.ownerWritable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    // Only the read-only attribute is known here, so the mode is one of two values; owner and
    // group stay 0.
    status.mode = status.ownerWritable ? 0666 : 0444;
    // The high halves are widened before the shift, as a 32-bit value cannot be shifted by 32. A
    // size with high part 1 and low part 5 gives 4294967301. Each time fits one number, so the
    // places that hold nanoseconds on POSIX stay 0.
    status.stamp = {
        static_cast<long long>(information.dwVolumeSerialNumber),
        (static_cast<long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
        (static_cast<long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
        fromFileTime(basic.LastWriteTime),
        0,
        fromFileTime(basic.ChangeTime),
        0};
    return status;
}

}  // namespace

std::optional<Status> lookUp(const std::filesystem::path& path, bool followLink) {
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW opens no folder, and replaceFile looks
    // folders up. FILE_FLAG_OPEN_REPARSE_POINT opens the link itself instead of what it names.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Asking for attributes only, and sharing everything, lets the look-up work on a file that
    // another program has open.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        setErrno(GetLastError());
        return std::nullopt;
    }
    std::optional<Status> status = statusOf(file, followLink);
    CloseHandle(file);
    return status;
}

std::optional<Status> lookUp(int descriptor) {
    // The handle still belongs to the descriptor, so it is not closed here.
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return std::nullopt;
    }
    return statusOf(file, true);
}

int openForReading(const std::filesystem::path& path) {
    // Without _O_BINARY the runtime would turn CR LF into LF and stop at a 0x1A, both of which the
    // reader handles itself.
    const int descriptor = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0 && errno == EACCES) {
        // Windows opens no folder as a file: say what it is.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
        }
    }
    return descriptor;
}

int closeFile(int descriptor) {
    return ::_close(descriptor);
}

long readFile(int descriptor, char* bytes, std::size_t count) {
    // The runtime takes a 32-bit count and returns an int, so a request for 3 GiB is cut to 1 GiB.
    // A short count is allowed, and callers go on from there.
    return ::_read(descriptor, bytes, static_cast<unsigned>(std::min<std::size_t>(count, 1 << 30)));
}

long writeFile(int descriptor, const char* bytes, std::size_t count) {
    return ::_write(descriptor, bytes,
                    static_cast<unsigned>(std::min<std::size_t>(count, 1 << 30)));
}

int linkFile(const char* existing, const char* newName) {
    // Both names come as UTF-8 bytes and need widening first. The new name is the first argument,
    // the reverse of POSIX link.
    if (!CreateHardLinkW(wide(newName).c_str(), wide(existing).c_str(), nullptr)) {
        setErrno(GetLastError());
        return -1;
    }
    return 0;
}

int renameIfFree(const std::filesystem::path& from, const std::filesystem::path& to) {
    return renameWithoutReplacing(from, to);
}

bool systemAllowsWriting(const std::filesystem::path& path) {
    // Mode 2 asks about writing.
    return ::_waccess(path.c_str(), 2) == 0;
}

int takeOver(int, const Status&, bool) {
    // A replaced file was writable (or the write was refused): nothing to take over.
    return 0;
}

void syncFolder(const std::filesystem::path&) {
    // The rename was written through (MOVEFILE_WRITE_THROUGH).
}

std::optional<std::vector<std::string>> entriesOf(const std::string& folder) {
    const std::filesystem::path pattern =
        (folder.empty() ? std::filesystem::path(L".") : pathOf(folder)) / L"*";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // FindFirstFileW has already filled in the first entry, so it is stored before the next is
    // asked for.
    do {
        names.push_back(nameOf(std::filesystem::path(found.cFileName)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::filesystem::path pathOf(const std::string& name) {
    // The char8_t string marks the bytes as UTF-8; from a plain string the path would read them in
    // the system's code page.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string nameOf(const std::filesystem::path& path) {
    // The inverse of pathOf; path.string() would convert to the code page and could fail on
    // characters it lacks.
    const std::u8string bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace lpda::data_set_io::disk
