// New files of names nobody can guess or take first: the temporary files that are written
// whole and then renamed into place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lpda {

/// Creates `path` as a new file, by this call alone: never an existing file, nor one that a
/// link of that name points to. Its descriptor (write only, binary, not inherited by
/// children); -1 with errno set (EEXIST when the name is taken). One for each system.
int createNewFile(const std::filesystem::path& path);

/// A name part nobody can guess beforehand: 16 hexadecimal digits.
std::string unguessableNamePart();

/// Creates the new file `prefix` + an unguessable part + `extension` in `folder`, by this call
/// alone: never an existing file, nor one that a link of that name points to (trying a few
/// names). Its descriptor (write only, closed on exec), with `path` set to its name; -1 with
/// errno set when none can be created.
int createUniqueFile(const std::filesystem::path& folder, std::string_view prefix,
                     std::string_view extension, std::filesystem::path& path);

}  // namespace lpda
