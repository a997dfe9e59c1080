// The default feeder for a feed other than 50 ohm: Carrel's relation where the simulation
// bears it out, else the feeder whose simulated feed comes closest to the one asked for.
#pragma once

#include <functional>

#include "lpda/antenna/design_input.h"
#include "nec/nec_model.h"
#include "nec/nec_runner.h"

namespace lpda::cli {

/// The feed with one feeder over the handful of frequencies: its worst SWR against the feed
/// asked for and its mean resistance.
struct FeedFigures {
    double worstSwr = 0;
    double meanROhm = 0;
};
using FeedAt = std::function<FeedFigures(double feederOhm)>;

/// The relation's feeder where its feed is within 10 % of `feedOhm` in mean resistance and
/// its SWR against it at most nec::feederSwrGoal; else the feeder of nec::fewestFeederOhm to
/// nec::mostFeederOhm (to 0.1 ohm) whose worst SWR is least, by a golden-section search.
/// `feedAt` is asked once for each feeder.
nec::FeederFound matchFeeder(double feedOhm, double relationOhm, int frequencies,
                             const FeedAt& feedAt);

/// Frequencies of the feeder's check: five across each band, its ends among them.
inline constexpr int feederCheckPoints = 5;

/// The options with the default feeder found by simulation (nec2c through `settings`) when a
/// feed is given and no feeder; as they are otherwise. Each feeder is simulated once.
nec::ModelOptions withFeederFound(const Design& design, nec::ModelOptions options,
                                  const nec::RunSettings& settings);

}  // namespace lpda::cli
