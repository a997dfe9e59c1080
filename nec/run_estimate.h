// How long nec2c takes on a model: an estimate from its segments and frequencies, said up
// front for a large run, and the silence limit that follows from it.
#pragma once

#include <chrono>
#include <utility>
#include <vector>

namespace lpda::nec {

/// nec2c's seconds for one frequency of a model of `segments` segments on one core: filling
/// the interaction matrix grows with the square of the segments, factoring it with the cube.
/// Fitted to nec2c 1.3 on the development machine (70 to 2 324 segments, 0.01 to 14 s).
double secondsPerFrequency(int segments);

/// The wall time of `frequencies` split among `parallelRuns` runs on `cores` cores: each run
/// does its share one frequency after the other, and runs beyond the cores share them.
double sweepSeconds(int segments, int frequencies, int parallelRuns, int cores);

/// The same for a sweep solved in steps of the segmentation: each step's frequencies at its
/// own segments (`steps` holds segments and frequencies), the work shared among the runs.
double steppedSweepSeconds(const std::vector<std::pair<int, int>>& steps, int parallelRuns,
                           int cores);

/// The silence limit of such runs: twenty times the time one frequency of a run should take,
/// and never less than ten minutes, so a run that is progressing is never stopped and a run
/// that hangs is.
std::chrono::milliseconds silenceLimitFor(int segments, int parallelRuns, int cores);

}  // namespace lpda::nec
