// How a backup of a data set is told from any other file of its name: a mark kept with the
// file, never in its bytes, so a backup is exactly the old file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "dataset/data_set_disk.h"

namespace lpda::data_set_io {

/// Marks `backup` (a plain file, just made) as the backup of the data set file named
/// `dataSetFileName` in the folder `folder` describes. The mark names the folder, the data
/// set, and the backup's own file, length and time of change, so that a copy elsewhere or a
/// change of the backup's bytes leaves a file that no longer carries a valid one. Where no
/// mark can be kept, the backup stays unmarked.
void markAsBackup(const std::filesystem::path& backup, const disk::Status& folder,
                  std::string_view dataSetFileName);

/// Whether `candidate` (with `candidateInfo` from a look-up that does not follow links) is a
/// backup markAsBackup made of this data set in this folder and left as it was: a plain file,
/// still writable by its owner (a write-protected one is being kept), with its mark valid.
bool isEarlierBackup(const std::filesystem::path& candidate, const disk::Status& candidateInfo,
                     const disk::Status& folder, std::string_view dataSetFileName);

/// Where the marks are kept: one source for each system (backup_mark_posix.cpp,
/// backup_mark_win32.cpp).
namespace backup_mark_store {

/// Keeps `mark` for `file`; failures leave it unmarked.
void attach(const std::filesystem::path& file, const std::string& mark);
/// Whether `mark` is the one kept for `file`.
bool carries(const std::filesystem::path& file, const std::string& mark);

}  // namespace backup_mark_store

}  // namespace lpda::data_set_io
