/*
 * Turns a design and its simulated results into the text report and the CSV. performancesOf
 * reduces the solver's results to one set of figures per frequency, and simulationText and
 * simulationCsv print those in the same order. The reference resistance goes in twice:
 * performancesOf hands it to the calculation, while simulationText merely prints it as what the
 * SWR is against, so both calls need the same value.
 */
#include "lpda/simulation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "lpda/table.h"

namespace lpda::cli {

namespace {

// Infinite values and NaN are named before the conversion, and a number too long for the buffer
// comes back as "?". With two decimals -0.004 is first written "-0.00", consists of nothing but
// sign, zeros and point, and so loses its sign; "-0.01" keeps it.
std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) {
        return value > 0 ? "inf" : value < 0 ? "-inf" : "nan";
    }
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = error == std::errc{} ? std::string(buffer, end) : std::string("?");
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') {
        text.erase(0, 1);  // no "-0.00"
    }
    return text;
}

// A text wider than its column is returned whole and pushes the rest of the row to the right. The
// size test also keeps the unsigned subtraction from wrapping.
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::vector<std::string> designComments(const Design& design) {
    const auto& parameters = design.parameters;
    const auto& result = design.result;
    std::vector<std::string> lines;
    lines.push_back(designTitle(design));
    lines.push_back("series " + seriesLine(design));
    lines.push_back("shortening factor " + plainText(parameters.shorteningFactor) +
                    ", spacing factor " + maskedText(".####", parameters.effectiveSpacingFactor) +
                    " (" + spacingSourceName(design.spacingSource) + "), " +
                    std::to_string(result.elementCount) + " elements, gain estimate " +
                    plainText(result.gainDbd) + " dBd");
    const int count = result.elementCount;
    // boomLengthsCm starts with element 2, so the last of count elements is at count - 2; a single
    // element has no entry and counts as a boom of 0.
    lines.push_back("boom " +
                    maskedText("######.#", count > 1 ? result.boomLengthsCm[count - 2] : 0) +
                    " cm; wires are the full element lengths (twice the half length)");
    return lines;
}

std::vector<nec::Performance> performancesOf(const std::vector<nec::FrequencyResult>& results,
                                             double referenceOhm) {
    std::vector<nec::Performance> performances;
    for (const auto& result : results) {
        performances.push_back(nec::performanceOf(result, referenceOhm));
    }
    return performances;
}

// The result is 0 for an empty list too, so the caller must know the list has entries before it
// indexes with it. Frequencies of a second band at three times the first lie far from this centre
// and lose.
std::size_t centreIndex(const Design& design, const std::vector<nec::Performance>& performances) {
    const double centre = (static_cast<double>(design.parameters.lowerMHz) +
                           static_cast<double>(design.parameters.upperMHz)) /
                          2;
    std::size_t best = 0;
    for (std::size_t index = 1; index < performances.size(); ++index) {
        // The strict comparison leaves a tie with the earlier entry: for 144 to 146 MHz with
        // points at 144.5 and 145.5, the one at 144.5 stays.
        if (std::fabs(performances[index].frequencyMHz - centre) <
            std::fabs(performances[best].frequencyMHz - centre)) {
            best = index;
        }
    }
    return best;
}

std::string simulationText(const Design& design, const nec::Model& model,
                           const std::vector<nec::Performance>& performances, double referenceOhm) {
    std::string out;
    for (const auto& line : designComments(design)) {
        out += line + "\n";
    }
    out += "\n";
    out += "  f/MHz     R/ohm     X/ohm     SWR  gain/dBi  gain/dBd    F/B/dB  width/deg\n";
    for (const auto& p : performances) {
        // A beamwidth that is not above 0 means there is no figure and shows as "-".
        out += padLeft(fixed(p.frequencyMHz, 3), 9) + padLeft(fixed(p.rOhm, 1), 10) +
               padLeft(fixed(p.xOhm, 1), 10) + padLeft(fixed(p.swr, 2), 8) +
               padLeft(fixed(p.gainDbi, 2), 10) + padLeft(fixed(p.gainDbd, 2), 10) +
               padLeft(fixed(p.frontToBackDb, 1), 10) +
               padLeft(p.beamwidthDeg > 0 ? fixed(p.beamwidthDeg, 1) : "-", 11) + "\n";
    }
    out += "\n";
    // On an empty list the searches return end(), which must not be dereferenced, so the summary
    // is left out.
    if (!performances.empty()) {
        // The rows are picked by dBd, and the dBi pair is read from the same two rows.
        const auto [gainLow, gainHigh] =
            std::minmax_element(performances.begin(), performances.end(),
                                [](const auto& a, const auto& b) { return a.gainDbd < b.gainDbd; });
        const auto [swrLow, swrHigh] =
            std::minmax_element(performances.begin(), performances.end(),
                                [](const auto& a, const auto& b) { return a.swr < b.swr; });
        // Of several equal ratios the first in sweep order is named.
        const auto worstFb = std::min_element(
            performances.begin(), performances.end(),
            [](const auto& a, const auto& b) { return a.frontToBackDb < b.frontToBackDb; });
        out += "summary\n";
        out += "  gain           " + fixed(gainLow->gainDbd, 2) + " to " +
               fixed(gainHigh->gainDbd, 2) + " dBd (" + fixed(gainLow->gainDbi, 2) + " to " +
               fixed(gainHigh->gainDbi, 2) + " dBi); the table estimates " +
               plainText(design.result.gainDbd) + " dBd\n";
        out += "  SWR            " + fixed(swrLow->swr, 2) + " to " + fixed(swrHigh->swr, 2) +
               " against " + fixed(referenceOhm, 1) + " ohm\n";
        out += "  worst F/B      " + fixed(worstFb->frontToBackDb, 1) + " dB at " +
               fixed(worstFb->frequencyMHz, 3) + " MHz\n";
    }
    out += "model\n";
    for (const auto& line : nec::choiceLines(model)) {
        out += "  " + line + "\n";
    }
    out += "  SWR reference " + fixed(referenceOhm, 1) + " ohm\n";
    return out;
}

std::string simulationCsv(const std::vector<nec::Performance>& performances) {
    std::string out =
        "frequency_mhz,r_ohm,x_ohm,swr,gain_dbi,gain_dbd,front_to_back_db,beamwidth_deg\n";
    for (const auto& p : performances) {
        // Frequency and impedance keep every digit needed to read the same double back, the other
        // figures are rounded. A missing beamwidth leaves an empty last field, so each row still
        // has eight.
        out += nec::numberText(p.frequencyMHz) + "," + nec::numberText(p.rOhm) + "," +
               nec::numberText(p.xOhm) + "," + fixed(p.swr, 4) + "," + fixed(p.gainDbi, 2) + "," +
               fixed(p.gainDbd, 2) + "," + fixed(p.frontToBackDb, 2) + "," +
               (p.beamwidthDeg > 0 ? fixed(p.beamwidthDeg, 2) : std::string()) + "\n";
    }
    return out;
}

}  // namespace lpda::cli
