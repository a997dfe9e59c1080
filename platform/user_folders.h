// The user's own folders as the system names them. One source for each system.
#pragma once

#include <filesystem>
#include <optional>

namespace lpda {

/// The data folder of a start from the desktop or the Start menu: "lpdacalc" in the home
/// folder (Linux) or in the Documents folder (Windows), never that folder itself; nothing
/// when the system names no such folder.
std::optional<std::filesystem::path> defaultDataFolder();

}  // namespace lpda
