/*
 * Serves the data set code's file needs with POSIX calls, passing results and errno on largely as
 * the system left them. The look-ups turn a stat record into a Status, whose stamp later tells
 * whether a file still holds content this run has read or written. No state is kept between calls,
 * so a caller has to read errno before it calls anything else.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "dataset/data_set_disk.h"

namespace lpda::data_set_io::disk {
namespace {

Status statusOf(const struct stat& info) {
    Status status;
    status.kind = S_ISREG(info.st_mode)   ? Kind::regular
                  : S_ISDIR(info.st_mode) ? Kind::directory
                  : S_ISLNK(info.st_mode) ? Kind::link
                                          : Kind::other;
    status.ownerWritable = (info.st_mode & S_IWUSR) != 0;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644, which takeOver can hand to fchmod.
    status.mode = info.st_mode & 07777;
    status.owner = info.st_uid;
    status.group = info.st_gid;
    // Length alone would miss an edit that keeps the size, so device, inode and both times down to
    // the nanosecond count too. A new hard link or a change of mode moves ctime and so gives
    // another stamp as well.
    status.stamp = {
        static_cast<long long>(info.st_dev),          static_cast<long long>(info.st_ino),
        static_cast<long long>(info.st_size),         static_cast<long long>(info.st_mtim.tv_sec),
        static_cast<long long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_ctim.tv_sec),
        static_cast<long long>(info.st_ctim.tv_nsec)};
    return status;
}

struct FolderClose {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

std::optional<Status> lookUp(const std::filesystem::path& path, bool followLink) {
    struct stat info {};
    // Only lstat can report Kind::link; stat on a dangling link fails with ENOENT.
    if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        return std::nullopt;
    }
    return statusOf(info);
}

std::optional<Status> lookUp(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        return std::nullopt;
    }
    return statusOf(info);
}

int openForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int closeFile(int descriptor) {
    return ::close(descriptor);
}

long readFile(int descriptor, char* bytes, std::size_t count) {
    return ::read(descriptor, bytes, count);
}

long writeFile(int descriptor, const char* bytes, std::size_t count) {
    return ::write(descriptor, bytes, count);
}

int linkFile(const char* existing, const char* newName) {
    return ::link(existing, newName);
}

int renameIfFree(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These two errors say that the flag is not supported here; others, EEXIST among them, are
    // final.
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // A file system that cannot refuse to replace: look first.
    struct stat info {};
    // With lstat a dangling link also counts as bearing the name. Only ENOENT lets the rename go
    // on.
    if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

bool systemAllowsWriting(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

int takeOver(int descriptor, const Status& old, bool owner) {
    if (owner) {
        // Needs privileges; without them the file stays the writer's own.
        [[maybe_unused]] const int ownerKept = ::fchown(descriptor, old.owner, old.group);
    }
    // Comes after fchown, because a change of owner can clear the set-id bits.
    return ::fchmod(descriptor, old.mode);
}

void syncFolder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        [[maybe_unused]] const int synced = ::fsync(descriptor);
        ::close(descriptor);
    }
}

std::optional<std::vector<std::string>> entriesOf(const std::string& folder) {
    const std::unique_ptr<DIR, FolderClose> entries(
        ::opendir(folder.empty() ? "." : folder.c_str()));
    if (!entries) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // The order is whatever the file system gives, with "." and ".." included.
    while (const dirent* entry = ::readdir(entries.get())) {
        names.emplace_back(entry->d_name);
    }
    return names;
}

std::filesystem::path pathOf(const std::string& name) {
    return std::filesystem::path(name);
}

std::string nameOf(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace lpda::data_set_io::disk
