// What the data set file needs of the system: looking files up, reading and writing their
// bytes, their permissions, second names, renames, folder listings. One source for each
// system (data_set_disk_posix.cpp, data_set_disk_win32.cpp).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lpda::data_set_io::disk {

enum class Kind { regular, directory, link, other };

/// A file as a look-up found it.
struct Status {
    Kind kind = Kind::other;
    /// What the owner's write bit says (which stops root as well).
    bool ownerWritable = true;
    /// The permission bits, owner and group, taken over by a file that replaces this one.
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    /// What tells one content of a file from another: the file, its length and the times of
    /// its last change. A file written again by anyone has another.
    std::array<long long, 7> stamp{};
};

/// Looks the name up, following a link (`followLink`) or not; nothing with errno set.
std::optional<Status> lookUp(const std::filesystem::path& path, bool followLink);
/// The open file's status; nothing with errno set.
std::optional<Status> lookUp(int descriptor);

/// Opens for reading without blocking (a pipe of that name cannot hold the program), not
/// inherited by children; -1 with errno set.
int openForReading(const std::filesystem::path& path);
/// Closes; 0, or -1 with errno set.
int closeFile(int descriptor);
/// Reads up to `count` bytes; how many (0 at the end), or -1 with errno set.
long readFile(int descriptor, char* bytes, std::size_t count);
/// Writes up to `count` bytes; how many, or -1 with errno set.
long writeFile(int descriptor, const char* bytes, std::size_t count);
/// Gives the file a second name; 0, or -1 with errno set.
int linkFile(const char* existing, const char* newName);

/// Gives `from` the name `to` only where nothing bears that name; 0, or -1 with errno set
/// (EEXIST when something does).
int renameIfFree(const std::filesystem::path& from, const std::filesystem::path& to);

/// Whether the system lets this user write there (files of others, read-only mounts);
/// false with errno set.
bool systemAllowsWriting(const std::filesystem::path& path);
/// The new file takes the old one's permissions (and, with privileges, its owner); 0, or -1
/// with errno set when the permissions cannot be set.
int takeOver(int descriptor, const Status& old, bool owner);
/// Asks for the folder's entries (a rename in it) to reach the disk; failures say nothing.
void syncFolder(const std::filesystem::path& folder);
/// The names in the folder ("" the current one); nothing when it cannot be listed.
std::optional<std::vector<std::string>> entriesOf(const std::string& folder);
/// The path of a data set's name (UTF-8 on Windows).
std::filesystem::path pathOf(const std::string& name);
/// The path as the data set names it: its bytes (UTF-8 on Windows).
std::string nameOf(const std::filesystem::path& path);

}  // namespace lpda::data_set_io::disk
