// What lpdashell needs of the system: program files, folders, PATH, starting a program.
// One source for each system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpdashell {

/// Standard output passes the bytes as written (the listing's CR LF are its own).
void useBinaryOutput();

/// A name of the listing as the system's own interpreter writes it into a pipe or file: on
/// Windows in the console's output code page, or the ANSI one without a console (as cmd.exe
/// does; "?" for what the code page lacks); elsewhere the UTF-8 it is.
std::string listingText(const std::string& utf8);

/// The separator of PATH's entries.
extern const char pathListSeparator;

/// Whether a PATH entry names a folder absolutely (relative ones are never searched).
bool isAbsoluteFolder(std::string_view entry);

/// The program file `spelling` in `folder`, if there is one that can be run (on Windows
/// also with ".exe" added).
std::optional<std::filesystem::path> programFileIn(const std::filesystem::path& folder,
                                                   const std::string& spelling);

/// Whether two names reach the same folder; false when either cannot be looked up.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

/// The folder of the running program; empty when the system does not tell.
std::filesystem::path ownFolder();

/// Runs the program with the words as its arguments (words[0] its name), its standard
/// streams shared, and waits for it: its exit status, or nothing when it cannot be started.
std::optional<int> runAndWait(const std::filesystem::path& program,
                              const std::vector<std::string>& words);

}  // namespace lpdashell
