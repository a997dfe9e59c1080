// What a subcommand makes of a design document, shared by the command line and the designer
// page: the cut list's extras of `lpda table` and the model `lpda nec` and `lpda simulate` run.
#pragma once

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "nec/nec_model.h"

namespace lpda::cli {

/// The cut list's extras of `lpda table`: the tubes of the mount, the diameters, the stub the
/// booms carry and, where the booms are the feeder line, their spacing.
CutListOptions tableOptionsOf(const DesignDocument& document, const Design& computed);

/// The model, its default feeder for a given feed found by simulation where nec2c is there
/// (as simulate finds it), Carrel's relation's with a note where it is not.
nec::Model modelForFeed(const DesignDocument& document, const Design& computed);

}  // namespace lpda::cli
