// The ground under the antenna and the cards that ask nec2c for the ground and the pattern.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lpda::nec {

/// A ground NEC can model: none, a perfect conductor, or real ground of the given constants.
struct Ground {
    std::string name = "free";
    double relativePermittivity = 0;  // real ground only
    double conductivitySpm = 0;       // S/m, real ground only
    std::string what;                 // the kind of ground the constants stand for

    bool isFree() const { return name == "free"; }
    bool isPerfect() const { return name == "perfect"; }
    bool isReal() const { return !isFree() && !isPerfect(); }
};

/// Every ground `--ground` takes, free space first: free, perfect, average, poor, good, sea,
/// fresh-water. The real grounds carry the constants amateur NEC programs commonly use.
const std::vector<Ground>& grounds();

/// The ground of that name; throws std::invalid_argument naming the choices otherwise.
const Ground& groundNamed(std::string_view name);

/// The ground in words: "average ground", or with `over` "over average ground" (in German
/// each with its own ending); free space is "free space" and "in free space".
std::string groundWords(const Ground& ground, bool over);

/// The names of grounds(), as "free|perfect|...".
std::string groundNames();

/// The GN card of the ground ("" in free space): GN 1 for a perfect ground, GN 2 (the
/// Sommerfeld-Norton method, which nec2c has) with the permittivity and conductivity.
std::string groundCard(const Ground& ground);

/// The pattern's grid over the upper half of the sphere: the antenna lies in a horizontal plane
/// and is symmetric about its boom, so theta 0-90 and phi 0-180 hold the whole pattern.
inline constexpr double sphereStepDeg = 5;
inline constexpr int sphereThetaPoints = 19;  // theta 0, 5, ..., 90
inline constexpr int spherePhiPoints = 37;    // phi 0, 5, ..., 180

/// How much of the pattern nec2c is asked for: the cuts and the sphere that every figure
/// needs, or only what the forward gain and F/B need (the many designs of a search, whose
/// figures are the same either way, at a fraction of nec2c's printing and lpda's reading).
/// With the whole sphere as well: everything `whole` asks for, then fullSphereCard's grid.
enum class PatternReach { whole, forwardAndBack, withFullSphere };

/// The grid of the full sphere for a picture of the pattern in 3-D, on no symmetry: theta
/// 0-180 in free space (0-90 over ground, whose lower half has no field) and phi 0-360, both
/// every fullSphereStepDeg degrees (phi 360 repeats phi 0, which closes the surface).
inline constexpr double fullSphereStepDeg = 5;
std::string fullSphereCard(bool overGround);

/// The cards of one frequency: its FR card, then the first cut (in free space the plane of the
/// elements at theta 90 in steps of 1 degree; over ground the vertical cut forward and backward,
/// theta 0-90 at phi 0 and 180), then the grid of the sphere. nec2c computes a second RP card
/// only for the last frequency of an FR card, so every frequency has its own. Forward and back
/// alone: in free space the two directions of the plane, over ground the vertical cut.
std::string frequencyCards(double frequencyMHz, bool overGround,
                           PatternReach reach = PatternReach::whole);

}  // namespace lpda::nec
