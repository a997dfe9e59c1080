// The element series a design is built from: lpdacalc's own (every spacing 0.985 times the
// previous one) or Carrel's log-periodic geometry (every length and spacing tau times the
// previous one). Only the classic series is lpdacalc's design.
#pragma once

#include <optional>
#include <string>

#include "design/design_records.h"

namespace lpda::cli {

enum class Series { classic, carrel };

std::string seriesName(Series series);
std::optional<Series> seriesNamed(const std::string& name);

/// Carrel's figures of a band and a (tau, sigma).
struct CarrelFigures {
    double cotAlpha = 0;            // 4 sigma / (1 - tau)
    double activeBandwidth = 0;     // B_ar = 1.1 + 7.7 (1 - tau)^2 cot alpha
    double structureBandwidth = 0;  // B_s = B * B_ar
    int elementCount = 0;           // 1 + ln B_s / ln(1 / tau), rounded up
};

/// Throws std::invalid_argument unless 0 < tau < 1, sigma > 0 and 0 < lower < upper.
CarrelFigures carrelFigures(double lowerMHz, double upperMHz, double tau, double sigma);

/// Half the free-space wavelength at the lower limit, as the half length from the boom's
/// middle: c / (4 f) in cm.
inline constexpr double carrelFirstElementCmMHz = 29'979.2458 / 4;

/// Fills the element series of `result` (lengths, spacings, running boom lengths, count,
/// calculable) by Carrel's geometry, step by step in binary32 as the classic series is
/// stored. More than maxElements elements leave it not calculable. The header values
/// (first element, shortest element, limit, gain estimate, centres) are those of
/// computeDesign, which the caller has already run.
void applyCarrelSeries(const DesignParameters& parameters, DesignResult& result);

}  // namespace lpda::cli
