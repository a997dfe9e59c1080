// Running a child program with its output drained while it runs. The console declares it;
// the platform layer provides it for its system (POSIX processes, or Windows processes in a
// job), linked in beneath the console.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/device.h"

namespace lpda {

/// What the waiting side wants after an idle call.
enum class ChildWait { carryOn, endChild };

/// How long a child asked to end has before it is killed.
inline constexpr int childEndGraceMs = 500;

/// Starts argv (argv[0] a path) with what it starts in a group of its own, hands every chunk
/// of its standard output and error to `onOutput` as it arrives, and waits for its end, woken
/// by the end itself (no polling interval). All it wrote before its end is handed over; what
/// something it started (and left running with the output) writes later is not waited for. `idle`
/// is called once the start is under way (on Windows the child is made on the reading thread
/// meanwhile) and then about every 20 ms while waiting (a window uses it to stay responsive); when
/// it answers endChild, the child's group is asked to end (SIGTERM on POSIX) and, after
/// childEndGraceMs, killed, and the call returns once the child is reaped. Never throws for a
/// failed start: the result tells it.
ChildResult runChildProcess(const std::vector<std::string>& argv, const ChildOutput& onOutput,
                            const std::function<ChildWait()>& idle = {});

}  // namespace lpda
