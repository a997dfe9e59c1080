/*
 * Works out how long to cut each element half, from its half length, the boom it sits on and its
 * clamp. The correction goes from the half length to a resonance wavelength, then to the boom's
 * thickness in wavelengths, which the fitted formula takes. tubeCut does not test that formula's
 * range itself, so checkMounting has to pass first for a support boom.
 */
#include "lpda/antenna/construction.h"

#include <algorithm>
#include <charconv>

#include "console/translation.h"

namespace lpda::cli {

namespace {

constexpr double firstElementCmMHz = 7528;  // element 1 = 7528 / lowerMHz
constexpr double speedOfLightMmMHz = 299'792.458;

std::string fixed(double value, int places) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

}  // namespace

std::string mountName(Mount mount) {
    return mount == Mount::throughBoom ? "through-boom" : "feeder-boom";
}

std::optional<Mount> mountNamed(const std::string& name) {
    if (name == "feeder-boom") {
        return Mount::feederBoom;
    }
    if (name == "through-boom") {
        return Mount::throughBoom;
    }
    return std::nullopt;
}

double boomCorrectionRatio(double boomWavelengths) {
    const double b = boomWavelengths;
    return 733 * b * (0.055 - b) - 504 * b * (0.03 - b);
}

double resonanceWavelengthMm(double halfLengthCm) {
    // Follows from half length = 7528 / MHz: a half of 100 cm resonates at 75.28 MHz, a wavelength
    // of 3982.4 mm.
    return speedOfLightMmMHz * halfLengthCm / firstElementCmMHz;
}

void checkMounting(const Mounting& mounting, double shortestHalfCm) {
    if (mounting.mount != Mount::throughBoom) {
        return;
    }
    const double wavelengths = mounting.boom.widthMm / resonanceWavelengthMm(shortestHalfCm);
    // The shortest element has the shortest wavelength, so passing here covers the longer ones
    // too. The negated comparison refuses a NaN as well.
    if (!(wavelengths <= mostBoomWavelengths)) {
        throw MountingError(
            tr("a support boom of ") + fixed(mounting.boom.widthMm, 1) + tr(" mm is ") +
            fixed(wavelengths, 3) +
            tr(" wavelengths thick at the shortest element: DL6WU's boom correction holds up to ") +
            fixed(mostBoomWavelengths, 2) + tr(" wavelengths; use a thinner boom"));
    }
}

TubeCut tubeCut(const Mounting& mounting, double halfLengthCm) {
    const double widthMm = mounting.boom.widthMm;
    TubeCut cut;
    cut.faceToTipMm = halfLengthCm * 10 - widthMm / 2;
    if (mounting.mount == Mount::throughBoom) {
        // A 20 mm boom on a 100 cm half is 0.00502 wavelengths thick, which gives a ratio of
        // 0.121: 2.4 mm bonded, so 0.6 mm for this half.
        const double bonded =
            boomCorrectionRatio(widthMm / resonanceWavelengthMm(halfLengthCm)) * widthMm;
        // Insulated through the boom: half the bonded figure, over the whole element; each
        // half takes half of it.
        cut.correctionMm = bonded / 2 / 2;
    }
    cut.tubeMm = cut.faceToTipMm + mounting.clampMm + cut.correctionMm;
    return cut;
}

double widestBoomMm(double halfLengthCm) {
    // Each half leaves its boom's side face, half the boom's width from the centre line.
    return 2 * halfLengthCm * 10;
}

}  // namespace lpda::cli
