// Writing a file so that it is replaced only by complete contents, and never through a link.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lpda {

/// Writes `file` through `write`, which gets the open stream and gives an empty text on
/// success, else what went wrong. The contents go first into a new file of a fresh,
/// unpredictable name beside it (`temporaryPrefix`, then the unguessable part, then
/// ".part"; created exclusively, never through a link), which is then renamed over `file`:
/// an existing file is replaced only by complete contents, and no file that merely lies in
/// the way is written through (a link of that name is replaced, what it names stays as it
/// was). Gives an empty text on success, else what went wrong, starting "cannot write FILE".
std::string replaceFile(const std::filesystem::path& file, std::string_view temporaryPrefix,
                        const std::function<std::string(std::FILE*)>& write);

/// Whether replaceFile could write `file` now, asked before long work whose result it is to
/// hold: an empty text when a new file can be made beside it and nothing but a file (or a
/// link to a file, or to nothing) bears its name; else what is wrong, starting "cannot write
/// FILE". Leaves nothing behind.
std::string replaceableFileProblem(const std::filesystem::path& file,
                                   std::string_view temporaryPrefix);

}  // namespace lpda
