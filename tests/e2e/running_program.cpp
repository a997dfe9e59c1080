/*
 * Forks a child into its own process group, with standard input from /dev/null and standard error
 * feeding a pipe that the parent reads without blocking. running() does the central work: it
 * drains the pipe, then asks for the child's status without waiting. waitForExit() polls it and
 * the destructor consults it before killing. Once the child is reaped, ending_ holds the result
 * and the process id is not waited for again.
 */
#include "tests/e2e/running_program.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace lpda::e2e {

namespace {

// The "=" belongs to the match: "COMSPEC=x" is dropped, while a variable such as "COMSPEC_OLD=x"
// is passed on.
bool leftOut(std::string_view entry) {
    return entry.starts_with("COMSPEC=") || entry.starts_with("SDL_VIDEODRIVER=");
}

// The wait status packs both cases into one int, and WEXITSTATUS has a meaning only for a normal
// exit, so the signal case is tested first.
Ending endingOf(int status) {
    if (WIFSIGNALED(status)) {
        return {.signalled = true, .code = WTERMSIG(status)};
    }
    return {.signalled = false, .code = WEXITSTATUS(status)};
}

}  // namespace

std::string describe(const Ending& ending) {
    return ending.signalled ? "killed by signal " + std::to_string(ending.code)
                            : "exit status " + std::to_string(ending.code);
}

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::filesystem::path& folder)
    : RunningProgram(std::vector<std::string>{program.string()}, folder) {}

RunningProgram::RunningProgram(const std::vector<std::string>& command,
                               const std::filesystem::path& folder) {
    if (command.empty()) {
        throw E2eError("no program to start");
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw E2eError(std::string("no pipe for standard error: ") + std::strerror(errno));
    }
    // Everything the child needs is prepared here: after fork only plain system calls.
    const std::string& programPath = command.front();
    const std::string folderPath = folder.string();
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execve finds the end of both arrays by a null pointer. The entries borrow their text from
    // command and environ, so both must stay unchanged until the fork.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!leftOut(*entry)) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) {
        // Saved first, because the close calls may overwrite errno.
        const int error = errno;
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw E2eError(std::string("cannot start a process: ") + std::strerror(error));
    }
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // A failed setup step ends the child with 126 and a failed execve with 127. The
        // constructor does not throw for these; they surface later as ordinary exit statuses. dup2
        // clears close-on-exec on its copy, so standard error survives execve while the original
        // pipe ends close.
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 ||
            ::dup2(pipeEnds[1], STDERR_FILENO) < 0 || ::chdir(folderPath.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(programPath.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // Set here as well, so that the group exists before anything is sent to it.
    ::setpgid(pid_, pid_);
    ::close(pipeEnds[1]);
    // The parent's write end had to be closed first, or read would never report end of file.
    errorPipe_ = pipeEnds[0];
    ::fcntl(errorPipe_, F_SETFL, ::fcntl(errorPipe_, F_GETFL) | O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0 && running()) {
        // Not yet reaped, so the group id is still ours alone.
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (errorPipe_ >= 0) {
        ::close(errorPipe_);
    }
}

bool RunningProgram::running() {
    drainStandardError();
    if (ending_) {
        return false;
    }
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        ending_ = endingOf(status);
        // Drained again, since the child may have written between the first drain and its exit.
        drainStandardError();
        return false;
    }
    return true;
}

std::optional<Ending> RunningProgram::waitForExit(std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (running()) {
        // Checked after running(), so a patience of zero still notices a program that has already
        // ended.
        if (std::chrono::steady_clock::now() >= giveUp) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ending_;
}

const std::string& RunningProgram::standardError() {
    drainStandardError();
    return errorText_;
}

void RunningProgram::drainStandardError() {
    if (errorPipe_ < 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(errorPipe_, buffer, sizeof buffer);
        if (got > 0) {
            errorText_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file comes when the last holder of the write end has gone, which can be later
        // than the child's own exit if it left processes behind. The -1 makes later drains return
        // at once.
        if (got == 0) {
            ::close(errorPipe_);
            errorPipe_ = -1;
        }
        return;  // EAGAIN: nothing more for now
    }
}

}  // namespace lpda::e2e
