// What lpda asks of the system beyond files. One source for each system.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lpda::cli {

/// Whether standard error is a terminal (the progress bar is shown there only).
bool standardErrorIsTerminal();

/// Whether a signal (on Windows a console event) that stops lpda came during runStoppable.
bool interruptSeen();

/// The memory the system can give without swapping; none when it does not say.
std::optional<double> availableMemoryBytes();

/// Raises the limit of open files as far as the system allows, and says how many nec2c runs
/// at once it then holds (each holds a few files while it runs).
int runsTheOpenFilesAllow();

/// The nec2c runs at once for `jobs` (0: one per core) of a model of `segments` segments,
/// limited by the memory and the open files as planRuns says, each limit said on standard
/// error.
int runsAtOnce(int jobs, int segments);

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
