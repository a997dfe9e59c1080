/*
 * Asks the system whether standard error is a terminal and how much CPU time, user plus system,
 * this process and its waited-for children have used; SIGINT, SIGTERM and SIGHUP become a stop
 * request to the NEC runner instead of ending the process.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "lpda/lpda_system.h"
#include "nec/nec_runner.h"

namespace lpda::cli {
namespace {

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

double cpuSecondsOfSelf() {
    return cpuSeconds(RUSAGE_SELF);
}

double cpuSecondsOfChildren() {
    return cpuSeconds(RUSAGE_CHILDREN);
}

void stopOnSignals() {
    struct sigaction action {};
    // A lambda without captures converts to the plain function pointer that sa_handler takes.
    action.sa_handler = [](int) { nec::requestStop(); };
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace lpda::cli
