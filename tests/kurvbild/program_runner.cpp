/*
 * Runs other programs for the tests and collects what they leave behind. A ChildProgram is spawned
 * with an edited copy of this process's environment and its output sent to a file; waiting polls
 * for its end, and the destructor stops it if it has not been collected yet. runProgram puts these
 * steps together for a program that ends by itself, then reads and removes the output file. The
 * polling loop, the file reader and the PATH search also serve tests directly.
 */
#include "tests/kurvbild/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable itself.
extern char** environ;

namespace kurvbild::testing {
namespace {

// Drops every inherited entry that a change names, then appends the changes that carry a value. A
// variable to be removed is thus dropped and not added again, and one that was not set before is
// simply added.
std::vector<std::string> changedEnvironment(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Cut at the first '=', so "A=b=c" has the name "A"; the value may hold further ones.
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const EnvironmentChange& change : changes) {
            replaced = replaced || change.name == name;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    for (const EnvironmentChange& change : changes) {
        if (change.value) {
            entries.push_back(change.name + "=" + *change.value);
        }
    }
    return entries;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged while they are used.
// The closing null marks the end of the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

// `argv` must hold at least the program's name. If the spawn call fails, pid_ stays -1: started()
// is then false and waitForExit() gives nothing at once.
ChildProgram::ChildProgram(const std::vector<std::string>& argv,
                           const std::vector<EnvironmentChange>& changes,
                           const std::filesystem::path& outputFile) {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = changedEnvironment(changes);
    std::vector<char*> argumentPointers = pointers(arguments);
    std::vector<char*> environmentPointers = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The actions run in the order they were added: output must already lead to the file when
    // error is made a copy of it. Sharing one open file, the two do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, argumentPointers.data(),
                     environmentPointers.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProgram::~ChildProgram() {
    // Once a child is reaped, the system may give its pid to another process, so no signal may be
    // sent to it any more.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGTERM);
        // An empty result does not mean it still runs: a child that died of the SIGTERM gives
        // nothing too. reaped_ tells the two apart.
        if (!waitForExit(std::chrono::seconds(10)) && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
}

std::optional<int> ChildProgram::waitForExit(std::chrono::seconds patience) {
    if (pid_ <= 0 || reaped_) {
        return std::nullopt;
    }
    int status = 0;
    const bool ended = eventually(
        [&] {
            // WNOHANG returns 0 at once while the child runs, which leaves the time limit to
            // eventually().
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            return done == pid_;
        },
        patience);
    if (!ended) {
        return std::nullopt;
    }
    // Set before looking at how it ended, since a child killed by a signal has been collected as
    // well.
    reaped_ = true;
    if (!WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::vector<EnvironmentChange>& changes) {
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() /
        ("kurvbild-test-output-" + std::to_string(getpid()) + ".txt");
    ProgramResult result;
    {
        ChildProgram child(argv, changes, output);
        // After 120 seconds the status stays empty, and the destructor at the end of this block
        // stops the child before its output is read.
        result.exitStatus = child.waitForExit(std::chrono::seconds(120));
    }
    result.output = readFile(output);
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return result;
}

std::optional<std::filesystem::path> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        // Empty entries, as in "/bin::/usr/bin", are passed over rather than taken as the current
        // folder.
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (done()) {
            return true;
        }
        // Checked after the call, so `done` runs at least once even with a patience of 0, and a
        // slow call can overrun the limit.
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A file that cannot be opened reads as empty, with no error raised.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace kurvbild::testing
