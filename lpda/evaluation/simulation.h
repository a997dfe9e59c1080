// `lpda nec` and `lpda simulate`: the design's model, the deck's comments, the report of a
// simulation as a table or CSV, and its summary.
#pragma once

#include <string>
#include <vector>

#include "lpda/antenna/design_input.h"
#include "lpda/evaluation/fine_sweep.h"
#include "lpda/evaluation/touchstone.h"
#include "nec/nec_model.h"
#include "nec/nec_output.h"

namespace lpda::cli {

/// The transmitter power the load's watts are given for, unless --power says otherwise.
inline constexpr double defaultPowerW = 1000;

/// The point where the loads take the largest share of the input power; none when no point
/// has a power budget.
const nec::Performance* worstLoadPoint(const std::vector<nec::Performance>& performances);

/// The watts of a share of `powerW` as printed: whole watts from 10 W, else to 0.1 W (0.01 W
/// below 1 W).
std::string wattsText(double watts);

/// The antenna factor in dB/m of a receiving antenna into 50 ohm, from the forward gain less
/// the mismatch against 50 ohm: 20 lg f - G - 10 lg(1 - |r|^2) + 10 lg(4 pi eta0 / 50 ohm)
/// - 20 lg(c / 1 MHz); NaN over ground (the take-off gain is no free-space calibration).
double antennaFactorDbPerM(const nec::Performance& p);

/// The table and the summary show the antenna factor for a measurement antenna: in free space,
/// the band from this frequency up (the CSV always has it).
inline constexpr double antennaFactorFromMHz = 200;

/// The design lines that open the deck's comments.
std::vector<std::string> designComments(const Design& design);

/// The figures of every frequency against the reference impedance.
/// The figures of every frequency against the reference impedance; over ground with the
/// first lobe's of a boom `heightM` high.
std::vector<nec::Performance> performancesOf(const std::vector<nec::FrequencyResult>& results,
                                             double referenceOhm, bool overGround = false,
                                             double heightM = 0);

/// The frequency ranges of the points whose take-off lies high above the first lobe.
std::string highLobeRanges(const std::vector<nec::Performance>& performances);

/// The table, its legend, the summary and the model; `fineSweep` says what the fine sweep
/// added (none: the plain grid of --points, or the grid `gridNote` says what it is: the model's
/// line of frequencies then reads "frequencies N per band: " and the note). The table and CSV hold
/// the measured points, if any, beside the simulated ones: a row for every frequency of either, in
/// order, the other's columns empty where it has no point.
std::string simulationText(const Design& design, const nec::Model& model,
                           const std::vector<nec::Performance>& performances, double referenceOhm,
                           const std::vector<MeasuredPoint>& measured = {},
                           const FineSweepOutcome* fineSweep = nullptr,
                           double powerW = defaultPowerW, const std::string& gridNote = {});
/// The CSV: the forward figures, then the sphere's maximum and its direction, beam_forward (1
/// or 0), the take-off angle (empty in free space), whether the fine sweep added the point and
/// the loads' share of the input power with its watts at `powerW`; then the measured R, X and
/// SWR when there are measured points.
std::string simulationCsv(const std::vector<nec::Performance>& performances,
                          const std::vector<MeasuredPoint>& measured = {},
                          double powerW = defaultPowerW);

/// The measured points within the sweeps' bands.
std::vector<MeasuredPoint> measuredWithin(const std::vector<MeasuredPoint>& measured,
                                          const std::vector<nec::Sweep>& sweeps);

/// The simulated reflection at every frequency, against the reference impedance.
Reflections simulatedReflections(const std::vector<nec::Performance>& performances,
                                 double referenceOhm);

/// The frequency ranges of the points whose beam is not forward, as "14.000-14.438, 27.150".
std::string offForwardRanges(const std::vector<nec::Performance>& performances);

/// The index of the frequency nearest to the centre of the (first) band.
std::size_t centreIndex(const Design& design, const std::vector<nec::Performance>& performances);

}  // namespace lpda::cli
