// What lpda asks of the system beyond files. One source for each system.
#pragma once

#include <functional>
#include <string>

namespace lpda::cli {

/// Whether standard error is a terminal (the progress bar is shown there only).
bool standardErrorIsTerminal();

/// The processor time, user and system, of this process and of its ended children.
double cpuSecondsOfSelf();
double cpuSecondsOfChildren();

/// Calls `start` with the signals that would end lpda held back (threads it starts hold them
/// back too), waits for one of them (on Windows a console event), calls `stop` and returns 0:
/// an interrupt is the way a server ends.
int serveUntilInterrupted(const std::function<void()>& start, const std::function<void()>& stop);

/// Opens the address in the default browser (xdg-open; on Windows the shell's open), without
/// waiting for it; a failure is said on standard error, and the server goes on.
void openInBrowser(const std::string& address);

}  // namespace lpda::cli
