#include "lpda/antenna/construction.h"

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

}  // namespace lpda::cli
