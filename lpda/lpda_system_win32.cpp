/*
 * The Windows side of the same few system questions: terminal, CPU time, and a console event
 * turned into a stop request to the NEC runner.
 */
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "lpda/lpda_system.h"
#include "nec/nec_runner.h"

namespace lpda::cli {
namespace {

double seconds(const FILETIME& time) {
    // FILETIME counts 100 ns units in two 32-bit halves, so 1e7 units make a second.
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime) /
           1e7;
}

BOOL WINAPI onConsoleEvent(DWORD) {
    nec::requestStop();
    // TRUE marks the event as handled, which keeps the default handler from ending the process.
    return TRUE;
}

}  // namespace

bool standardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

double cpuSecondsOfSelf() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0;
    }
    return seconds(kernel) + seconds(user);
}

double cpuSecondsOfChildren() {
    // Windows keeps no sum of ended children's times.
    return 0;
}

void stopOnSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace lpda::cli
