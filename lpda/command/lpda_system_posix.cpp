#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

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

}  // namespace lpda::cli
