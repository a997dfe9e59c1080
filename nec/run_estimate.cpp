/*
 * Turns segment counts into seconds through one cubic polynomial, which the sweep estimates and
 * the silence limit scale by the same core-sharing factor.
 */
#include "nec/run_estimate.h"

#include <algorithm>
#include <cmath>

namespace lpda::nec {

namespace {

/// How much slower each run goes when more runs than cores share them.
double sharing(int parallelRuns, int cores) {
    // 8 runs on 4 cores give 2; fewer runs than cores stay at 1.
    return std::max(1.0, static_cast<double>(parallelRuns) / std::max(cores, 1));
}

}  // namespace

double secondsPerFrequency(int segments) {
    // A double, since the cube of 2000 segments already overflows int.
    const double n = std::max(segments, 0);
    return 0.01 + 3e-7 * n * n + 1.1e-9 * n * n * n;
}

double sweepSeconds(int segments, int frequencies, int parallelRuns, int cores) {
    const int runs = std::clamp(parallelRuns, 1, std::max(frequencies, 1));
    // Rounded up, as the fullest run sets the wall time: 10 frequencies in 4 runs give 3.
    const int eachRun = (std::max(frequencies, 0) + runs - 1) / runs;
    return secondsPerFrequency(segments) * eachRun * sharing(runs, cores);
}

double steppedSweepSeconds(const std::vector<std::pair<int, int>>& steps, int parallelRuns,
                           int cores) {
    double seconds = 0;
    int frequencies = 0;
    for (const auto& [segments, count] : steps) {
        seconds += secondsPerFrequency(segments) * std::max(count, 0);
        frequencies += std::max(count, 0);
    }
    // The inner max keeps clamp's bounds ordered when there are no frequencies.
    const int runs = std::clamp(parallelRuns, 1, std::max(frequencies, 1));
    return seconds / runs * sharing(runs, cores);
}

std::chrono::milliseconds silenceLimitFor(int segments, int parallelRuns, int cores) {
    const double seconds =
        std::max(600.0, 20 * secondsPerFrequency(segments) * sharing(parallelRuns, cores));
    // The cap keeps the milliseconds within llround's range.
    return std::chrono::milliseconds(std::llround(std::min(seconds, 1e9) * 1000));
}

}  // namespace lpda::nec
