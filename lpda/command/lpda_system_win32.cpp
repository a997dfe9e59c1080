/*
 * Gives lpda the Windows side of its system calls: console interrupts, free memory, processor
 * times and the browser. A run and the server treat a console event differently. During
 * runStoppable the handler sets a flag and asks nec2c to stop, and the flag turns the result into
 * 128 + 2. During serveUntilInterrupted the handler only signals an event object, on which the
 * calling thread waits, and the status is 0. Each handler is registered just for the time of its
 * call.
 */
#include <io.h>
#include <stdio.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "console/translation.h"
#include "lpda/command/command_files.h"
#include "lpda/command/lpda_system.h"
#include "lpda/evaluation/run_control.h"
#include "nec/nec_runner.h"

namespace lpda::cli {
namespace {

double seconds(const FILETIME& time) {
    // FILETIME counts 100 ns steps in two 32-bit halves. The high half is widened before the
    // shift, as a 32-bit value cannot be shifted by 32: high 1, low 0 is 4294967296 steps, about
    // 429.5 s.
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime) /
           1e7;
}

std::atomic<bool> interruptedByConsole{false};

BOOL WINAPI onConsoleEvent(DWORD) {
    // Windows calls the handler on a thread of its own, hence the atomic flag. TRUE keeps the
    // default handler from ending lpda at Ctrl+C, so the run can wind down.
    interruptedByConsole.store(true);
    nec::requestStop();
    return TRUE;
}

/// A console's event stops a run as SIGINT does elsewhere: 128 + 2.
int interrupted() {
    std::fprintf(stderr, "lpda: %s (SIGINT)\n%s", tr("interrupted").c_str(),
                 writtenBeforeInterrupt().c_str());
    return 128 + SIGINT;
}

/// The handler for the time of a run.
class CaughtConsoleEvents {
  public:
    CaughtConsoleEvents() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }
    ~CaughtConsoleEvents() { SetConsoleCtrlHandler(onConsoleEvent, FALSE); }
    CaughtConsoleEvents(const CaughtConsoleEvents&) = delete;
    CaughtConsoleEvents& operator=(const CaughtConsoleEvents&) = delete;
};

}  // namespace

bool interruptSeen() {
    return interruptedByConsole.load();
}

std::optional<double> availableMemoryBytes() {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the size is set first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return std::nullopt;
    }
    return static_cast<double>(status.ullAvailPhys);
}

int runsTheOpenFilesAllow() {
    // Windows sets no such limit on a process's handles that nec2c runs would meet.
    return 1 << 20;
}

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

int runStoppable(const std::function<int()>& body) {
    CaughtConsoleEvents caught;
    int status = 0;
    try {
        status = body();
    } catch (...) {
        // Once an event came, an exception counts as its consequence and is not passed on.
        if (interruptedByConsole.load()) {
            return interrupted();
        }
        throw;
    }
    return interruptedByConsole.load() ? interrupted() : status;
}

namespace {

HANDLE serverEnd = nullptr;

BOOL WINAPI onServerConsoleEvent(DWORD) {
    SetEvent(serverEnd);
    return TRUE;
}

}  // namespace

int serveUntilInterrupted(const std::function<void()>& start, const std::function<void()>& stop) {
    // The event must exist before the handler that signals it. It is manual-reset, so an interrupt
    // during start() still ends the wait below.
    serverEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onServerConsoleEvent, TRUE);
    start();
    WaitForSingleObject(serverEnd, INFINITE);
    stop();
    SetConsoleCtrlHandler(onServerConsoleEvent, FALSE);
    CloseHandle(serverEnd);
    serverEnd = nullptr;
    return 0;
}

void openInBrowser(const std::string& address) {
    // With -1 the length includes the closing null, so "http" gives 5.
    const int length = MultiByteToWideChar(CP_UTF8, 0, address.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, address.c_str(), -1, wide.data(), length);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32.
    if (result <= 32) {
        std::cerr << "lpda: " << tr("cannot open the browser") << '\n'
                  << tr("Open the address above in a browser.") << '\n';
    }
}

}  // namespace lpda::cli
