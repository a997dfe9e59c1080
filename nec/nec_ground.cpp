/*
 * Holds the table of grounds and writes the NEC cards for the ground and for each frequency's
 * pattern. A ground is looked up by name with groundNamed, and its name alone then decides between
 * no card, GN 1 and GN 2. The pattern cards depend just on whether there is a ground and on how
 * much of the pattern is asked for.
 */
#include "nec/nec_ground.h"

#include <charconv>
#include <stdexcept>

#include "console/translation.h"

namespace lpda::nec {

namespace {

std::string number(double value) {
    if (value == 0) {
        return "0";
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

}  // namespace

const std::vector<Ground>& grounds() {
    // The table is built once and lives to the end of the program, so references from groundNamed
    // stay valid. The descriptions are stored untranslated and go through tr() where they are
    // printed.
    static const std::vector<Ground> all{
        {"free", 0, 0, N_("free space, no ground")},
        {"perfect", 0, 0, N_("a perfectly conducting ground")},
        {"average", 13, 0.005, N_("pasture, heavy clay")},
        {"poor", 5, 0.001, N_("sand, rock, city")},
        {"good", 20, 0.0303, N_("rich, moist farm land")},
        {"sea", 81, 5, N_("sea water")},
        {"fresh-water", 80, 0.001, N_("fresh water: lakes, rivers")},
    };
    return all;
}

const Ground& groundNamed(std::string_view name) {
    for (const auto& ground : grounds()) {
        if (ground.name == name) {
            return ground;
        }
    }
    throw std::invalid_argument(tr("no ground ") + std::string(name) + " (" + groundNames() + ")");
}

std::string groundWords(const Ground& ground, bool over) {
    struct Words {
        const char* name;
        const char* alone;
        const char* overIt;
    };
    // A ground added to grounds() needs its row here as well; without one the function falls back
    // to the bare name, with a translated "over " before it if asked.
    static constexpr Words words[] = {
        {"free", N_("free space"), N_("in free space")},
        {"perfect", N_("perfect ground"), N_("over a perfect ground")},
        {"average", N_("average ground"), N_("over average ground")},
        {"poor", N_("poor ground"), N_("over poor ground")},
        {"good", N_("good ground"), N_("over good ground")},
        {"sea", N_("sea water"), N_("over sea water")},
        {"fresh-water", N_("fresh water"), N_("over fresh water")},
    };
    for (const Words& entry : words) {
        if (ground.name == entry.name) {
            return tr(over ? entry.overIt : entry.alone);
        }
    }
    return over ? tr("over ") + ground.name : ground.name;
}

std::string groundNames() {
    std::string names;
    for (const auto& ground : grounds()) {
        names += (names.empty() ? "" : "|") + ground.name;
    }
    return names;
}

std::string groundCard(const Ground& ground) {
    if (ground.isFree()) {
        return {};
    }
    if (ground.isPerfect()) {
        return "GN 1\n";
    }
    // Average ground gives "GN 2 0 0 0 13 0.005".
    return "GN 2 0 0 0 " + number(ground.relativePermittivity) + " " +
           number(ground.conductivitySpm) + "\n";
}

std::string frequencyCards(double frequencyMHz, bool overGround, PatternReach reach) {
    std::string cards = "FR 0 1 0 0 " + number(frequencyMHz) + " 0\n";
    if (reach == PatternReach::forwardAndBack) {
        // After the mode come the number of theta and phi values, the output format, both start
        // angles and both steps. In free space that is theta 90 at phi 0 and 180; over ground 91
        // thetas from 0 to 90 at the same two phis.
        return cards + (overGround ? "RP 0 91 2 1000 0 0 1 180\n" : "RP 0 1 2 1000 90 0 0 180\n");
    }
    cards += overGround ? "RP 0 91 2 1000 0 0 1 180\n" : "RP 0 1 361 1000 90 0 0 1\n";
    cards += "RP 0 " + std::to_string(sphereThetaPoints) + " " + std::to_string(spherePhiPoints) +
             " 1000 0 0 " + number(sphereStepDeg) + " " + number(sphereStepDeg) + "\n";
    if (reach == PatternReach::withFullSphere) {
        cards += fullSphereCard(overGround);
    }
    return cards;
}

std::string fullSphereCard(bool overGround) {
    // The extra point includes both ends of the range: 180 / 5 + 1 = 37 thetas in free space, 90 /
    // 5 + 1 = 19 over ground, and 73 phis. The cast truncates, so the step has to divide 90 evenly
    // to reach the last angle.
    const int thetaPoints = static_cast<int>((overGround ? 90 : 180) / fullSphereStepDeg) + 1;
    const int phiPoints = static_cast<int>(360 / fullSphereStepDeg) + 1;
    return "RP 0 " + std::to_string(thetaPoints) + " " + std::to_string(phiPoints) + " 1000 0 0 " +
           number(fullSphereStepDeg) + " " + number(fullSphereStepDeg) + "\n";
}

}  // namespace lpda::nec
