#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>

extern char** environ;

namespace lpda {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto idleInterval = std::chrono::milliseconds(20);
/// Where the system offers no pidfd: how often an ended child is looked for.
constexpr int fallbackSliceMs = 1;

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
/// abandoned: its process group is killed rather than left running with nobody reading its
/// output.
class ChildReaper {
  public:
    explicit ChildReaper(pid_t pid)
        : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
        // Without pidfds (kernels before 5.3) the wait looks at the child in short slices.
    }
    ~ChildReaper() {
        if (pid_ > 0) {
            signalGroup(SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (pidfd_ >= 0) {
            ::close(pidfd_);
        }
    }
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    /// Readable once the child has ended; -1 when the system has no pidfds.
    int pidfd() const { return pidfd_; }

    /// Non-blocking check; true (and the status kept) once the child has ended.
    bool ended(int& status) {
        if (pid_ <= 0) {
            return true;
        }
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

    /// Ends the child's process group: SIGTERM, SIGKILL after the grace period (also for
    /// what the child started and left behind), then reaps the child. Its status.
    int end() {
        int status = 0;
        if (pid_ <= 0) {
            return status;
        }
        signalGroup(SIGTERM);
        const auto deadline = Clock::now() + std::chrono::milliseconds(childEndGraceMs);
        // The ended child stays a zombie until reaped, so its process group number cannot be
        // taken by another meanwhile.
        while (!exitedUnreaped() && Clock::now() < deadline) {
            const int leftMs = static_cast<int>(std::max<long long>(
                1, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
            if (pidfd_ >= 0) {
                pollfd watch{pidfd_, POLLIN, 0};
                ::poll(&watch, 1, leftMs);
            } else {
                ::poll(nullptr, 0, std::min(leftMs, fallbackSliceMs));
            }
        }
        signalGroup(SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

  private:
    void signalGroup(int signal) const {
        // The child leads its own group; should that be gone already, the child alone.
        if (::kill(-pid_, signal) != 0) {
            ::kill(pid_, signal);
        }
    }
    bool exitedUnreaped() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    pid_t pid_;
    int pidfd_;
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
        // A process group of its own, so that ending it reaches what it started too.
        ok_ =
            posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
            posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
            posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                       POSIX_SPAWN_SETPGROUP) == 0;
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
                            const std::function<ChildWait()>& idle) {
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

    // Not cleared: only the pages a read fills are ever touched.
    std::array<char, 65536> buffer;
    // Reads what the pipe holds now (at most `limit` bytes); false at end of file.
    auto drain = [&](std::size_t limit) {
        std::size_t total = 0;
        while (total < limit) {
            const ssize_t got =
                ::read(readEnd.get(), buffer.data(), std::min(buffer.size(), limit - total));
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

    // The first idle comes at once: what the caller does there overlaps the child's start.
    auto nextIdle = Clock::now();
    bool pipeOpen = true;
    int status = 0;
    for (;;) {
        // Woken by output, by the child's end (its pidfd), or when idle is due.
        std::array<pollfd, 2> watch{};
        nfds_t watched = 0;
        if (pipeOpen) {
            watch[watched++] = {readEnd.get(), POLLIN, 0};
        }
        if (reaper.pidfd() >= 0) {
            watch[watched++] = {reaper.pidfd(), POLLIN, 0};
        }
        int timeoutMs = -1;
        if (idle) {
            timeoutMs = static_cast<int>(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(nextIdle - Clock::now()).count()));
        }
        if (reaper.pidfd() < 0 && !pipeOpen) {
            // No way to be woken by the end: look again soon.
            timeoutMs = timeoutMs < 0 ? fallbackSliceMs : std::min(timeoutMs, fallbackSliceMs);
        }
        const int ready = ::poll(watch.data(), watched, timeoutMs);
        if (ready > 0 && pipeOpen && watch[0].revents != 0) {
            // Bounded, so a flood of output still lets idle run.
            pipeOpen = drain(1 << 20);
        }
        if (reaper.ended(status)) {
            // All it wrote is in the pipe now, as much as the pipe holds (a child may widen
            // it). A background grandchild may hold the pipe open (and keep writing): take
            // what is there, not more.
            if (pipeOpen) {
                int held = 0;
                if (::ioctl(readEnd.get(), FIONREAD, &held) != 0) {
                    held = ::fcntl(readEnd.get(), F_GETPIPE_SZ);
                }
                drain(static_cast<std::size_t>(std::max(held, 0)));
            }
            break;
        }
        if (idle && Clock::now() >= nextIdle) {
            nextIdle = Clock::now() + idleInterval;
            if (idle() == ChildWait::endChild) {
                status = reaper.end();
                break;
            }
        }
    }
    result.exitStatus = exitStatusOf(status);
    return result;
}

}  // namespace lpda
