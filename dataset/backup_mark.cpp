#include "dataset/backup_mark.h"

#include <sys/xattr.h>

#include <string>

namespace lpda::data_set_io {

namespace {

constexpr const char* markName = "user.lpdacalc.backup";

/// The mark's text: what it was made of, one field a line, the data set's name last.
std::string markFor(const struct stat& backup, const struct stat& folder,
                    std::string_view dataSetFileName) {
    std::string mark = "lpdacalc backup 1\n";
    for (const unsigned long long field :
         {static_cast<unsigned long long>(folder.st_dev),
          static_cast<unsigned long long>(folder.st_ino),
          static_cast<unsigned long long>(backup.st_ino),
          static_cast<unsigned long long>(backup.st_size),
          static_cast<unsigned long long>(backup.st_mtim.tv_sec),
          static_cast<unsigned long long>(backup.st_mtim.tv_nsec)}) {
        mark += std::to_string(field);
        mark += '\n';
    }
    mark += dataSetFileName;
    return mark;
}

}  // namespace

void markAsBackup(const std::filesystem::path& backup, const struct stat& folder,
                  std::string_view dataSetFileName) {
    struct stat info {};
    if (::lstat(backup.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    const std::string mark = markFor(info, folder, dataSetFileName);
    // Unmarked (no marks on this file system, or none allowed): later backups of this data
    // set then take free names beside it instead of replacing it.
    [[maybe_unused]] const int marked =
        ::lsetxattr(backup.c_str(), markName, mark.data(), mark.size(), 0);
}

bool isEarlierBackup(const std::filesystem::path& candidate, const struct stat& candidateInfo,
                     const struct stat& folder, std::string_view dataSetFileName) {
    if (!S_ISREG(candidateInfo.st_mode) || (candidateInfo.st_mode & S_IWUSR) == 0) {
        return false;
    }
    const std::string expected = markFor(candidateInfo, folder, dataSetFileName);
    std::string found(expected.size() + 1, '\0');  // room for one byte more: longer differs
    const ssize_t length = ::lgetxattr(candidate.c_str(), markName, found.data(), found.size());
    return length >= 0 && static_cast<std::size_t>(length) == expected.size() &&
           found.compare(0, expected.size(), expected) == 0;
}

}  // namespace lpda::data_set_io
