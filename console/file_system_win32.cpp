/*
 * Does the same file steps through the Win32 API but reports failures as errno values, so callers
 * can treat both systems alike. Removal and both renames hand GetLastError to failWith, whose -1
 * becomes their own result; _commit sets errno itself.
 */
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "console/file_system.h"

namespace lpda {
namespace {

// Several Win32 codes fold into one errno: a file held open elsewhere (ERROR_SHARING_VIOLATION)
// reads as EACCES, just like a write-protected one. Unlisted codes become EIO.
int failWith(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            errno = ENOENT;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            errno = EACCES;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_NOT_SAME_DEVICE:
            errno = EXDEV;
            break;
        default:
            errno = EIO;
            break;
    }
    return -1;
}

}  // namespace

int syncFile(int descriptor) {
    return ::_commit(descriptor);
}

bool nameIsTaken(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int removeFile(const std::filesystem::path& path) {
    return DeleteFileW(path.c_str()) ? 0 : failWith(GetLastError());
}

int replaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A read-only target refuses MOVEFILE_REPLACE_EXISTING, as a write-protected file must.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : failWith(GetLastError());
}

int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING a taken name makes the move fail, which failWith turns
    // into EEXIST.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0
                                                                         : failWith(GetLastError());
}

}  // namespace lpda
