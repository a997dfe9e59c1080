// Writing a file so that it is replaced only by complete contents.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace kurvbild {

/// Writes `file` through `write`, which gets the open stream and gives an empty text on
/// success, else what went wrong. The contents go first into a new file of a fresh,
/// unpredictable name beside it (created exclusively, never through a link), which is then
/// renamed over `file`: an existing file is replaced only by complete contents, and no file
/// that merely lies in the way is written through. Gives an empty text on success, else what
/// went wrong, starting "cannot write FILE".
std::string replaceFile(const std::filesystem::path& file,
                        const std::function<std::string(std::FILE*)>& write);

}  // namespace kurvbild
