// What the Windows sides of the child programs, lpdashell and nec2c's runs share: UTF-8 to
// the wide strings of Windows' functions, a command line the C run time reads back word for
// word, the system's own error texts, and the program's own folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lpda::win32 {

/// The UTF-8 text as the wide functions take it.
std::wstring wide(std::string_view utf8);

/// Appends one argument as the C run time's command line parser reads it back.
void appendQuoted(std::wstring& line, std::wstring_view argument);

/// The system's text of the error code, without its line end.
std::string systemMessage(unsigned long error);

/// Whether the path names a file (not a folder) that exists.
bool isProgramFile(const std::filesystem::path& path);

/// The program file of that name in the folder: the name as given, or with ".exe" when it has
/// no extension of its own (tried first).
std::optional<std::filesystem::path> programFileIn(const std::filesystem::path& folder,
                                                   std::string_view name);

/// The folder of this program's own file; empty when the system does not tell.
std::filesystem::path ownProgramFolder();

}  // namespace lpda::win32
