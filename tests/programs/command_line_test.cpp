// The programs' own command lines: --help and --version (also to an output that cannot take
// them), lpdacalc's refusal of anything else and of a start without a display, and the data
// folder a desktop start works in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "tests/support/temp_dir.h"

namespace lpda {
namespace {

namespace fs = std::filesystem;
using lpda::testing::TempDir;

struct Outcome {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

/// The status of a program still running at the deadline, which the test then ended.
constexpr int stillRunning = -2;

std::string capture(const std::vector<std::string>& argv, const char* redirect, int& status) {
    // The shell keeps one of the two streams, the program is run directly.
    std::vector<std::string> command{"/bin/sh", "-c", std::string("exec \"$@\" ") + redirect, "sh"};
    command.insert(command.end(), argv.begin(), argv.end());
    std::string text;
    // A program waiting for good (for keys in a window nobody sees) fails the test, not hangs it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    const ChildResult result = runChildProcess(
        command, [&](std::string_view bytes) { text.append(bytes); },
        [&] {
            ended = std::chrono::steady_clock::now() > deadline;
            return ended ? ChildWait::endChild : ChildWait::carryOn;
        });
    status = ended ? stillRunning : result.started ? result.exitStatus : -1;
    return text;
}

Outcome runProgram(const std::vector<std::string>& argv) {
    Outcome result;
    int errStatus = -1;
    result.out = capture(argv, "2>/dev/null", result.status);
    result.err = capture(argv, "2>&1 >/dev/null", errStatus);
    EXPECT_EQ(errStatus, result.status);
    return result;
}

std::string program(const char* name) {
    return std::string(LPDA_BIN_DIR) + "/" + name;
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ProgramCommandLine, HelpAndVersionPrintAndExitZero) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string outputStart;
    } cases[] = {
        {"lpdacalc", {"--help"}, "Usage: lpdacalc [--data-folder[=FOLDER]]\n"},
        {"lpdacalc", {"-h"}, "Usage: lpdacalc "},
        {"lpdacalc", {"--version"}, "lpdacalc " LPDA_VERSION "\n"},
        {"kurvbild", {"--help"}, "Usage: kurvbild [--save FILE]\n"},
        {"kurvbild", {"--version"}, "kurvbild " LPDA_VERSION "\n"},
        {"lpdashell", {"--help"}, "Usage: lpdashell /C COMMAND-LINE\n"},
        {"lpdashell", {"/?"}, "Usage: lpdashell /C COMMAND-LINE\n"},
        {"lpdashell", {"--version"}, "lpdashell " LPDA_VERSION "\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{program(c.name)};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const Outcome result = runProgram(argv);
        const std::string what = std::string(c.name) + " " + c.arguments.front();
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(result.out.substr(0, c.outputStart.size()), c.outputStart) << what;
        EXPECT_EQ(result.err, "") << what;
    }
}

TEST(ProgramCommandLine, OutputThatCannotBeWrittenIsAFailure) {
    TempDir folder(false);
    std::ofstream(folder.path() / "INI.DAT") << "n\r\n";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"lpdacalc", {"--help"}},
        {"lpdacalc", {"-h"}},
        {"lpdacalc", {"--version"}},
        {"kurvbild", {"--help"}},
        {"kurvbild", {"--version"}},
        {"lpdashell", {"--help"}},
        {"lpdashell", {"/?"}},
        {"lpdashell", {"--version"}},
        {"lpdashell", {"/C", "DIR/b/O:N *.dat"}},
        {"lpda", {"--help"}},
        {"lpda", {"--version"}},
        {"lpda", {"help"}},
        {"lpda", {"help", "table"}},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.name) + " " + c.arguments.front();
        for (const char* output : {">/dev/full", ">&-"}) {
            SCOPED_TRACE(what + " " + output);
            std::vector<std::string> argv{"/bin/sh", "-c",
                                          std::string("cd \"$0\" && exec \"$@\" ") + output,
                                          folder.path().string(), program(c.name)};
            argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
            int status = -1;
            const std::string err = capture(argv, "", status);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err.rfind(std::string(c.name) + ": cannot write to standard output", 0), 0u)
                << err;
        }
    }
    // Standard output closed from the start is no failure for a program that writes nothing
    // to it.
    int status = -1;
    const std::string err =
        capture({"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" >&-", folder.path().string(),
                 program("lpdashell"), "/C", "kurvbild", "--save", "chart.png"},
                "", status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_TRUE(fs::exists(folder.path() / "chart.png"));
}

TEST(ProgramCommandLine, LpdacalcRefusesAnyOtherArgumentWithUsageOnStandardError) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--bogus"},
                                                      {"INI"},
                                                      {"--help", "--version"},
                                                      {"--data-folder="},
                                                      {"--data-folder", "a", "b"}}) {
        std::vector<std::string> argv{program("lpdacalc")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const Outcome result = runProgram(argv);
        EXPECT_EQ(result.status, 2) << arguments.front();
        EXPECT_EQ(result.out, "") << arguments.front();
        EXPECT_NE(result.err.find("Usage: lpdacalc"), std::string::npos) << result.err;
    }
}

/// lpdacalc with a home folder of the test's own and no display: it prepares its data folder
/// and then ends, as it cannot open its window.
class DataFolder : public ::testing::Test {
  protected:
    Outcome start(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {"SDL_VIDEODRIVER=x11"}) {
        std::vector<std::string> argv{"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back("HOME=" + home_.path().string());
        argv.push_back(program("lpdacalc"));
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProgram(argv);
    }
    std::set<std::string> namesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    TempDir home_{false};
};

constexpr const char* sample = "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n";

TEST_F(DataFolder, DesktopStartWorksInLpdacalcUnderHomeCreatedWithASample) {
    const Outcome first = start({"--data-folder"});
    EXPECT_NE(first.err.find("lpdacalc: cannot start the video driver"), std::string::npos)
        << first.err;
    EXPECT_EQ(namesIn(home_.path()), std::set<std::string>{"lpdacalc"}) << "nothing else at home";
    EXPECT_EQ(namesIn(home_.path() / "lpdacalc"), std::set<std::string>{"INI.DAT"});
    EXPECT_EQ(fileBytes(home_.path() / "lpdacalc" / "INI.DAT"), sample);

    // The folder is there now: what the user keeps in it stays as it is.
    std::ofstream(home_.path() / "lpdacalc" / "INI.DAT", std::ios::binary) << "j\r\n";
    start({"--data-folder"});
    EXPECT_EQ(fileBytes(home_.path() / "lpdacalc" / "INI.DAT"), "j\r\n");
    fs::remove(home_.path() / "lpdacalc" / "INI.DAT");
    start({"--data-folder"});
    EXPECT_TRUE(namesIn(home_.path() / "lpdacalc").empty()) << "an existing folder is not seeded";
}

TEST_F(DataFolder, WithoutADisplayLpdacalcRefusesToStartInsteadOfWaitingUnseen) {
    // SDL would fall back to its offscreen driver and lpdacalc wait at the load dialog with no
    // window; only a driver that shows nothing asked for by name runs it so.
    int number = 4711;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        ++number;
    }
    const std::string freeDisplay = ":" + std::to_string(number);
    const struct {
        std::vector<std::string> environment;
        std::string message;
    } cases[] = {
        {{"-u", "SDL_VIDEODRIVER"}, "lpdacalc: no display (DISPLAY is not set)\n"},
        {{"-u", "SDL_VIDEODRIVER", "DISPLAY=" + freeDisplay},
         "lpdacalc: no display (the X display " + freeDisplay + " cannot be opened)\n"},
        {{"SDL_VIDEODRIVER=x11"}, "lpdacalc: cannot start the video driver: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.back());
        const Outcome result = start({"--data-folder=" + home_.path().string()}, c.environment);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(DataFolder, NamedFolderIsCreatedWithItsParents) {
    const fs::path sets = home_.path() / "antennas" / "sets";
    start({"--data-folder=" + sets.string()});
    EXPECT_EQ(fileBytes(sets / "INI.DAT"), sample);
    fs::remove_all(home_.path() / "antennas");
    start({"--data-folder", sets.string()});
    EXPECT_EQ(fileBytes(sets / "INI.DAT"), sample);
}

TEST_F(DataFolder, FolderThatCannotBeMadeEndsWithAMessage) {
    std::ofstream(home_.path() / "lpdacalc") << "a file, not a folder";
    const Outcome result = start({"--data-folder"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("lpdacalc: cannot work in the data folder " +
                              (home_.path() / "lpdacalc").string()),
              std::string::npos)
        << result.err;
    EXPECT_EQ(fileBytes(home_.path() / "lpdacalc"), "a file, not a folder");
}

TEST_F(DataFolder, RelativeHomeIsReportedAsSuch) {
    // A HOME that is set but relative names no home folder; the message says which it is.
    const Outcome result =
        runProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
                    "HOME=relative/home", program("lpdacalc"), "--data-folder"});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("(HOME is not an absolute path)"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("not set"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace lpda
