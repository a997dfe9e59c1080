#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <exception>

extern char** environ;

namespace lpda {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto idleInterval = std::chrono::milliseconds(20);
constexpr int pollTimeoutMs = 20;

/// A file descriptor closed when it goes out of scope.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

/// Reaps the child on every way out. When the caller's callbacks throw, the child is
/// abandoned: it is killed rather than left running with nobody reading its output.
class ChildReaper {
  public:
    explicit ChildReaper(pid_t pid) : pid_(pid) {}
    ~ChildReaper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    /// Non-blocking check; true (and the status kept) once the child has ended.
    bool ended(int& status) {
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            pid_ = -1;
            return true;
        }
        if (got < 0 && errno != EINTR) {
            // Somebody else reaped it (a SIGCHLD handler of a library): nothing to wait for.
            pid_ = -1;
            status = 0;
            return true;
        }
        return false;
    }

  private:
    pid_t pid_;
};

class SpawnActions {
  public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

/// A child starts with the signal state of a fresh program, whatever the window library
/// of this one has set up (handlers reset by exec anyway; ignored signals and the mask would
/// be inherited).
class SpawnAttributes {
  public:
    SpawnAttributes() {
        initialised_ = posix_spawnattr_init(&attributes_) == 0;
        if (!initialised_) {
            return;
        }
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        ok_ = posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
              posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
              posix_spawnattr_setflags(&attributes_,
                                       POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnAttributes() {
        if (initialised_) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
    bool initialised_ = false;
    bool ok_ = false;
};

int exitStatusOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        // As shells report it.
        return 128 + WTERMSIG(status);
    }
    return 0;
}

}  // namespace

ChildResult runChildProcess(const std::vector<std::string>& argv, const ChildOutput& onOutput,
                            const std::function<void()>& idle) {
    ChildResult result;
    if (argv.empty() || argv.front().empty()) {
        result.error = EINVAL;
        return result;
    }

    int ends[2] = {-1, -1};
    // Close-on-exec: neither end may leak into this child or any later one.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    SpawnActions actions;
    if (!actions.ok()) {
        result.error = ENOMEM;
        return result;
    }
    // dup2 clears close-on-exec on the copies, so the child keeps exactly 1 and 2.
    if (posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDERR_FILENO) != 0) {
        result.error = ENOMEM;
        return result;
    }

    SpawnAttributes attributes;
    if (!attributes.ok()) {
        result.error = ENOMEM;
        return result;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, argv.front().c_str(), actions.get(), attributes.get(),
                                       args.data(), environ);
    if (spawnError != 0) {
        result.error = spawnError;
        return result;
    }
    result.started = true;
    ChildReaper reaper(pid);
    // Only the child writes now: end of file arrives when it (and whatever inherited its
    // output) is done.
    writeEnd.close();
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    std::array<char, 65536> buffer{};
    auto lastIdle = Clock::now();
    auto callIdle = [&](bool force) {
        const auto now = Clock::now();
        if (idle && (force || now - lastIdle >= idleInterval)) {
            lastIdle = now;
            idle();
        }
    };
    // Reads what the pipe holds now (at most `limit` bytes); false at end of file.
    auto drain = [&](std::size_t limit) {
        std::size_t total = 0;
        while (total < limit) {
            const ssize_t got = ::read(readEnd.get(), buffer.data(), buffer.size());
            if (got > 0) {
                total += static_cast<std::size_t>(got);
                if (onOutput) {
                    onOutput(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
                }
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return got < 0;  // EAGAIN: open but empty; 0 or another error: finished
        }
        return true;
    };

    int status = 0;
    bool pipeOpen = true;
    for (;;) {
        if (pipeOpen) {
            pollfd watch{readEnd.get(), POLLIN, 0};
            const int ready = ::poll(&watch, 1, pollTimeoutMs);
            if (ready > 0) {
                // Bounded, so a flood of output still lets idle run.
                pipeOpen = drain(1 << 20);
            }
            callIdle(ready == 0);
        }
        if (reaper.ended(status)) {
            // A background grandchild may hold the pipe open (and keep writing): take what
            // is there, not more.
            if (pipeOpen) {
                drain(1 << 20);
            }
            break;
        }
        if (!pipeOpen) {
            // The child closed its output but still runs.
            ::poll(nullptr, 0, pollTimeoutMs);
            callIdle(true);
        }
    }
    result.exitStatus = exitStatusOf(status);
    return result;
}

}  // namespace lpda
