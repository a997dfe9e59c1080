// What a subcommand makes of a design document, shared by the command line and the designer
// page: the cut list's extras of `lpda table` and the model `lpda nec` and `lpda simulate` run.
#pragma once

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "lpda/command/sweep_refinement.h"
#include "lpda/evaluation/touchstone.h"
#include "lpda/output/plot.h"
#include "lpda/output/sheet.h"
#include "nec/nec_model.h"
#include "nec/nec_runner.h"

namespace lpda::cli {

/// The cut list's extras of `lpda table`: the tubes of the mount, the diameters, the stub the
/// booms carry and, where the booms are the feeder line, their spacing.
CutListOptions tableOptionsOf(const DesignDocument& document, const Design& computed);

/// The model, its default feeder for a given feed found by simulation where nec2c is there
/// (as simulate finds it), Carrel's relation's with a note where it is not.
nec::Model modelForFeed(const DesignDocument& document, const Design& computed);

/// The plot of a simulation: every point with its band, the pattern at the centre.
PlotData plotDataFor(const Design& computed, const nec::Model& necModel,
                     const std::vector<nec::FrequencyResult>& results,
                     const std::vector<nec::Performance>& regular, const SweepRefinement& refined,
                     double referenceOhm, const std::vector<MeasuredPoint>& measured);

/// Page 1 of `lpda sheet` for the design in force, its footer naming `command` (the program by
/// its name alone); no page 2 yet.
SheetContent sheetContentOf(const DesignDocument& document, const Design& computed,
                            const nec::Model& necModel, Paper paper, double powerW,
                            const std::vector<std::string>& command);

/// Page 2 of `lpda sheet`: the model run through nec2c as `settings` say, the patterns at
/// `atMHz` besides the centre's.
SheetSimulation sheetSimulationOf(const Design& computed, const nec::Model& necModel,
                                  const nec::RunSettings& settings,
                                  const std::vector<double>& atMHz, double referenceOhm,
                                  double powerW);

}  // namespace lpda::cli
