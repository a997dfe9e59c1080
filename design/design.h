// The design calculation, the gain table and the spacing guide value: the numbers of a design,
// without a screen.
#pragma once

#include <string>

#include "console/failure.h"
#include "design/design_records.h"

namespace lpda {

/// The estimated maximum gain in dBd for a shortening factor, from the 78-row table.
float gainEstimate(float shorteningFactor);

/// The spacing factor of maximum gain: 0.19 x factor, a third of that (x 0.33) for "j".
float spacingGuideFor(float shorteningFactor, const std::string& dualBand);

/// Fills every field of the result except spacingGuide. An arithmetic fault (overflow,
/// invalid operation, division by zero) of the formulas is returned, not raised: the
/// caller leaves it pending for the result screen's first printed number.
[[nodiscard]] ArithmeticFault computeDesign(const DesignParameters& parameters,
                                            DesignResult& result);

}  // namespace lpda
