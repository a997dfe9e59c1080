/*
 * Puts finished files into place with POSIX calls; failures come back as -1 with errno as the
 * system set it.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/file_system.h"

namespace lpda {

int syncFile(int descriptor) {
    return ::fsync(descriptor);
}

bool nameIsTaken(const std::filesystem::path& path) {
    struct stat info {};
    // lstat looks at a link itself, so a dangling one still counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

int removeFile(const std::filesystem::path& path) {
    return ::unlink(path.c_str());
}

int replaceByRename(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str());
}

int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL and ENOSYS mean the flag or the call is unsupported here; any other error, EEXIST
    // included, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // A file system without an atomic no-replace rename takes a hard link.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    ::unlink(from.c_str());
    return 0;
}

}  // namespace lpda
