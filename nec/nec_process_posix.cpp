#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <thread>

#include "console/translation.h"
#include "nec/nec_process.h"
#include "nec/nec_runner.h"

namespace lpda::nec::process {

namespace fs = std::filesystem;

namespace {

/// What a child that could not become nec2c sends back through its pipe.
struct StartFailure {
    int step = 0;  // an index into startSteps
    int error = 0;
};
constexpr const char* startSteps[] = {N_("its files"), N_("exec")};

/// Where nec2c finds its deck and writes its output: the descriptors it is given.
constexpr int deckDescriptor = 3;
constexpr int outputDescriptor = 4;
constexpr const char* deckName = "/proc/self/fd/3";
constexpr const char* outputName = "/proc/self/fd/4";

void closeAll(std::initializer_list<int> descriptors) {
    for (const int descriptor : descriptors) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

/// Puts `from` on `to`, open across exec (dup2 of a descriptor on itself keeps its
/// close-on-exec flag). Async-signal-safe.
bool moveDescriptor(int from, int to) {
    if (from == to) {
        return fcntl(to, F_SETFD, 0) == 0;
    }
    return dup2(from, to) == to;
}

/// The child between vfork and exec: it shares the parent's memory, so only system calls and
/// its own stack frame; nothing it does may be seen by the parent but its report.
[[noreturn]] void becomeNec2c(pid_t parent, const char* program, char* const argv[], int input,
                              int deck, int output, int messages, int report) {
    // Die with the parent whatever ends it. A parent that ended before this took effect is
    // seen by the parent id: this process has been handed to another one already.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        _exit(127);
    }
    // The parent's handlers must not run here, in its memory, once the signals are let in
    // below; the table of handlers is this process's own copy.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
            action.sa_handler != SIG_IGN) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            sigaction(signal, &action, nullptr);
        }
    }
    // All above the numbers they go to first, so that none is overwritten on the way.
    const int reportAbove = fcntl(report, F_DUPFD_CLOEXEC, 10);
    if (reportAbove < 0) {
        _exit(127);
    }
    const int inputAbove = fcntl(input, F_DUPFD_CLOEXEC, 10);
    const int deckAbove = fcntl(deck, F_DUPFD_CLOEXEC, 10);
    const int outputAbove = fcntl(output, F_DUPFD_CLOEXEC, 10);
    const int messagesAbove = fcntl(messages, F_DUPFD_CLOEXEC, 10);
    StartFailure failure;
    if (inputAbove < 0 || deckAbove < 0 || outputAbove < 0 || messagesAbove < 0 ||
        !moveDescriptor(inputAbove, STDIN_FILENO) ||
        !moveDescriptor(messagesAbove, STDOUT_FILENO) ||
        !moveDescriptor(messagesAbove, STDERR_FILENO) ||
        !moveDescriptor(deckAbove, deckDescriptor) ||
        !moveDescriptor(outputAbove, outputDescriptor)) {
        failure = {0, errno};
    } else {
        // nec2c gets its five files and nothing else of the parent's: a descriptor it kept
        // would hold open what the parent closes (a server's connection, a pipe's end).
        // close_range only marks them, so that the report's end stays open until the exec.
        if (close_range(outputDescriptor + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int descriptor = outputDescriptor + 1; descriptor < 1024; ++descriptor) {
                fcntl(descriptor, F_SETFD, FD_CLOEXEC);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(program, argv);
        failure = {1, errno};
    }
    [[maybe_unused]] const ssize_t ignored = write(reportAbove, &failure, sizeof failure);
    _exit(127);
}

int memoryFile(const char* name) {
    const int descriptor = memfd_create(name, MFD_CLOEXEC);
    if (descriptor < 0) {
        throw RunError(tr("cannot make nec2c's files in memory: ") + std::strerror(errno));
    }
    return descriptor;
}

std::string readFrom(int descriptor, std::uintmax_t from) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || static_cast<std::uintmax_t>(info.st_size) <= from) {
        return {};
    }
    std::string text(static_cast<std::size_t>(info.st_size - static_cast<off_t>(from)), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t read =
            pread(descriptor, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    text.resize(got);
    return text;
}

}  // namespace

RunFiles::RunFiles(const fs::path& folder, const std::string& stem) : folder_(folder), stem_(stem) {
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    if (!procMounted) {
        throw RunError(
            tr("nec2c reaches its files in memory through /proc/self/fd, and /proc "
               "is not mounted"));
    }
    try {
        deck_ = memoryFile("nec2c-deck");
        output_ = memoryFile("nec2c-output");
        messages_ = memoryFile("nec2c-messages");
    } catch (...) {
        closeAll({deck_, output_, messages_});
        throw;
    }
}

RunFiles::~RunFiles() {
    closeAll({deck_, output_, messages_});
}

void RunFiles::writeDeck(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote = pwrite(deck_, text.data() + written, text.size() - written,
                                     static_cast<off_t>(written));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            throw RunError(tr("cannot write nec2c's deck: ") + std::strerror(errno));
        }
        written += static_cast<std::size_t>(wrote);
    }
    if (ftruncate(deck_, static_cast<off_t>(text.size())) != 0) {
        throw RunError(tr("cannot write nec2c's deck: ") + std::strerror(errno));
    }
}

std::string RunFiles::output(std::uintmax_t from) const {
    return readFrom(output_, from);
}

std::string RunFiles::messages() const {
    return readFrom(messages_, 0);
}

bool runFilesNeedAFolder() {
    return false;
}

Id start(const fs::path& nec2c, const RunFiles& files) {
    const std::string program = nec2c.string();
    std::string input = deckName;
    std::string output = outputName;
    std::string inputFlag = "-i";
    std::string outputFlag = "-o";
    std::string name = program;
    char* const argv[] = {name.data(),       inputFlag.data(), input.data(),
                          outputFlag.data(), output.data(),    nullptr};
    const int nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int report[2] = {-1, -1};
    if (nullInput < 0 || pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        closeAll({nullInput, report[0], report[1]});
        throw RunError(tr("cannot start ") + program + ": " + std::strerror(error));
    }
    const pid_t parent = getpid();
    // vfork, not fork: fork copies the page tables of the whole program, threads and all,
    // only for exec to drop them again, which cost more than reading nec2c's output of a
    // small design. No signal is handled in the child before its handlers are reset.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = vfork();
    if (pid == 0) {
        becomeNec2c(parent, program.c_str(), argv, nullInput, files.deck_, files.output_,
                    files.messages_, report[1]);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    closeAll({nullInput, report[1]});
    if (pid < 0) {
        close(report[0]);
        throw RunError(tr("cannot start ") + program + ": " + std::strerror(forkError));
    }
    // The pipe closes at exec; a failure arrives through it before that.
    StartFailure failure;
    ssize_t got = 0;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw RunError(tr("cannot start ") + program + " (" + tr(startSteps[failure.step]) +
                       "): " + std::strerror(failure.error));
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

void awaitAny(const std::vector<Id>& processes, std::chrono::milliseconds most) {
    // A process's descriptor (close-on-exec) becomes readable when it ends, so the wait
    // costs nothing while nec2c computes, and ends the moment one of them is done.
    std::vector<pollfd> descriptors;
    for (const Id process : processes) {
        const long descriptor = syscall(SYS_pidfd_open, static_cast<pid_t>(process), 0);
        if (descriptor < 0) {
            break;
        }
        descriptors.push_back({static_cast<int>(descriptor), POLLIN, 0});
    }
    if (descriptors.size() == processes.size()) {
        ::poll(descriptors.data(), descriptors.size(), static_cast<int>(most.count()));
    } else {
        // A kernel without process descriptors: look again soon.
        std::this_thread::sleep_for(std::min(most, std::chrono::milliseconds(2)));
    }
    for (const pollfd& descriptor : descriptors) {
        close(descriptor.fd);
    }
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
        return tr("was lost");
    }
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return tr("was ended by signal ") + std::to_string(WTERMSIG(status)) +
               (name ? std::string(" (SIG") + name + ")" : std::string());
    }
    return tr("ended with status ") + std::to_string(WEXITSTATUS(status));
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
        throw RunError(tr("cannot make a temporary folder ") + pattern + ": " +
                       std::strerror(errno));
    }
    return pattern;
}

}  // namespace lpda::nec::process
