// What lpda asks of the system beyond files. One source for each system.
#pragma once

namespace lpda::cli {

/// Whether standard error is a terminal (the progress bar is shown there only).
bool standardErrorIsTerminal();

/// Whether a signal (on Windows a console event) that stops lpda came during runStoppable.
bool interruptSeen();

/// The processor time, user and system, of this process and of its ended children.
double cpuSecondsOfSelf();
double cpuSecondsOfChildren();

}  // namespace lpda::cli
