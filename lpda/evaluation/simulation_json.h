// A simulation as JSON: the design simulated (its document and its table), every frequency's
// figures, the measured points, the summary, the model's choices and the patterns asked for.
// No command line: the web server hands in what `lpda simulate --json` hands in.
#pragma once

#include <string>
#include <vector>

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/evaluation/fine_sweep.h"
#include "lpda/evaluation/touchstone.h"
#include "nec/nec_model.h"
#include "nec/nec_output.h"
#include "nec/nec_runner.h"

namespace lpda::cli {

/// The cuts of the pattern at one frequency: azimuth (the plane of the elements in free space,
/// the take-off elevation over ground) and, over ground, the vertical cut.
struct PatternAt {
    double frequencyMHz = 0;
    double cutElevationDeg = 0;  // over ground, the azimuth cut's elevation (the take-off's row)
    std::vector<nec::PatternPoint> azimuth;
    std::vector<nec::PatternPoint> elevation;   // empty in free space
    std::vector<nec::PatternPoint> fullSphere;  // where asked (PatternReach::withFullSphere)
};

struct SimulationReport {
    const Design* design = nullptr;
    const DesignDocument* document = nullptr;  // the design in force
    const nec::Model* model = nullptr;
    std::vector<nec::Performance> performances;
    double referenceOhm = 50;
    std::vector<MeasuredPoint> measured;
    const FineSweepOutcome* fineSweep = nullptr;  // none: the plain grid of --points
    double powerW = 1000;                         // the transmitter's, for the load's watts
    std::vector<PatternAt> patterns;
};

/// The patterns at the frequencies, each its own nec2c point of the model.
std::vector<PatternAt> patternsAt(const nec::Model& model, const std::vector<std::string>& comments,
                                  const nec::RunSettings& settings,
                                  const std::vector<double>& frequenciesMHz, double referenceOhm);

/// The model at the frequencies alone, one point each, with the pattern's reach: the model
/// patternsAt runs.
nec::Model patternModel(const nec::Model& model, const std::vector<double>& frequenciesMHz,
                        nec::PatternReach reach);

/// The pattern of one frequency's result, as patternsAt takes it (and the full sphere, where
/// the result has it).
PatternAt patternOf(const nec::FrequencyResult& result, double referenceOhm, bool overGround);

/// One pattern as an item of simulate's JSON "patterns" (one line), with its "sphere" where
/// it has the full sphere.
std::string patternJson(const PatternAt& pattern);

/// The patterns as text: the azimuth cut every 15 degrees and, over ground, the vertical cut
/// forward and backward every 5 degrees of elevation.
std::string patternsText(const std::vector<PatternAt>& patterns);

/// The JSON text (English, whatever the locale), ending in a newline.
std::string simulationJson(const SimulationReport& report);

}  // namespace lpda::cli
