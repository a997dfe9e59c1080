// lpdacalc: a design calculator for log-periodic dipole antennas.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/main_cycle.h"
#include "console/console.h"
#include "console/failure.h"
#include "console/file_system.h"
#include "console/standard_output.h"
#include "console/unique_file.h"
#include "console/version_notice.h"
#include "design/design_records.h"
#include "platform/sdl_device.h"
#include "platform/user_folders.h"

#ifndef LPDA_VERSION
#error "LPDA_VERSION comes from the project's version in CMake"
#endif

namespace {

namespace fs = std::filesystem;

// Codes are shared: 2 is also what runProgram returns for a general exception, and 1 is also the
// status of the ProgramEnd thrown by the failure trap, so a script cannot tell these cases apart
// by status alone.
constexpr int statusUsage = 2;
constexpr int statusNoDataFolder = 1;
constexpr int statusNoDisplay = 1;

constexpr std::string_view usageText =
    "Usage: lpdacalc [--data-folder[=FOLDER]]\n"
    "Design log-periodic dipole antennas (LPDA) on a full-screen German screen.\n"
    "\n"
    "Without arguments lpdacalc works in the current folder: it lists the data sets\n"
    "(*.DAT) there, loads one, and rewrites it after every completed input form.\n"
    "\n"
    "Options:\n"
    "  --data-folder[=FOLDER]  work in FOLDER instead, created when missing (a new one\n"
    "                          gets the sample data set INI.DAT); without FOLDER, in\n"
    "                          the folder lpdacalc in your home folder (as started from\n"
    "                          the desktop menu)\n"
    "  --help                  print this text and exit\n"
    "  --version               print the version and exit\n"
    "\n"
    "Print Screen keeps the screen as LPDA0001.PNG, LPDA0002.PNG, ... in the current\n"
    "folder; Ctrl+Pause or closing the window ends the program.\n";

// The pieces join at compile time, so the version and both notice macros have to expand to string
// literals.
constexpr std::string_view versionText = "lpdacalc " LPDA_VERSION "\n" LPDA_COPYRIGHT_NOTICE
                                         "The built-in VGA font comes from Debian's console-data "
                                         "(GNU GPL version 2).\n" LPDA_WARRANTY_NOTICE;

/// The sample data set of a new data folder: single band, 144 to 146 MHz, shortening factor
/// 0.95, spacing factor 0.1805.
constexpr std::string_view sampleDataSet = "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n";

void print(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

/// Makes `folder` the current folder, creating it (with the sample data set) when missing.
/// Says what failed on standard error.
bool enterDataFolder(const fs::path& folder) {
    std::error_code error;
    // True only when this call made the folder; one that exists already gives false without an
    // error and so gets no sample file.
    const bool created = fs::create_directories(folder, error);
    if (!error) {
        // Changes the folder of the whole process, so it has to come before the relative name
        // INI.DAT is used below. After a failed creation it is skipped, and the first error is the
        // one reported.
        fs::current_path(folder, error);
    }
    if (error) {
        std::fprintf(stderr, "lpdacalc: cannot work in the data folder %s: %s\n",
                     folder.string().c_str(), error.message().c_str());
        return false;
    }
    if (created) {
        // Exclusively: a file that is there already is the user's.
        const int fd = lpda::createNewFile("INI.DAT");
        // A sample that cannot be created is no failure: the folder is entered all the same and
        // the result stays true.
        if (fd >= 0) {
            const bool written = ::write(fd, sampleDataSet.data(), sampleDataSet.size()) ==
                                 static_cast<ssize_t>(sampleDataSet.size());
            // The close stands first in the condition so that it also runs after a short write.
            // Unless all 33 bytes were written and the close succeeded, the file is removed, so no
            // truncated data set stays behind.
            if (::close(fd) != 0 || !written) {
                lpda::removeFile("INI.DAT");
            }
        }
    }
    return true;
}

int runProgram() {
    try {
        // Declared before the console built on it, so it is destroyed after it.
        lpda::SdlDevice device;
        lpda::Console console(device);
        lpda::DesignParameters parameters;
        lpda::DesignResult result;
        // The inner try catches the program's end while device and console still exist, which
        // holding the picture needs; the outer handlers run after both are gone.
        try {
            // Does not return: a normal end also arrives as ProgramEnd, and the exit status comes
            // from there.
            lpda::mainCycle(console, parameters, result,
                            [&device](std::string_view words) { device.showNotice(words); });
        } catch (const lpda::ProgramEnd& end) {
            if (end.holdPicture) {
                // In a window the last picture would vanish with the process: keep it,
                // with its message, until a key or the window is closed.
                device.discardKeys();
                console.present();
                device.waitKey();
            }
            return end.exitStatus;
        }
    } catch (const lpda::NoDisplay& error) {
        // Handlers are tried in order, so this one stands before the general one to give a missing
        // display its own status.
        std::fprintf(stderr, "lpdacalc: %s\n", error.what());
        return statusNoDisplay;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lpdacalc: %s\n", error.what());
        return 2;
    }
    return 0;
}

int runCommandLine(const std::vector<std::string_view>& arguments) {
    if (arguments.empty()) {
        return runProgram();
    }
    const std::string_view first = arguments[0];
    // Counts only as the sole argument; "--help x" falls through to the usage error.
    if (arguments.size() == 1 && (first == "--help" || first == "-h")) {
        print(stdout, usageText);
        return 0;
    }
    if (arguments.size() == 1 && first == "--version") {
        print(stdout, versionText);
        return 0;
    }
    constexpr std::string_view dataFolderOption = "--data-folder";
    std::optional<fs::path> folder;
    // One argument means the default folder, two mean that the second is the folder; with three,
    // folder stays unset and the usage error follows.
    if (first == dataFolderOption && arguments.size() <= 2) {
        folder = arguments.size() == 2 ? std::optional<fs::path>(arguments[1])
                                       : lpda::defaultDataFolder();
        if (!folder) {
            const char* home = ::getenv("HOME");
            std::fputs(home != nullptr && *home != '\0'
                           ? "lpdacalc: no home folder known for the data folder (HOME is not "
                             "an absolute path)\n"
                           : "lpdacalc: no home folder known for the data folder (HOME is not "
                             "set)\n",
                       stderr);
            return statusNoDataFolder;
        }
    } else if (arguments.size() == 1 && first.starts_with("--data-folder=")) {
        // Skips the 13 characters of the option and the equals sign: "--data-folder=/tmp/a" leaves
        // "/tmp/a".
        folder = fs::path(first.substr(dataFolderOption.size() + 1));
    }
    // An empty folder name, as in "--data-folder=", ends here as well as an unrecognised option.
    if (!folder || folder->empty()) {
        std::fprintf(stderr, "lpdacalc: unknown argument: %.*s\n", static_cast<int>(first.size()),
                     first.data());
        print(stderr, usageText);
        return statusUsage;
    }
    if (!enterDataFolder(*folder)) {
        return statusNoDataFolder;
    }
    return runProgram();
}

}  // namespace

int main(int argc, char** argv) {
    // Leaves out the program's name; with an argc of 0 both ends are argv and the list is empty.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return lpda::finishStandardOutput("lpdacalc", runCommandLine(arguments));
}
