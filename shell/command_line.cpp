/*
 * Works out what a typed command line asks for, without printing or starting anything itself.
 * parseLine tells DIR from a program line; a DIR pattern suits listFolder, whose sorted names
 * listingLines can cut to the room listingRoomFrom reads, while findProgram looks up a program's
 * bare name. No state is kept between calls, and bad input comes back as a value: a refused line,
 * an empty list or nullopt.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "console/cp437.h"
#include "shell/shell_system.h"

namespace lpdashell {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only, whatever the locale, so the bytes of a UTF-8 character pass unchanged
// and "é" and "É" stay different names.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

ParsedLine refused(std::string message) {
    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::refused;
    parsed.message = std::move(message);
    return parsed;
}

/// DIR's arguments: the switches and at most one pattern.
ParsedLine parseDir(std::string_view arguments) {
    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::dir;
    for (const std::string& word : splitOnBlanks(arguments)) {
        std::size_t i = 0;
        if (word[0] != '/') {
            if (!parsed.pattern.empty()) {
                return refused("Too many parameters - " + word + "\r\n");
            }
            const std::size_t slash = word.find('/');
            parsed.pattern = word.substr(0, slash);
            if (slash == std::string::npos) {
                continue;
            }
            // A switch may be glued to the pattern: "*.txt/b" gives the pattern "*.txt", and i = 5
            // leaves "/b" to the loop below.
            i = slash;
        }
        // i stands on a "/" at each turn: "/b/on" gives "B" from i = 0, then "ON" from i = 2. A
        // lone "/" gives an empty option and is refused.
        while (i < word.size()) {
            std::size_t next = word.find('/', i + 1);
            if (next == std::string::npos) {
                next = word.size();
            }
            const std::string option =
                upperCased(std::string_view(word).substr(i + 1, next - i - 1));
            // The accepted switches are checked but not stored: listFolder returns bare names in
            // name order whatever they say.
            if (option != "B" && option != "O" && option != "ON" && option != "O:N") {
                return refused("Invalid switch - /" + option + "\r\n");
            }
            i = next;
        }
    }
    return parsed;
}

}  // namespace

std::string upperCased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

std::vector<std::string> splitOnBlanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) {
            ++i;
        }
        if (i > start) {
            words.emplace_back(text.substr(start, i - start));
        }
    }
    return words;
}

// Matches without recursion, ignoring ASCII case. A "*" first stands for nothing; on a mismatch
// the latest one takes one more character and matching resumes after it. For "*ab" against "aab",
// the "b" fails at n = 1, so the star takes the first "a" and "ab" then fits.
bool wildcardMatches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::size_t> starAt;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (starAt) {
            p = *starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // The name is used up, so the rest of the pattern must be stars, which can stand for nothing:
    // "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

ParsedLine parseLine(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    line.remove_prefix(start);
    if (line.empty()) {
        return {};
    }
    // The command word ends at a blank, or for DIR at a switch ("DIR/b").
    const std::size_t wordEnd = line.find_first_of(" \t/");
    if (upperCased(line.substr(0, wordEnd)) == "DIR") {
        return parseDir(wordEnd == std::string_view::npos ? std::string_view()
                                                          : line.substr(wordEnd));
    }
    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::program;
    parsed.words = splitOnBlanks(line);
    return parsed;
}

std::vector<std::string> listFolder(const fs::path& folder, std::string_view pattern) {
    // As on DOS, "*.*" and no pattern at all list every file.
    const bool everything = pattern.empty() || pattern == "*.*";
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list; an error on the way ends it with the
    // names found so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Dot files are the hidden files here.
        if (name.empty() || name[0] == '.') {
            continue;
        }
        std::error_code typeError;
        // The type test follows symbolic links, so a link to a file is listed and a link to
        // nowhere is skipped without an exception.
        if (!entry->is_regular_file(typeError) || !(everything || wildcardMatches(pattern, name))) {
            continue;
        }
        names.push_back(name);
    }
    // Names equal but for case fall back to their exact bytes, "A.TXT" before "a.txt", so the
    // result does not depend on the order the system returns files in.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string upperA = upperCased(a);
        const std::string upperB = upperCased(b);
        return upperA != upperB ? upperA < upperB : a < b;
    });
    return names;
}

std::optional<ListingRoom> listingRoomFrom(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view room(text);
    const std::size_t by = room.find('x');
    if (by == std::string_view::npos) {
        return std::nullopt;
    }
    // The whole text must be a number from 1 up: "80x1" stops from_chars early and fails the end
    // check, and an empty or too large number gives an error. rowsOf divides by the columns, so 0
    // must not get through.
    const auto number = [](std::string_view digits) -> std::optional<int> {
        int value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size() || value < 1) {
            return std::nullopt;
        }
        return value;
    };
    const std::optional<int> lines = number(room.substr(0, by));
    const std::optional<int> columns = number(room.substr(by + 1));
    if (!lines || !columns) {
        return std::nullopt;
    }
    return ListingRoom{*lines, *columns};
}

namespace {

/// The name with its control characters as "?", as ls shows them on a terminal.
std::string shownName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative, count as
        // below 0x20 and turn UTF-8 letters into "?".
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

/// The rows a line of UTF-8 takes on lpdacalc's screen, with its CR LF: a cell for each
/// character as the console decodes it (a byte that is no UTF-8 a cell of its own), and one
/// row more for each full row (a CR after the last column starts the next row first).
int rowsOf(std::string_view line, int columns) {
    const auto cells = static_cast<long long>(lpda::cp437FromUtf8(line).size());
    // With 80 columns, 79 cells take 1 row and 80 take 2. The cap keeps the result within int.
    return static_cast<int>(std::min<long long>(cells / columns + 1, 1 << 20));
}

}  // namespace

std::vector<std::string> listingLines(const std::vector<std::string>& names,
                                      std::optional<ListingRoom> room) {
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const std::string& name : names) {
        lines.push_back(shownName(name));
    }
    if (!room) {
        return lines;
    }
    int used = 0;
    for (std::size_t shown = 0; shown < lines.size(); ++shown) {
        const int rows = rowsOf(lines[shown], room->columns);
        // The rest fits as it is, or the last row is kept for saying how many are left out.
        const bool last = shown + 1 == lines.size();
        // With 5 lines and 8 one-row names, four fit, the fifth fails 5 <= 4, and "and 4 more"
        // fills the fifth row. With just 5 names the fifth is the last, so no row is kept back and
        // all are shown.
        if (used + rows <= room->lines - (last ? 0 : 1)) {
            used += rows;
            continue;
        }
        const std::size_t left = lines.size() - shown;
        lines.resize(shown);
        if (room->lines > used) {
            lines.push_back("and " + std::to_string(left) + " more");
        }
        break;
    }
    return lines;
}

std::optional<fs::path> findProgram(const std::string& name, const fs::path& ownFolder,
                                    const char* pathVariable) {
    // Only a bare name is looked up; one with a path in it could lead out of the folders searched.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    std::vector<fs::path> folders;
    if (!ownFolder.empty()) {
        folders.push_back(ownFolder);
    }
    // The current folder stays out under its absolute name too (a removed one has none).
    if (pathVariable != nullptr) {
        std::string_view rest(pathVariable);
        while (true) {
            const std::size_t colon = rest.find(pathListSeparator);
            const std::string_view entry = rest.substr(0, colon);
            if (isAbsoluteFolder(entry) && !sameFolder(fs::path(entry), ".")) {
                folders.emplace_back(entry);
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    // Names are typed as on DOS, in any case: the exact name first, then in lower case.
    std::vector<std::string> spellings{name};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (lower != name) {
        spellings.push_back(lower);
    }
    // Folder order counts before spelling: for "Calc", a "calc" in ownFolder wins over an exact
    // "Calc" in a later folder.
    for (const fs::path& folder : folders) {
        for (const std::string& spelling : spellings) {
            if (std::optional<fs::path> program = programFileIn(folder, spelling)) {
                return program;
            }
        }
    }
    return std::nullopt;
}

}  // namespace lpdashell
