#include "lpda/antenna/construction.h"

#include <algorithm>

namespace lpda::cli {

namespace {

constexpr double firstElementCmMHz = 7528;  // element 1 = 7528 / lowerMHz
constexpr double speedOfLightMmMHz = 299'792.458;

}  // namespace

std::string mountName(Mount mount) {
    return mount == Mount::bonded ? "bonded" : "insulated";
}

double boomCorrectionRatio(double boomWavelengths) {
    const double b = boomWavelengths;
    return 733 * b * (0.055 - b) - 504 * b * (0.03 - b);
}

double resonanceWavelengthMm(double halfLengthCm) {
    return speedOfLightMmMHz * halfLengthCm / firstElementCmMHz;
}

TubeCut tubeCut(const Mounting& mounting, double halfLengthCm) {
    const double widthMm = mounting.boom.widthMm;
    TubeCut cut;
    cut.faceToTipMm = halfLengthCm * 10 - widthMm / 2;
    const double bonded =
        boomCorrectionRatio(widthMm / resonanceWavelengthMm(halfLengthCm)) * widthMm;
    const double element = mounting.mount == Mount::bonded ? bonded : bonded / 2;
    // The correction lengthens the whole element: each half takes half of it.
    cut.correctionMm = element / 2;
    cut.tubeMm = cut.faceToTipMm + mounting.clampMm + cut.correctionMm;
    return cut;
}

double widestBoomMm(double halfLengthCm) {
    // Where the correction's ratio, rising from 0, falls back to 0: found by halving, so it
    // follows the formula whatever its constants.
    double low = 1e-6;  // wavelengths where the ratio is positive
    double high = 1;    // and where it is not
    while (boomCorrectionRatio(low * 2) > 0 && low < high) {
        low *= 2;
    }
    high = std::min(high, low * 2);
    for (int step = 0; step < 60; ++step) {
        const double middle = (low + high) / 2;
        (boomCorrectionRatio(middle) > 0 ? low : high) = middle;
    }
    return std::min(low * resonanceWavelengthMm(halfLengthCm), 2 * halfLengthCm * 10);
}

}  // namespace lpda::cli
