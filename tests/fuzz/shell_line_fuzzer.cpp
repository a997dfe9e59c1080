// lpdashell's command line, parsed and carried out as far as nothing is started: in a
// private folder, DIR lists only that folder's plain visible files that match, sorted and
// once each; a program is found only beside lpdashell or in an absolute folder of PATH,
// never in the current folder, and only under the name typed (in any case).
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/command_line.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using lpda::fuzz::require;

/// The current folder (data sets, a folder, a hidden file and a program that must never
/// run), a folder beside lpdashell and one on PATH, each with programs.
class Folders {
  public:
    Folders() {
        std::string pattern = (fs::temp_directory_path() / "lpda-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        root = pattern;
        work = root / "work";
        own = root / "own";
        onPath = root / "path";
        for (const fs::path& folder : {work, own, onPath, work / "sub.dat"}) {
            fs::create_directories(folder);
        }
        for (const char* name : {"INI.DAT", "ini.dat", "Test.Dat", "a.txt", "noext", ".hidden.dat",
                                 "x y.dat", "[.dat", "_.DAT"}) {
            std::ofstream(work / name) << "n\r\n";
        }
        files = {"INI.DAT", "ini.dat", "Test.Dat", "a.txt",    "noext",
                 "x y.dat", "[.dat",   "_.DAT",    "kurvbild", "evil"};
        program(work / "kurvbild");
        program(work / "evil");
        program(own / "kurvbild");
        program(onPath / "tool");
        program(onPath / "kurvbild");
        if (::chdir(work.c_str()) != 0) {
            std::perror("chdir");
            std::abort();
        }
    }
    ~Folders() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    fs::path root;
    fs::path work;
    fs::path own;
    fs::path onPath;
    std::set<std::string> files;  // the plain visible files of `work`

  private:
    static void program(const fs::path& file) {
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, fs::perms::owner_all);
    }
};

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The DOS wildcard rule written out directly, as a check of the matcher: row p holds, for
/// every n, whether the first p characters of the pattern match the first n of the name.
bool matches(std::string_view pattern, std::string_view name) {
    std::vector<char> row(name.size() + 1, 0);
    row[0] = 1;
    for (const char c : pattern) {
        std::vector<char> next(name.size() + 1, 0);
        for (std::size_t n = 0; n <= name.size(); ++n) {
            if (c == '*') {
                next[n] = row[n] || (n > 0 && next[n - 1]);
            } else {
                next[n] = n > 0 && row[n - 1] && (c == '?' || upper(c) == upper(name[n - 1]));
            }
        }
        row.swap(next);
    }
    return row[name.size()] != 0;
}

void checkDir(const Folders& folders, const lpdashell::ParsedLine& parsed, std::string_view input) {
    const std::vector<std::string> names = lpdashell::listFolder(".", parsed.pattern);
    const bool everything = parsed.pattern.empty() || parsed.pattern == "*.*";
    std::set<std::string> wanted;
    for (const std::string& file : folders.files) {
        if (everything || matches(parsed.pattern, file)) {
            wanted.insert(file);
        }
    }
    require(std::set<std::string>(names.begin(), names.end()) == wanted &&
                names.size() == wanted.size(),
            "DIR lists each matching plain visible file once", input);
    require(std::is_sorted(names.begin(), names.end(),
                           [](const std::string& a, const std::string& b) {
                               return lpdashell::upperCased(a) < lpdashell::upperCased(b);
                           }),
            "DIR lists by upper-cased name", input);

    // Given a room, the listing keeps to it: one line a name at most, no control character
    // left to split a name, and what is left out counted in the last line.
    const lpdashell::ListingRoom room{1 + static_cast<int>(input.size() % 23),
                                      1 + static_cast<int>((input.size() * 7) % 80)};
    const std::vector<std::string> lines = lpdashell::listingLines(names, room);
    require(lines.size() <= static_cast<std::size_t>(room.lines),
            "the listing takes no more lines than its room", input);
    for (const std::string& line : lines) {
        require(
            std::none_of(line.begin(), line.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
            "a listed line holds no control character", input);
    }
    const std::vector<std::string> whole = lpdashell::listingLines(names, std::nullopt);
    require(whole.size() == names.size(), "without a room every name is listed", input);
    if (lines != whole) {
        const std::size_t listed = lines.empty() ? 0 : lines.size() - 1;
        require(!lines.empty() && std::equal(lines.begin(), lines.end() - 1, whole.begin()) &&
                    lines.back() == "and " + std::to_string(names.size() - listed) + " more",
                "a cut listing lists the first names and counts the others", input);
    }
}

void checkProgram(const Folders& folders, const lpdashell::ParsedLine& parsed,
                  const std::string& path, std::string_view input) {
    require(!parsed.words.empty(), "a program line has a command word", input);
    const std::string& name = parsed.words.front();
    const std::optional<fs::path> found = lpdashell::findProgram(name, folders.own, path.c_str());
    if (!found) {
        return;
    }
    require(found->parent_path() != folders.work && found->parent_path() != fs::path("."),
            "never a program of the current folder", input);
    require(found->parent_path() == folders.own || found->parent_path().is_absolute(),
            "a program beside lpdashell or in an absolute PATH folder", input);
    const std::string foundName = found->filename().string();
    require(lpdashell::upperCased(foundName) == lpdashell::upperCased(name),
            "the program found has the name typed", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folders folders;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider provider(data, size);
    // PATH: the test's folder, the current folder in its spellings, and what the input says.
    std::string path;
    const auto pathChoice = provider.ConsumeIntegral<std::uint8_t>();
    const std::string entries[] = {folders.onPath.string(), ".", "", folders.work.string(),
                                   "sub.dat"};
    for (unsigned i = 0; i < std::size(entries); ++i) {
        if ((pathChoice & (1u << i)) != 0) {
            path += entries[i] + ":";
        }
    }
    path += provider.ConsumeRandomLengthString(40);
    // A command line: at most what lpdacalc passes (124 characters), or longer by hand.
    const std::string line = provider.ConsumeRemainingBytesAsString();

    const lpdashell::ParsedLine parsed = lpdashell::parseLine(line);
    switch (parsed.kind) {
        case lpdashell::ParsedLine::Kind::empty:
            require(line.find_first_not_of(" \t") == std::string::npos,
                    "only a blank line is empty", input);
            break;
        case lpdashell::ParsedLine::Kind::refused:
            require(parsed.message.ends_with("\r\n"), "a refusal is one line", input);
            break;
        case lpdashell::ParsedLine::Kind::dir:
            checkDir(folders, parsed, input);
            break;
        case lpdashell::ParsedLine::Kind::program:
            checkProgram(folders, parsed, path, input);
            break;
    }
    for (const std::string& word : lpdashell::splitOnBlanks(line)) {
        require(!word.empty() && word.find_first_of(" \t") == std::string::npos,
                "words hold no blanks", input);
    }
    return 0;
}
