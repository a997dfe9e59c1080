/*
 * Provides the Windows side of the chart cache: it loads files whole, makes folders, finds the
 * cache path and tells files and builds apart. fileIdentity and programBuildId each open a file
 * and leave the rest to identityOf, so the font and the program are identified by the same facts.
 * Open files are held in FileHandle, which closes them on early returns too. No state is kept
 * between calls.
 */
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "kurvbild/chart_cache.h"
#include "kurvbild/chart_cache_system.h"

namespace kurvbild {
namespace {

/// A handle closed when it goes out of scope.
struct FileHandle {
    // A copy would close the same handle a second time, so a FileHandle must stay where it was
    // made.
    HANDLE handle;
    ~FileHandle() {
        // CreateFileW reports failure with this value and not with null; there is then nothing to
        // close.
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

std::optional<std::string> identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    // Joins the halves of a 64-bit value. The high one is widened before the shift, since a DWORD
    // has no room for it: high 1 and low 5 give 4294967301.
    const auto join = [](DWORD high, DWORD low) {
        return std::to_string((static_cast<unsigned long long>(high) << 32) | low);
    };
    return std::to_string(information.dwVolumeSerialNumber) + ' ' +
           join(information.nFileIndexHigh, information.nFileIndexLow) + ' ' +
           join(information.nFileSizeHigh, information.nFileSizeLow) + ' ' +
           join(information.ftLastWriteTime.dwHighDateTime,
                information.ftLastWriteTime.dwLowDateTime);
}

}  // namespace

std::optional<std::vector<unsigned char>> readWholeFile(const std::filesystem::path& file,
                                                        std::size_t maxBytes) {
    // Sharing for reading only keeps others from opening the file for writing during the read, so
    // the size found below stays true.
    const FileHandle input{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    LARGE_INTEGER size{};
    // The handle is tested first because the later calls need an open one. FILE_TYPE_DISK keeps
    // out pipes and consoles.
    if (input.handle == INVALID_HANDLE_VALUE || GetFileType(input.handle) != FILE_TYPE_DISK ||
        !GetFileSizeEx(input.handle, &size) || size.QuadPart <= 0 ||
        static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        return std::nullopt;
    }
    std::vector<unsigned char> content(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    while (got < content.size()) {
        DWORD now = 0;
        // A read may succeed with 0 bytes at the end of the file; that counts as failure here, or
        // the loop would not end.
        if (!ReadFile(input.handle, content.data() + got, static_cast<DWORD>(content.size() - got),
                      &now, nullptr) ||
            now == 0) {
            return std::nullopt;
        }
        got += now;
    }
    return content;
}

std::error_code makePrivateFolders(const std::filesystem::path& folder) {
    // The local application data folder is the user's own already.
    std::error_code error;
    // A folder that is there already is no error, so later saves pass through here as well.
    std::filesystem::create_directories(folder, error);
    return error;
}

std::optional<std::filesystem::path> chartCacheFile() {
    PWSTR local = nullptr;
    std::optional<std::filesystem::path> file;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local) == S_OK &&
        local != nullptr && local[0] != L'\0') {
        file = std::filesystem::path(local) / L"lpdacalc" / L"kurvbild-chart";
    }
    // The text must be freed whether or not the call succeeded, and freeing null does nothing. The
    // path holds its own copy by now.
    CoTaskMemFree(local);
    return file;
}

std::optional<std::string> programBuildId() {
    // Windows programs carry no build ID: the program file itself (its identity and time
    // of writing) tells one build from another.
    std::wstring name(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // A name too long for the buffer is cut short and reported with the buffer's full size, so 260
    // of 260 is refused while 259 is complete.
    if (length == 0 || length >= name.size()) {
        return std::nullopt;
    }
    name.resize(length);
    // Asking for attributes alone and sharing everything lets this succeed while the program is
    // running from the file.
    const FileHandle program{CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (program.handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    return identityOf(program.handle);
}

std::optional<std::string> fileIdentity(const std::filesystem::path& file) {
    // FILE_FLAG_BACKUP_SEMANTICS is what allows CreateFileW to open a folder too, so a folder's
    // path also gets an identity.
    const FileHandle handle{CreateFileW(
        file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (handle.handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    return identityOf(handle.handle);
}

}  // namespace kurvbild
