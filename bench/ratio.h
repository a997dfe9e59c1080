// Timing a piece of work against its floor, side by side in one run: the two take turns in
// rounds, each round timing a batch of each, and the medians of the rounds are compared.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

struct Timing {
    double subjectUs = 0;
    double floorUs = 0;
    double ratio() const { return subjectUs / floorUs; }
};

inline double medianOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

/// Microseconds per call of each, as the medians over `rounds` rounds of `batch` calls; the
/// one that goes first changes every round.
inline Timing timeAgainstFloor(const std::function<void()>& subject,
                               const std::function<void()>& floor, int rounds, int batch) {
    using Clock = std::chrono::steady_clock;
    const auto perCall = [batch](const std::function<void()>& work) {
        const auto start = Clock::now();
        for (int i = 0; i < batch; ++i) {
            work();
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / batch;
    };
    // Warm caches and lazily made resources first.
    perCall(subject);
    perCall(floor);
    std::vector<double> subjectSamples;
    std::vector<double> floorSamples;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            subjectSamples.push_back(perCall(subject));
            floorSamples.push_back(perCall(floor));
        } else {
            floorSamples.push_back(perCall(floor));
            subjectSamples.push_back(perCall(subject));
        }
    }
    return {medianOf(subjectSamples), medianOf(floorSamples)};
}

/// One line: what, the two times, the ratio beside its goal.
inline bool report(const char* what, const Timing& timing, const char* floorName, double goal) {
    const bool met = timing.ratio() <= goal;
    std::printf("  %-44s %9.2f us   %-34s %9.2f us   ratio %6.2f  goal <= %.2f: %s\n", what,
                timing.subjectUs, floorName, timing.floorUs, timing.ratio(), goal,
                met ? "meets the goal" : "MISSES the goal");
    return met;
}

}  // namespace bench
