/*
 * The POSIX side of the shell's system calls: files are judged by stat and access, and a program
 * is started with posix_spawn and waited for. The functions share no state.
 */
#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

#include "shell/shell_system.h"

extern char** environ;

namespace lpdashell {

namespace fs = std::filesystem;

void useBinaryOutput() {}

std::string listingText(const std::string& utf8) {
    return utf8;
}

const char pathListSeparator = ':';

bool isAbsoluteFolder(std::string_view entry) {
    return !entry.empty() && entry.front() == '/';
}

std::optional<fs::path> programFileIn(const fs::path& folder, const std::string& spelling) {
    const fs::path candidate = folder / spelling;
    // stat follows links, so a link to a program counts. The S_ISREG test is needed because
    // folders usually pass the X_OK test too.
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
    }
    return std::nullopt;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    struct stat first {};
    // Device and inode together identify a folder, so links and different spellings of a path
    // compare equal.
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

fs::path ownFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // Where /proc is missing the path is empty, and findProgram then searches PATH alone.
    return error ? fs::path() : self.parent_path();
}

std::optional<int> runAndWait(const fs::path& program, const std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) {
        // These pointers reach into words, which has to outlive the call.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    // A signal can interrupt the wait while the program still runs, so EINTR waits again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A program ended by a signal has no exit status; signal 9 gives 128 + 9 = 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

}  // namespace lpdashell
