// What the kept chart needs of the system. One source for each system; chartCacheFile and
// programBuildId (chart_cache.h) come from there too.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kurvbild {

/// The whole file, if it is a regular one of at most `maxBytes` (a pipe in its place is
/// refused at once, not waited on).
std::optional<std::vector<unsigned char>> readWholeFile(const std::filesystem::path& file,
                                                        std::size_t maxBytes);

/// Makes `folder` and the folders above it that are missing, each for the user alone, as a
/// cache folder should be.
std::error_code makePrivateFolders(const std::filesystem::path& folder);

/// What tells this file from another and from itself changed: its device, number, size and
/// modification time; nothing when it cannot be looked at.
std::optional<std::string> fileIdentity(const std::filesystem::path& file);

}  // namespace kurvbild
