// Running a child process with its output drained through a pipe while it runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/device.h"

namespace lpda {

/// Starts argv (argv[0] a path), hands every chunk of its standard output and error to
/// `onOutput` as it arrives, and waits for its end. `idle` is called about every 20 ms while
/// waiting (a window uses it to stay responsive). Never throws for a failed start: the
/// result tells it.
ChildResult runChildProcess(const std::vector<std::string>& argv, const ChildOutput& onOutput,
                            const std::function<void()>& idle = {});

}  // namespace lpda
