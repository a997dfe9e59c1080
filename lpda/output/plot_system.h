// What the plot asks of the system: the file name as cairo takes it, and the font caches
// that cairo's text keeps for the life of the process, released. One source for each system
// (fontconfig's fonts on Linux, the system's own on Windows).
#pragma once

#include <filesystem>
#include <string>

namespace lpda::cli {

void releaseFontCaches();

/// The name as cairo opens it: the path's own bytes on Linux, UTF-8 on Windows.
std::string cairoFileName(const std::filesystem::path& file);

}  // namespace lpda::cli
