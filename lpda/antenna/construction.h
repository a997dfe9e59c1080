// What a builder cuts: the tube of each element half, from the boom's face outward, with the
// length held in its clamp, and a boom correction only for the construction it was made for.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "nec/boom_line.h"

namespace lpda::cli {

/// How the element halves sit on the booms.
enum class Mount {
    // The LPDA's own construction: each half ends at its own boom, and the two booms are the
    // feeder line. The cut list is the geometry alone: no boom correction has a reason here.
    feederBoom,
    // Elements passing through one metal support boom, insulated from it, with a separate
    // feeder: DL6WU's boom correction for Yagi elements through a metal boom (half its bonded
    // figure for insulated elements), within its range.
    throughBoom,
};

/// "feeder-boom" or "through-boom", the option's words.
std::string mountName(Mount mount);
std::optional<Mount> mountNamed(const std::string& name);

struct Mounting {
    nec::Boom boom;
    Mount mount = Mount::feederBoom;
    double clampMm = 0;  // of each tube, held in its clamp (or in the boom)
};

/// DL6WU's boom correction over the boom's width for a boom `boomWavelengths` thick (its
/// width over the wavelength at the element's resonance), for an element through a metal boom
/// and bonded to it: 733 b (0.055 - b) - 504 b (0.03 - b).
double boomCorrectionRatio(double boomWavelengths);

/// The thickest boom the correction is taken for, in wavelengths: the fitted parabola peaks
/// at 0.055 and falls to zero at 0.11, which no thicker boom does.
inline constexpr double mostBoomWavelengths = 0.05;

/// The wavelength at which an element of this half length resonates, by the series' own
/// first-element constant (element 1 is made for the lower limit frequency).
double resonanceWavelengthMm(double halfLengthCm);

/// A construction the correction does not hold for.
struct MountingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Throws MountingError where the support boom is thicker than the correction's range at the
/// shortest element (`shortestHalfCm`).
void checkMounting(const Mounting& mounting, double shortestHalfCm);

/// One half of one element.
struct TubeCut {
    double faceToTipMm = 0;   // the half length less the boom's half width
    double correctionMm = 0;  // this half's share of the element's correction; 0 on its feeder
    double tubeMm = 0;        // to cut: face to tip + clamp + correction
};

/// The boom's face stands half its width from the centre line: on feeder booms the two booms
/// lie one behind the other across the elements, and each half leaves its boom's side face.
TubeCut tubeCut(const Mounting& mounting, double halfLengthCm);

/// The widest boom an element of this half length allows: its half must leave the boom's
/// face, so that something is left of it to cut (checkMounting bounds a support boom's
/// correction further).
double widestBoomMm(double halfLengthCm);

}  // namespace lpda::cli
