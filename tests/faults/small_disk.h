// A tiny file system of the test's own, mounted over a folder, that the test can fill up or
// make read-only. Mounting needs the right to (root, as in CI); without it the test skips.
// The mount lives in a private mount namespace of the test process: nothing outside sees it,
// and it goes with the process however the process ends.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace lpda::testing {

class SmallDisk {
  public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (mounted_) {
            // Lazily: the current directory or a child may still be inside.
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }

    /// Mounts a tmpfs of 64 KiB with 64 file slots over `folder`; false, with the reason in
    /// `whyNot()`, where this process may not mount.
    bool mount(const std::filesystem::path& folder) {
        folder_ = folder;
        if (::unshare(CLONE_NEWNS) != 0) {
            return refuse("cannot have a mount namespace of its own");
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return refuse("cannot keep its mounts private");
        }
        if (::mount("lpda-small-disk", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,nr_inodes=64,mode=0755") != 0) {
            return refuse("cannot mount a tmpfs");
        }
        mounted_ = true;
        return true;
    }

    const std::string& whyNot() const { return whyNot_; }

    /// From now on nothing can be written there, by root neither.
    bool makeReadOnly() {
        return ::mount(nullptr, folder_.c_str(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k,nr_inodes=64") == 0;
    }

    /// Fills every free block with a file of its own; what is there stays as it is.
    bool fillBlocks() {
        const std::filesystem::path filler = folder_ / "filler";
        const int file = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (file < 0) {
            return false;
        }
        const std::string block(4096, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2) {
            while (::write(file, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        }
        const bool full = errno == ENOSPC;
        ::close(file);
        return full;
    }

    /// Takes every free file slot with empty files; blocks stay free.
    bool fillFileSlots() {
        for (int i = 0;; ++i) {
            const std::filesystem::path slot = folder_ / ("slot" + std::to_string(i));
            const int file = ::open(slot.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (file < 0) {
                return errno == ENOSPC;
            }
            ::close(file);
        }
    }

  private:
    bool refuse(const char* what) {
        whyNot_ = std::string(what) + ": " + std::strerror(errno);
        return false;
    }

    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace lpda::testing
