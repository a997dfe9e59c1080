/*
 * Settles how many nec2c runs go at once: planRuns weighs the request against cores, memory and
 * open files, and its notes go to standard error.
 */
#include <iostream>
#include <thread>

#include "lpda/command/lpda_system.h"
#include "lpda/evaluation/run_control.h"

namespace lpda::cli {

int runsAtOnce(int jobs, int segments) {
    // hardware_concurrency may return 0 when the count is unknown.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const RunPlan plan =
        planRuns(jobs, cores, segments, availableMemoryBytes(), runsTheOpenFilesAllow());
    for (const auto& note : plan.notes) {
        std::cerr << "lpda: " << note << '\n';
    }
    return plan.runs;
}

}  // namespace lpda::cli
