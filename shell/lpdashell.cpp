// lpdashell: the small command interpreter lpdacalc runs its command lines through when
// COMSPEC is not set. "lpdashell /C <line>" knows one built-in command, a bare and sorted
// DIR of the current folder, and otherwise runs a program found beside itself or on PATH.
// It never runs a program from the current folder: a data folder must not be able to
// plant a "kurvbild" of its own.
#include <errno.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int statusFailed = 1;

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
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

/// DOS wildcards without regard to case: '*' any run of characters, '?' one character.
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
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

/// DIR [/B] [/O[:]N] [pattern]: the names of the current folder's files that match, in
/// the order of their upper-cased names. Only the bare form exists here.
int listDirectory(std::string_view arguments) {
    std::string pattern;
    // Switches may be written together ("/b/O:N") or apart ("/B /O:N").
    for (const std::string& word : splitOnBlanks(arguments)) {
        std::size_t i = 0;
        if (word[0] != '/') {
            if (!pattern.empty()) {
                writeOut("Too many parameters - " + word + "\r\n");
                return statusFailed;
            }
            const std::size_t slash = word.find('/');
            pattern = word.substr(0, slash);
            if (slash == std::string::npos) {
                continue;
            }
            i = slash;
        }
        while (i < word.size()) {
            std::size_t next = word.find('/', i + 1);
            if (next == std::string::npos) {
                next = word.size();
            }
            const std::string option =
                upperCased(std::string_view(word).substr(i + 1, next - i - 1));
            if (option != "B" && option != "O" && option != "ON" && option != "O:N") {
                writeOut("Invalid switch - /" + option + "\r\n");
                return statusFailed;
            }
            i = next;
        }
    }
    // As on DOS, "*.*" and no pattern at all list every file.
    const bool everything = pattern.empty() || pattern == "*.*";

    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(fs::current_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Dot files are the hidden files here.
        if (name.empty() || name[0] == '.') {
            continue;
        }
        std::error_code typeError;
        if (!entry->is_regular_file(typeError) || !(everything || wildcardMatches(pattern, name))) {
            continue;
        }
        names.push_back(name);
    }
    if (names.empty()) {
        writeOut("File Not Found\r\n");
        return statusFailed;
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string upperA = upperCased(a);
        const std::string upperB = upperCased(b);
        return upperA != upperB ? upperA < upperB : a < b;
    });
    for (const std::string& name : names) {
        writeOut(name + "\r\n");
    }
    return 0;
}

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

fs::path ownFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

/// Beside this program first, then the absolute folders of PATH. Relative PATH entries
/// (".", an empty entry) would mean the current folder, and are skipped.
std::optional<fs::path> findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..") {
        return std::nullopt;
    }
    std::vector<fs::path> folders;
    if (const fs::path own = ownFolder(); !own.empty()) {
        folders.push_back(own);
    }
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/') {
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
    for (const fs::path& folder : folders) {
        for (const std::string& spelling : spellings) {
            const fs::path candidate = folder / spelling;
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

int runProgram(const fs::path& program, const std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        writeOut("Bad command or file name\r\n");
        return statusFailed;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return statusFailed;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : statusFailed;
}

int runLine(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    line.remove_prefix(start);
    if (line.empty()) {
        return 0;
    }
    // The command word ends at a blank, or for DIR at a switch ("DIR/b").
    const std::size_t wordEnd = line.find_first_of(" \t/");
    if (upperCased(line.substr(0, wordEnd)) == "DIR") {
        return listDirectory(wordEnd == std::string_view::npos ? std::string_view()
                                                               : line.substr(wordEnd));
    }
    const std::vector<std::string> words = splitOnBlanks(line);
    const std::optional<fs::path> program = findProgram(words.front());
    if (!program) {
        writeOut("Bad command or file name\r\n");
        return statusFailed;
    }
    return runProgram(*program, words);
}

constexpr const char* usageText =
    "Usage: lpdashell /C COMMAND-LINE\n"
    "Run one command line, as lpdacalc does when COMSPEC is not set.\n"
    "\n"
    "Commands:\n"
    "  DIR [/B] [/O:N] [PATTERN]  the names of the current folder's files that match\n"
    "                             PATTERN (* and ?, without regard to case), sorted by\n"
    "                             name; \"File Not Found\" when none does\n"
    "  NAME [ARGUMENTS]           run the program NAME found beside lpdashell or on\n"
    "                             PATH (never in the current folder) and give its exit\n"
    "                             status; \"Bad command or file name\" when there is none\n"
    "\n"
    "Options:\n"
    "  /?, --help                 print this text and exit\n"
    "  --version                  print the version and exit\n";

constexpr const char* versionText =
    "lpdashell " LPDA_VERSION
    "\n"
    "Copyright (C) 2026 the lpdacalc developers.\n"
    "License GPLv2+: GNU GPL version 2 or later\n"
    "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(versionText, stdout);
        return 0;
    }
    if (argc < 2 || upperCased(argv[1]) != "/C") {
        std::fputs("usage: lpdashell /C <command line>\n", stderr);
        return statusFailed;
    }
    // The line normally comes as one argument; typed by hand it may come as several.
    std::string line;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) {
            line += ' ';
        }
        line += argv[i];
    }
    const int status = runLine(line);
    std::fflush(stdout);
    return status;
}
