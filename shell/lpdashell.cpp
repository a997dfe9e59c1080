// lpdashell: the small command interpreter lpdacalc runs its command lines through when
// COMSPEC is not set. "lpdashell /C <line>" knows one built-in command, a bare and sorted
// DIR of the current folder, and otherwise runs a program found beside itself or on PATH.
// It never runs a program from the current folder: a data folder must not be able to
// plant a "kurvbild" of its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/standard_output.h"
#include "console/version_notice.h"
#include "shell/command_line.h"
#include "shell/shell_system.h"

namespace {

namespace fs = std::filesystem;
using lpdashell::ParsedLine;

constexpr int statusFailed = 1;

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int runProgram(const fs::path& program, const std::vector<std::string>& words) {
    std::fflush(stdout);
    const std::optional<int> status = lpdashell::runAndWait(program, words);
    if (!status) {
        writeOut("Bad command or file name\r\n");
        return statusFailed;
    }
    return *status;
}

int runLine(std::string_view line) {
    const ParsedLine parsed = lpdashell::parseLine(line);
    switch (parsed.kind) {
        case ParsedLine::Kind::empty:
            return 0;
        case ParsedLine::Kind::refused:
            writeOut(parsed.message);
            return statusFailed;
        case ParsedLine::Kind::dir: {
            // "." rather than the current path by name: a folder removed meanwhile lists
            // nothing, like any folder that cannot be read.
            const std::vector<std::string> names = lpdashell::listFolder(".", parsed.pattern);
            if (names.empty()) {
                writeOut("File Not Found\r\n");
                return statusFailed;
            }
            // Run by lpdacalc, the listing is told the room it has on the screen.
            for (const std::string& line : lpdashell::listingLines(
                     names, lpdashell::listingRoomFrom(std::getenv("LPDA_LISTING_ROOM")))) {
                writeOut(lpdashell::listingText(line) + "\r\n");
            }
            return 0;
        }
        case ParsedLine::Kind::program:
            break;
    }
    const std::optional<fs::path> program =
        lpdashell::findProgram(parsed.words.front(), lpdashell::ownFolder(), std::getenv("PATH"));
    if (!program) {
        writeOut("Bad command or file name\r\n");
        return statusFailed;
    }
    return runProgram(*program, parsed.words);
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
    "Environment:\n"
    "  LPDA_LISTING_ROOM  LINESxCOLUMNS, the room DIR's listing has on the screen\n"
    "                     (lpdacalc sets it): names beyond it are counted in a last\n"
    "                     line \"and N more\" instead\n"
    "\n"
    "Options:\n"
    "  /?, --help                 print this text and exit\n"
    "  --version                  print the version and exit\n";

constexpr const char* versionText =
    "lpdashell " LPDA_VERSION "\n" LPDA_COPYRIGHT_NOTICE LPDA_WARRANTY_NOTICE;

int runCommandLine(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(versionText, stdout);
        return 0;
    }
    if (argc < 2 || lpdashell::upperCased(argv[1]) != "/C") {
        std::fputs("usage: lpdashell /C <command line>\n", stderr);
        return statusFailed;
    }
    // Nothing that goes wrong leaves as an exception: the caller shows what this prints.
    int status = statusFailed;
    try {
        // The line normally comes as one argument; typed by hand it may come as several.
        std::string line;
        for (int i = 2; i < argc; ++i) {
            if (i > 2) {
                line += ' ';
            }
            line += argv[i];
        }
        status = runLine(line);
    } catch (const std::exception& error) {
        writeOut(std::string("lpdashell: ") + error.what() + "\r\n");
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    lpdashell::useBinaryOutput();
    return lpda::finishStandardOutput("lpdashell", runCommandLine(argc, argv));
}
