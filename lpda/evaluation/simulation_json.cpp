/*
 * Turns a finished simulation into a JSON document, and radiation patterns into JSON lines or a
 * text table. Patterns come from a NEC run of their own: patternsAt cuts the model down to the
 * wanted frequencies with patternModel, simulates it, and has patternOf sort each result into
 * azimuth and vertical cuts. The writers do no simulating; they read the PatternAt values and the
 * report handed to them, so patterns have to be computed and put into the report before
 * simulationJson is called. Figures that do not exist, such as a take-off angle in free space,
 * become null or are left out.
 */
#include "lpda/evaluation/simulation_json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "console/translation.h"
#include "lpda/antenna/table.h"
#include "lpda/evaluation/simulation.h"

namespace lpda::cli {

namespace {

using nlohmann::ordered_json;

/// A number, or null where there is none (NaN, an infinite SWR).
ordered_json number(double value) {
    return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr);
}

// The take-off and first-lobe figures mean something over ground alone, so they are null in free
// space, as is a beamwidth of zero or less. The keys themselves stay, which gives each row the
// same shape. The loads' watts are their share of powerW: 2.5 % of 1000 W gives 25, and a share
// that is NaN carries through the product and comes out as null.
ordered_json pointJson(const nec::Performance& p, double powerW) {
    return {
        {"frequency_mhz", number(p.frequencyMHz)},
        {"r_ohm", number(p.rOhm)},
        {"x_ohm", number(p.xOhm)},
        {"swr", number(p.swr)},
        {"gain_dbi", number(p.gainDbi)},
        {"gain_dbd", number(p.gainDbd)},
        {"front_to_back_db", number(p.frontToBackDb)},
        {"beamwidth_deg", p.beamwidthDeg > 0 ? number(p.beamwidthDeg) : ordered_json(nullptr)},
        {"max_gain_dbi", number(p.maxGainDbi)},
        {"max_azimuth_deg", number(p.maxAzimuthDeg)},
        {"max_elevation_deg", number(p.maxElevationDeg)},
        {"beam_forward", p.beamForward},
        {"takeoff_deg", p.overGround ? number(p.takeoffDeg) : ordered_json(nullptr)},
        {"added", p.added},
        {"load_loss_pct", number(p.loadLossPercent)},
        {"load_w", number(p.loadLossPercent / 100 * powerW)},
        {"first_lobe_deg", p.overGround ? number(p.firstLobeDeg) : ordered_json(nullptr)},
        {"first_lobe_gain_dbi", p.overGround ? number(p.firstLobeGainDbi) : ordered_json(nullptr)},
        {"high_lobe", p.highLobe},
        {"antenna_factor_db_per_m", number(antennaFactorDbPerM(p))}};
}

// A direction with no field carries a gain of -999 or below. It stays in the array with a null
// gain, so the angles of the cut remain complete.
ordered_json cutJson(const std::vector<nec::PatternPoint>& cut) {
    ordered_json points = ordered_json::array();
    for (const auto& point : cut) {
        points.push_back(
            {{"theta_deg", number(point.thetaDeg)},
             {"phi_deg", number(point.phiDeg)},
             {"gain_dbi", point.gainDbi > -999 ? number(point.gainDbi) : ordered_json(nullptr)}});
    }
    return points;
}

/// An item of "patterns": the cuts, and the full sphere where it was asked for.
ordered_json patternItem(const PatternAt& pattern) {
    ordered_json item = {{"frequency_mhz", pattern.frequencyMHz},
                         {"azimuth", cutJson(pattern.azimuth)}};
    // A filled vertical cut is what marks a pattern over ground; in free space the azimuth cut
    // lies in the plane of the elements and needs no elevation. Keys appear in the order they are
    // inserted here.
    if (!pattern.elevation.empty()) {
        item["azimuth_elevation_deg"] = pattern.cutElevationDeg;
    }
    if (!pattern.elevation.empty()) {
        item["elevation"] = cutJson(pattern.elevation);
    }
    if (!pattern.fullSphere.empty()) {
        item["sphere"] = cutJson(pattern.fullSphere);
    }
    return item;
}

ordered_json summaryJson(const SimulationReport& report) {
    const auto& performances = report.performances;
    ordered_json summary = {{"z0_ohm", report.referenceOhm}};
    // Without points there is nothing to take a minimum of: the searches below would return the
    // end iterator, which must not be dereferenced. The summary then holds the reference impedance
    // and no other key.
    if (performances.empty()) {
        return summary;
    }
    // Builds a comparison from a pointer to a member of Performance, so the searches below differ
    // just in the figure they name.
    const auto by = [](auto field) {
        return [field](const nec::Performance& a, const nec::Performance& b) {
            return a.*field < b.*field;
        };
    };
    // Among equal values minmax_element gives the first smallest and the last largest. If two
    // frequencies share the lowest gain, min_at_mhz is therefore the lower one, provided the
    // points rise in frequency.
    const auto [gainLow, gainHigh] = std::minmax_element(performances.begin(), performances.end(),
                                                         by(&nec::Performance::gainDbi));
    // An infinite SWR ranks as the largest, so "max" may be null while "max_at_mhz" still tells at
    // which frequency it occurs.
    const auto [swrLow, swrHigh] =
        std::minmax_element(performances.begin(), performances.end(), by(&nec::Performance::swr));
    const auto worstFb = std::min_element(performances.begin(), performances.end(),
                                          by(&nec::Performance::frontToBackDb));
    summary["gain_dbi"] = {{"min", number(gainLow->gainDbi)},
                           {"max", number(gainHigh->gainDbi)},
                           {"min_at_mhz", gainLow->frequencyMHz}};
    // The points ranked by dBi serve for dBd too, since the two scales differ by a constant of
    // about 2.15 dB.
    summary["gain_dbd"] = {{"min", number(gainLow->gainDbd)}, {"max", number(gainHigh->gainDbd)}};
    // This figure comes from the design calculation, not from the simulation, and stands beside
    // the simulated gains for comparison.
    summary["gain_estimate_dbd"] = report.design->result.gainDbd;
    summary["swr"] = {{"min", number(swrLow->swr)},
                      {"max", number(swrHigh->swr)},
                      {"max_at_mhz", swrHigh->frequencyMHz}};
    summary["worst_front_to_back_db"] = {{"value", number(worstFb->frontToBackDb)},
                                         {"at_mhz", worstFb->frequencyMHz}};
    // In free space the key is left out altogether, unlike "load" and "fine_sweep", which are
    // written as null when they have no content.
    if (!report.model->ground.isFree()) {
        const auto [low, high] = std::minmax_element(performances.begin(), performances.end(),
                                                     by(&nec::Performance::takeoffDeg));
        summary["takeoff_deg"] = {{"min", number(low->takeoffDeg)},
                                  {"max", number(high->takeoffDeg)}};
    }
    summary["beam_off_forward"] = std::count_if(performances.begin(), performances.end(),
                                                [](const auto& p) { return !p.beamForward; });
    summary["high_lobes"] = std::count_if(performances.begin(), performances.end(),
                                          [](const auto& p) { return p.highLobe; });
    // A null pointer means that no point has a power budget. Otherwise the watts follow from the
    // report's power as in the rows: a worst share of 3.2 % at 1000 W gives 32 W.
    if (const nec::Performance* worst = worstLoadPoint(performances)) {
        summary["load"] = {{"worst_pct", number(worst->loadLossPercent)},
                           {"worst_w", number(worst->loadLossPercent / 100 * report.powerW)},
                           {"power_w", report.powerW},
                           {"frequency_mhz", number(worst->frequencyMHz)}};
    } else {
        summary["load"] = nullptr;
    }
    summary["points"] = performances.size();
    if (report.fineSweep != nullptr) {
        summary["fine_sweep"] = {{"added", report.fineSweep->added},
                                 {"rounds", report.fineSweep->rounds},
                                 {"finest_gap_mhz", report.fineSweep->finestGapMHz},
                                 {"smallest_gap_mhz", report.fineSweep->smallestGapMHz},
                                 {"limit_reached", report.fineSweep->limitReached}};
    } else {
        summary["fine_sweep"] = nullptr;
    }
    // The measured range has its own key, present just when there are measurements. An open
    // circuit among them has an infinite SWR, which makes "max" null.
    if (!report.measured.empty()) {
        const auto [low, high] =
            std::minmax_element(report.measured.begin(), report.measured.end(),
                                [](const auto& a, const auto& b) { return a.swr < b.swr; });
        summary["measured_swr"] = {{"min", number(low->swr)},
                                   {"max", number(high->swr)},
                                   {"points", report.measured.size()}};
    }
    return summary;
}

/// The gain of the cut's point nearest to the direction (an azimuth cut: to the azimuth
/// alone), or none.
std::optional<double> gainAt(const std::vector<nec::PatternPoint>& cut, double phiDeg,
                             std::optional<double> thetaDeg = std::nullopt) {
    const nec::PatternPoint* best = nullptr;
    // Larger than any sum of angle differences, so the first point of the cut is taken and later
    // ones replace it when they are strictly nearer.
    double distance = 1e9;
    for (const auto& point : cut) {
        // The remainder folds the azimuth difference into -180 to 180, so 359 and 0 degrees are 1
        // apart and not 359. With a theta given, its difference is added, which keeps the forward
        // and backward halves of a vertical cut apart.
        const double d = std::fabs(std::remainder(point.phiDeg - phiDeg, 360.0)) +
                         (thetaDeg ? std::fabs(point.thetaDeg - *thetaDeg) : 0.0);
        if (d < distance) {
            distance = d;
            best = &point;
        }
    }
    // A nearest point more than 1.5 degrees away does not answer for the direction: asked for 15
    // with points at 10 and 20, the result is none. A point without field gives none as well.
    if (best == nullptr || distance > 1.5 || best->gainDbi <= -999) {
        return std::nullopt;
    }
    return best->gainDbi;
}

// Both results are seven characters wide for ordinary gains, the width of the angle cells in
// patternsText, so the columns line up.
std::string gainText(std::optional<double> gain) {
    if (!gain || *gain < -99) {  // no field there (the horizon over ground)
        return "      -";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%7.2f", *gain);
    return buffer;
}

}  // namespace

// Works on a copy, so the caller's model keeps its sweeps. Each frequency becomes a sweep of a
// single point, in the order given, and the rest of the model is carried over.
nec::Model patternModel(const nec::Model& model, const std::vector<double>& frequenciesMHz,
                        nec::PatternReach reach) {
    nec::Model points = model;
    points.sweeps.clear();
    for (const double mhz : frequenciesMHz) {
        points.sweeps.push_back({mhz, 0, 1});
    }
    points.pattern = reach;
    return points;
}

// What result.pattern holds depends on the ground: the vertical cut over ground, the azimuth cut
// in free space. overGround must therefore match the model that was simulated.
PatternAt patternOf(const nec::FrequencyResult& result, double referenceOhm, bool overGround) {
    PatternAt pattern;
    pattern.frequencyMHz = result.frequencyMHz;
    if (overGround) {
        // The figures are worked out again because the azimuth cut is taken at the take-off angle.
        // NEC counts theta from the zenith, so a take-off of 28 degrees selects the row at theta
        // 62.
        const nec::Performance performance = nec::performanceOf(result, referenceOhm, overGround);
        pattern.cutElevationDeg = performance.cutElevationDeg;
        pattern.elevation = result.pattern;
        pattern.azimuth = nec::azimuthCut(result.sphere, 90 - performance.takeoffDeg);
    } else {
        pattern.azimuth = result.pattern;
    }
    pattern.fullSphere = result.fullSphere;
    return pattern;
}

std::vector<PatternAt> patternsAt(const nec::Model& model, const std::vector<std::string>& comments,
                                  const nec::RunSettings& settings,
                                  const std::vector<double>& frequenciesMHz, double referenceOhm) {
    std::vector<PatternAt> patterns;
    // Returns before NEC is started, as a model without a sweep has nothing to run.
    if (frequenciesMHz.empty()) {
        return patterns;
    }
    const bool overGround = !model.ground.isFree();
    nec::RunSettings run = settings;
    // The copy of the settings drops the progress report, so these extra points do not show up in
    // the caller's progress; the other settings apply unchanged.
    run.progress = nullptr;
    for (const auto& result : nec::simulate(
             patternModel(model, frequenciesMHz, nec::PatternReach::whole), comments, run)) {
        patterns.push_back(patternOf(result, referenceOhm, overGround));
    }
    return patterns;
}

std::string patternsText(const std::vector<PatternAt>& patterns) {
    std::string out;
    for (const auto& pattern : patterns) {
        char heading[160];
        std::snprintf(heading, sizeof heading, "%.3f", pattern.frequencyMHz);
        out += tr("pattern at ") + heading + " MHz" +
               (pattern.elevation.empty()
                    ? tr(": azimuth in the plane of the elements (0 = forward), dBi")
                    : tr(": azimuth at elevation ") +
                          std::to_string(static_cast<int>(std::lround(pattern.cutElevationDeg))) +
                          tr(" degrees (0 = forward), dBi")) +
               "\n";
        // The cuts are symmetric about the boom: one side is enough.
        std::string angles = "  az/deg ";
        std::string gains = "  dBi    ";
        // Thirteen columns, 0 to 180 degrees. No theta is passed, since the points of an azimuth
        // cut share one elevation.
        for (int azimuth = 0; azimuth <= 180; azimuth += 15) {
            char cell[16];
            std::snprintf(cell, sizeof cell, "%7d", azimuth);
            angles += cell;
            gains += gainText(gainAt(pattern.azimuth, azimuth));
        }
        out += angles + "\n" + gains + "\n";
        if (!pattern.elevation.empty()) {
            out += tr("  vertical cut: elevation in degrees, forward and backward, dBi") + "\n";
            std::string elevations = "  el/deg ";
            std::string forward = tr("  forward");
            std::string backward = tr("  back   ");
            // Elevation counts from the horizon and theta from the zenith, hence 90 - elevation: a
            // column of 30 looks up theta 60. Azimuth 0 is forward and 180 backward, and the
            // horizon over ground shows a dash for lack of field.
            for (int elevation = 0; elevation <= 90; elevation += 5) {
                char cell[16];
                std::snprintf(cell, sizeof cell, "%7d", elevation);
                elevations += cell;
                forward += gainText(gainAt(pattern.elevation, 0, 90 - elevation));
                backward += gainText(gainAt(pattern.elevation, 180, 90 - elevation));
            }
            out += elevations + "\n" + forward + "\n" + backward + "\n";
        }
    }
    return out;
}

// Uses the same item builder as simulationJson, so a single pattern and an entry of "patterns"
// have the same shape.
std::string patternJson(const PatternAt& pattern) {
    const EnglishOnly english;
    return patternItem(pattern).dump() + "\n";
}

// The report's design and model must be set, since they are dereferenced without a test; document
// and fineSweep may be null.
std::string simulationJson(const SimulationReport& report) {
    const EnglishOnly english;  // JSON holds its texts in English whatever the locale
    ordered_json root;
    if (report.document != nullptr) {
        // The document and the table arrive as JSON text and are parsed again, so that they nest
        // as objects instead of appearing as quoted strings. The ordered type keeps their keys in
        // the order of the text.
        root["design_file"] = ordered_json::parse(designDocumentText(*report.document));
    }
    root["design"] = ordered_json::parse(tableJson(*report.design));
    const nec::Model& model = *report.model;
    // In free space there is no ground to measure a height from, so height_m is null even if the
    // model holds a value.
    root["model"] = {
        {"ground", model.ground.name},
        {"height_m", model.ground.isFree() ? ordered_json(nullptr) : ordered_json(model.heightM)},
        {"segments", model.segmentCount()},
        {"choices", nec::choiceLines(model)}};
    // Created as an array explicitly, here and below, because a default value would print as null
    // when the loop adds nothing.
    ordered_json frequencies = ordered_json::array();
    for (const auto& p : report.performances) {
        frequencies.push_back(pointJson(p, report.powerW));
    }
    root["frequencies"] = frequencies;
    ordered_json measured = ordered_json::array();
    for (const auto& point : report.measured) {
        measured.push_back({{"frequency_mhz", point.frequencyMHz},
                            {"r_ohm", number(point.rOhm)},
                            {"x_ohm", number(point.xOhm)},
                            {"swr", number(point.swr)}});
    }
    root["measured"] = measured;
    root["summary"] = summaryJson(report);
    ordered_json patterns = ordered_json::array();
    for (const auto& pattern : report.patterns) {
        patterns.push_back(patternItem(pattern));
    }
    root["patterns"] = patterns;
    return root.dump(2) + "\n";
}

}  // namespace lpda::cli
