// The few file operations whose system calls differ between POSIX and Windows, for the
// writers that put a finished temporary file into place. One source for each system.
#pragma once

#include <filesystem>

namespace lpda {

/// Puts the file's written bytes on the disk (fsync); 0, or -1 with errno set.
int syncFile(int descriptor);

/// Whether anything (a file, a folder, a link, even a dangling one) bears the name. A name
/// that cannot be looked up counts as free.
bool nameIsTaken(const std::filesystem::path& path);

/// Removes the file; 0, or -1 with errno set.
int removeFile(const std::filesystem::path& path);

/// Gives `from` the name `to` in one step, replacing whatever bears it (a link itself, never
/// what it names); an existing write-protected file still fails. 0, or -1 with errno set.
int replaceByRename(const std::filesystem::path& from, const std::filesystem::path& to);

/// Gives `from` the name `to` unless that name is taken (then -1 with errno EEXIST).
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace lpda
