// What a builder cuts: the tube of each element half, from the boom's face outward, with the
// length held in its clamp and the correction for the boom the element is mounted on.
#pragma once

#include <optional>
#include <string>

#include "nec/boom_line.h"

namespace lpda::cli {

/// How an element half sits on its boom.
enum class Mount {
    insulated,  // held in an insulator; half the bonded correction
    bonded,     // through a metal boom and bonded to it
};

std::string mountName(Mount mount);

struct Mounting {
    nec::Boom boom;
    Mount mount = Mount::insulated;
    double clampMm = 0;  // of each tube, held in its clamp (or in the boom)
};

/// The boom correction over the boom's width for a boom `boomWavelengths` thick (its width
/// over the wavelength at the element's resonance), for an element through a metal boom and
/// bonded to it: 733 b (0.055 - b) - 504 b (0.03 - b).
double boomCorrectionRatio(double boomWavelengths);

/// The wavelength at which an element of this half length resonates, by the series' own
/// first-element constant (element 1 is made for the lower limit frequency).
double resonanceWavelengthMm(double halfLengthCm);

/// One half of one element.
struct TubeCut {
    double faceToTipMm = 0;   // the half length less the boom's half width
    double correctionMm = 0;  // this half's share: half the element's correction
    double tubeMm = 0;        // to cut: face to tip + clamp + correction
};

/// The boom's face stands half its width from the centre line: the two booms lie one behind
/// the other across the elements, and each half leaves its boom's side face.
TubeCut tubeCut(const Mounting& mounting, double halfLengthCm);

/// The widest boom an element of this half length allows: its half must leave the boom's
/// face, and the boom correction must lengthen it (beyond the width where the correction's
/// formula falls to 0, a wider boom would shorten the element, then make its tube negative).
double widestBoomMm(double halfLengthCm);

}  // namespace lpda::cli
