#include "dataset/backup_mark.h"

#include <string>

namespace lpda::data_set_io {

namespace {

/// The mark's text: what it was made of, one field a line, the data set's name last.
std::string markFor(const disk::Status& backup, const disk::Status& folder,
                    std::string_view dataSetFileName) {
    std::string mark = "lpdacalc backup 1\n";
    // The folder's device and file, the backup's file, length and time of its last change.
    for (const long long field : {folder.stamp[0], folder.stamp[1], backup.stamp[1],
                                  backup.stamp[2], backup.stamp[3], backup.stamp[4]}) {
        mark += std::to_string(static_cast<unsigned long long>(field));
        mark += '\n';
    }
    mark += dataSetFileName;
    return mark;
}

}  // namespace

void markAsBackup(const std::filesystem::path& backup, const disk::Status& folder,
                  std::string_view dataSetFileName) {
    const std::optional<disk::Status> info = disk::lookUp(backup, false);
    if (!info || info->kind != disk::Kind::regular) {
        return;
    }
    // Unmarked (no marks kept there, or none allowed): later backups of this data set then
    // take free names beside it instead of replacing it.
    backup_mark_store::attach(backup, markFor(*info, folder, dataSetFileName));
}

bool isEarlierBackup(const std::filesystem::path& candidate, const disk::Status& candidateInfo,
                     const disk::Status& folder, std::string_view dataSetFileName) {
    if (candidateInfo.kind != disk::Kind::regular || !candidateInfo.ownerWritable) {
        return false;
    }
    return backup_mark_store::carries(candidate, markFor(candidateInfo, folder, dataSetFileName));
}

}  // namespace lpda::data_set_io
