// How a backup of a data set is told from any other file of its name: a mark kept with the
// file (an extended attribute), never in its bytes, so a backup is exactly the old file.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

namespace lpda::data_set_io {

/// Marks `backup` (a plain file, just made) as the backup of the data set file named
/// `dataSetFileName` in the folder `folder` describes. The mark names the folder, the data
/// set, and the backup's own file, length and time of change, so that a copy elsewhere, a
/// rename, or a change of the backup's bytes leaves a file that no longer carries a valid one.
/// Where the file system keeps no such marks, the backup stays unmarked.
void markAsBackup(const std::filesystem::path& backup, const struct stat& folder,
                  std::string_view dataSetFileName);

/// Whether `candidate` (with `candidateInfo` from lstat) is a backup markAsBackup made of
/// this data set in this folder and left as it was: a plain file, still writable by its owner
/// (a write-protected one is being kept), with its mark valid.
bool isEarlierBackup(const std::filesystem::path& candidate, const struct stat& candidateInfo,
                     const struct stat& folder, std::string_view dataSetFileName);

}  // namespace lpda::data_set_io
