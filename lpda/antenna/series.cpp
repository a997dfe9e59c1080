/*
 * Computes Carrel's log-periodic geometry for a band and a (tau, sigma) and writes it into a
 * design result. carrelFigures turns the inputs into the number of elements, and applyCarrelSeries
 * walks that many steps from the longest element down. The walk overwrites the series already in
 * the result, so computeDesign has to run before it, not after.
 */
#include "lpda/antenna/series.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lpda::cli {

std::string seriesName(Series series) {
    return series == Series::carrel ? "carrel" : "classic";
}

std::optional<Series> seriesNamed(const std::string& name) {
    if (name == "classic") {
        return Series::classic;
    }
    if (name == "carrel") {
        return Series::carrel;
    }
    return std::nullopt;
}

CarrelFigures carrelFigures(double lowerMHz, double upperMHz, double tau, double sigma) {
    // The checks are negated so that a NaN, which fails every comparison, is refused as well; a
    // tau of 1 would also divide by zero below.
    if (!(tau > 0 && tau < 1)) {
        throw std::invalid_argument("the carrel series needs a shortening factor between 0 and 1");
    }
    if (!(sigma > 0)) {
        throw std::invalid_argument("the carrel series needs a spacing factor above 0");
    }
    if (!(lowerMHz > 0 && upperMHz > lowerMHz)) {
        throw std::invalid_argument(
            "the carrel series needs a lower limit frequency above 0 and below the upper one");
    }
    CarrelFigures figures;
    figures.cotAlpha = 4 * sigma / (1 - tau);
    figures.activeBandwidth = 1.1 + 7.7 * (1 - tau) * (1 - tau) * figures.cotAlpha;
    figures.structureBandwidth = upperMHz / lowerMHz * figures.activeBandwidth;
    // With tau 0.9, sigma 0.15 and 100 to 200 MHz, cot alpha is 6, B_ar 1.562 and B_s 3.124, so
    // the count is 11.81 and 12 elements result.
    const double count = 1 + std::log(figures.structureBandwidth) / std::log(1 / tau);
    // A count a rounding error above a whole number is that number.
    figures.elementCount = static_cast<int>(std::ceil(count - 1e-9));
    return figures;
}

void applyCarrelSeries(const DesignParameters& parameters, DesignResult& result) {
    const float tau = parameters.shorteningFactor;
    const float sigma = parameters.effectiveSpacingFactor;
    const CarrelFigures figures =
        carrelFigures(parameters.lowerMHz, parameters.upperMHz, tau, sigma);
    result.elementLengthsCm.fill(0);
    result.spacingsCm.fill(0);
    result.boomLengthsCm.fill(0);
    const int count = figures.elementCount;
    result.calculable = count <= maxElements;
    result.elementCount = std::min(count, maxElements);
    // The spacing to the next element is 2 sigma times the element's full length.
    float length = static_cast<float>(carrelFirstElementCmMHz / parameters.lowerMHz);
    // length is a half length, hence 4 sigma here for 2 sigma of the full one.
    float spacing = static_cast<float>(4.0 * static_cast<double>(sigma) * length);
    float boom = spacing;
    for (int index = 0; index < result.elementCount; ++index) {
        result.elementLengthsCm[index] = length;
        // The last element has no next one, so its two entries keep the 0 from fill.
        if (index + 1 < result.elementCount) {
            result.spacingsCm[index] = spacing;
            result.boomLengthsCm[index] = boom;
        }
        length = tau * length;
        spacing = tau * spacing;
        boom = boom + spacing;
    }
    // The header shows the series' own ends, not the classic constants.
    result.firstElementCm = result.elementLengthsCm[0];
    result.shortestElementCm = result.elementLengthsCm[result.elementCount - 1];
    result.elementLimitCm = result.shortestElementCm;
}

}  // namespace lpda::cli
