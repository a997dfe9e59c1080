#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <thread>

#include "console/translation.h"
#include "lpda/command/command_files.h"
#include "lpda/command/lpda_system.h"
#include "lpda/evaluation/run_control.h"
#include "nec/nec_runner.h"

namespace lpda::cli {
namespace {

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

volatile std::sig_atomic_t receivedSignal = 0;

void onSignal(int signal) {
    if (receivedSignal == 0) {
        receivedSignal = signal;
    }
    nec::requestStop();
}

/// The signals whose default is to end the program and that come from outside it (a fault of
/// the program itself ends it as before; its nec2c die with it all the same).
constexpr int endingSignals[] = {SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGIO,  SIGPROF, SIGPWR,  SIGVTALRM, SIGXCPU, SIGXFSZ};

/// The handlers for the time of a run, and the ones before it back afterwards.
class CaughtSignals {
  public:
    CaughtSignals() {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t index = 0; index < std::size(endingSignals); ++index) {
            sigaction(endingSignals[index], nullptr, &before_[index]);
            if (before_[index].sa_handler != SIG_IGN) {
                sigaction(endingSignals[index], &action, nullptr);
            }
        }
    }
    ~CaughtSignals() {
        for (std::size_t index = 0; index < std::size(endingSignals); ++index) {
            sigaction(endingSignals[index], &before_[index], nullptr);
        }
    }
    CaughtSignals(const CaughtSignals&) = delete;
    CaughtSignals& operator=(const CaughtSignals&) = delete;

  private:
    struct sigaction before_[std::size(endingSignals)]{};
};

int interrupted(int signal) {
    if (signal != SIGPIPE) {
        const char* name = sigabbrev_np(signal);
        std::fprintf(stderr, "lpda: %s (SIG%s)\n%s", tr("interrupted").c_str(), name ? name : "?",
                     writtenBeforeInterrupt().c_str());
    }
    return 128 + signal;
}

}  // namespace

bool interruptSeen() {
    return receivedSignal != 0;
}

std::optional<double> availableMemoryBytes() {
    // Linux says what it can give without swapping; elsewhere the free pages.
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, info)) {
            unsigned long long kilobytes = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
                std::fclose(info);
                return static_cast<double>(kilobytes) * 1024;
            }
        }
        std::fclose(info);
    }
#ifdef _SC_AVPHYS_PAGES
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        return static_cast<double>(pages) * static_cast<double>(pageSize);
    }
#endif
    return std::nullopt;
}

int runsTheOpenFilesAllow() {
    // A nec2c run holds its two files in memory, its input, the pipe of its start and the
    // descriptor its end is awaited by; lpda keeps some for itself.
    constexpr rlim_t filesPerRun = 6;
    constexpr rlim_t filesOfLpda = 64;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1 << 20;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (rlim_t{1} << 24)) {
        return 1 << 20;
    }
    return limit.rlim_cur > filesOfLpda + filesPerRun
               ? static_cast<int>((limit.rlim_cur - filesOfLpda) / filesPerRun)
               : 1;
}

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

double cpuSecondsOfSelf() {
    return cpuSeconds(RUSAGE_SELF);
}

double cpuSecondsOfChildren() {
    return cpuSeconds(RUSAGE_CHILDREN);
}

int runStoppable(const std::function<int()>& body) {
    CaughtSignals caught;
    int status = 0;
    try {
        status = body();
    } catch (...) {
        if (receivedSignal != 0) {
            return interrupted(receivedSignal);
        }
        throw;
    }
    return receivedSignal != 0 ? interrupted(receivedSignal) : status;
}

int serveUntilInterrupted(const std::function<void()>& start, const std::function<void()>& stop) {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        sigaddset(&held, signal);
    }
    // A broken connection is the server's to see in the write's result, never a signal.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &held, &before);
    start();
    int signal = 0;
    sigwait(&held, &signal);
    stop();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return 0;
}

extern "C" char** environ;

void openInBrowser(const std::string& address) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The browser gets the signals a program gets by default, not the ones the server holds.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, "xdg-open", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::cerr << "lpda: " << tr("cannot start xdg-open: ") << std::strerror(error) << '\n'
                  << tr("Open the address above in a browser.") << '\n';
        return;
    }
    // xdg-open hands the address on and ends; its end is collected aside.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
}

}  // namespace lpda::cli
