// lpdashell's command line without running anything: the parts of a line, the DIR listing
// and the search for a program, so that each can be tested and fuzzed on its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpdashell {

std::string upperCased(std::string_view text);

/// The words of a line, split at blanks and TABs.
std::vector<std::string> splitOnBlanks(std::string_view text);

/// DOS wildcards without regard to case: '*' any run of characters, '?' one character.
bool wildcardMatches(std::string_view pattern, std::string_view name);

struct ParsedLine {
    enum class Kind { empty, dir, program, refused };
    Kind kind = Kind::empty;
    /// dir: the pattern ("" or "*.*" for every file).
    std::string pattern;
    /// program: the command word and its arguments.
    std::vector<std::string> words;
    /// refused: what the shell says (with its CR LF).
    std::string message;
};

/// What a line asks for: nothing, the built-in DIR [/B] [/O[:]N] [pattern] (switches
/// together or apart, in any case), or a program with its arguments.
ParsedLine parseLine(std::string_view line);

/// The names of the folder's plain files that match, without dot files, in the order of
/// their upper-cased names. A folder that cannot be read (removed, say) lists nothing.
std::vector<std::string> listFolder(const std::filesystem::path& folder, std::string_view pattern);

/// The room a listing has where it is printed, as LPDA_LISTING_ROOM gives it ("20x80"): the
/// lines it may end (CR LF) before the screen scrolls, and the columns after which a line
/// runs on to the next row. Nothing for a text that is not two numbers of at least 1.
struct ListingRoom {
    int lines = 0;
    int columns = 0;
};
std::optional<ListingRoom> listingRoomFrom(const char* text);

/// The lines of DIR's bare listing (without their CR LF): each name on one line, its control
/// characters (a line feed, say) shown as "?" so that no name reads as two. Given a room, the
/// names that would not fit in it give way to a last line "and N more", so that the listing
/// never scrolls what stands above it out of sight.
std::vector<std::string> listingLines(const std::vector<std::string>& names,
                                      std::optional<ListingRoom> room);

/// Where the program of this name is: beside lpdashell (`ownFolder`, when not empty) first,
/// then in the absolute folders of `pathVariable` (PATH; relative entries would mean the
/// current folder and are skipped, and so is the current folder under its absolute name). The exact
/// name first, then in lower case. A name with a path, "." or ".." is never looked up.
std::optional<std::filesystem::path> findProgram(const std::string& name,
                                                 const std::filesystem::path& ownFolder,
                                                 const char* pathVariable);

}  // namespace lpdashell
