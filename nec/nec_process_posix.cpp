#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "nec/nec_process.h"
#include "nec/nec_runner.h"

extern char** environ;

namespace lpda::nec::process {

namespace fs = std::filesystem;

Id start(const fs::path& program, const fs::path& input, const fs::path& output,
         const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string programText = program.string();
    std::string inputText = input.string();
    std::string outputText = output.string();
    std::string inputFlag = "-i";
    std::string outputFlag = "-o";
    char* argv[] = {programText.data(), inputFlag.data(),  inputText.data(),
                    outputFlag.data(),  outputText.data(), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, programText.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw RunError("cannot start " + programText + ": " + std::strerror(error));
    }
    return pid;
}

std::optional<int> ended(Id process) {
    const auto pid = static_cast<pid_t>(process);
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
        return status;
    }
    if (got < 0 && errno != EINTR) {
        return -1;
    }
    return std::nullopt;
}

void kill(Id process) {
    const auto pid = static_cast<pid_t>(process);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool succeeded(int status) {
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string statusText(int status) {
    if (status < 0) {
        return "was lost";
    }
    if (WIFSIGNALED(status)) {
        return std::string("was ended by signal ") + std::to_string(WTERMSIG(status));
    }
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

std::optional<fs::path> findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return access(name.c_str(), X_OK) == 0 ? std::optional<fs::path>(name) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            const fs::path candidate = fs::path(folder) / name;
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            break;
        }
        folders.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

fs::path makePrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lpda-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw RunError("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    }
    return pattern;
}

}  // namespace lpda::nec::process
