/*
 * Turns the per-frequency results of an antenna simulation into what the user reads: a text report
 * with a table, footnotes, a summary and the model's choices, or a CSV of the same points.
 * performancesOf reduces the raw results to nec::Performance records in the same order, and the
 * report, the CSV, the range lists and the reflections are built from that vector. Measured points
 * join through mergedRows, which walks both lists by rising frequency, so both must be sorted. The
 * functions keep no state between calls; what they depend on besides their arguments is the
 * language tr answers in, which designComments switches for its own scope.
 */
#include "lpda/evaluation/simulation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "console/translation.h"
#include "lpda/antenna/table.h"

namespace lpda::cli {

namespace {

// Formats through std::to_chars, which ignores the locale, so the decimal point stays a point in
// every language and cannot split a CSV field.
std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) {
        // NaN fails both comparisons and so falls through to "nan".
        return value > 0 ? "inf" : value < 0 ? "-inf" : "nan";
    }
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // The buffer holds 64 characters; a value such as 1e70 needs more in fixed notation, to_chars
    // reports an error, and "?" stands in for the number.
    std::string text = error == std::errc{} ? std::string(buffer, end) : std::string("?");
    // Looks at the rounded text, not the value: -0.004 at two decimals becomes "-0.00", holds
    // nothing but minus, zeros and point, and loses its sign. -0.01 has a 1 in it and keeps the
    // sign.
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') {
        text.erase(0, 1);  // no "-0.00"
    }
    return text;
}

/// A frequency in MHz to the kHz, or to four digits below 1 kHz (a band of 100 Hz is no
/// "0.000").
std::string mhzText(double mhz) {
    const double size = std::fabs(mhz);
    // Below 0.001 MHz the decimals grow with the smallness: 100 Hz is 0.0001 MHz, log10 gives -4,
    // so 3 + 4 = 7 decimals print "0.0001000", four significant digits. The 1e-6 keeps a logarithm
    // that lands a hair under a whole number from being floored one too far. Zero takes the plain
    // 3 decimals, since it has no logarithm, and 12 decimals is the ceiling.
    const int decimals =
        size > 0 && size < 0.001
            ? std::min(12, 3 - static_cast<int>(std::floor(std::log10(size) + 1e-6)))
            : 3;
    return fixed(mhz, decimals);
}

/// A figure of the CSV, empty where there is none.
std::string orEmpty(double value, int decimals) {
    // Infinity is left out like NaN here, whereas fixed alone would write "inf" or "nan" into the
    // field.
    return std::isfinite(value) ? fixed(value, decimals) : std::string();
}

// Width is counted by columnsOf rather than in bytes, because translated text may hold multi-byte
// characters. Text that is already too wide is returned whole: the row shifts right, but no digit
// is cut, and the unsigned subtraction cannot wrap.
std::string padLeft(const std::string& text, std::size_t width) {
    const std::size_t columns = columnsOf(text);
    return columns >= width ? text : std::string(width - columns, ' ') + text;
}

/// A label of the summary, its value at the 17th column where the label leaves room.
std::string summaryLabel(const std::string& label) {
    const std::size_t columns = columnsOf(label);
    // Two blanks, then the label filled to 15 columns: "SWR" gets 12 blanks after it. A label of
    // 15 columns or more, such as "gain at take-off" with 16, gets one blank and its value starts
    // further right.
    return "  " + label + std::string(columns < 15 ? 15 - columns : 1, ' ');
}

/// One row of a table with measured points: a simulated point, a measured one, or both.
struct MergedRow {
    // Both pointers refer into the vectors given to mergedRows and own nothing, so those vectors
    // must outlive the rows. At least one of the two is set in each row, which is why callers may
    // read the measured point whenever the simulated one is null.
    const nec::Performance* simulated = nullptr;
    const MeasuredPoint* measured = nullptr;
};

// Merges two lists that must each be sorted by rising frequency. Each point of either list appears
// in exactly one row; points at the same frequency share one. Of two measured points at one
// frequency, the first joins the simulated point and the second gets a row of its own after it.
std::vector<MergedRow> mergedRows(const std::vector<nec::Performance>& performances,
                                  const std::vector<MeasuredPoint>& measured) {
    std::vector<MergedRow> rows;
    std::size_t next = 0;
    // The tolerance is relative, because the same frequency reached by stepping through a grid and
    // by reading a file may differ in its last bits. At 14 MHz it amounts to 1.4e-8 MHz.
    const auto same = [](double a, double b) {
        return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
    };
    for (const auto& p : performances) {
        // The !same test matters for a measured point a rounding error below the simulated one:
        // without it the point would be written out alone here and not be paired just after.
        while (next < measured.size() && measured[next].frequencyMHz < p.frequencyMHz &&
               !same(measured[next].frequencyMHz, p.frequencyMHz)) {
            rows.push_back({nullptr, &measured[next++]});
        }
        if (next < measured.size() && same(measured[next].frequencyMHz, p.frequencyMHz)) {
            rows.push_back({&p, &measured[next++]});
        } else {
            rows.push_back({&p, nullptr});
        }
    }
    // Measured points above the last simulated frequency, or all of them when nothing was
    // simulated.
    while (next < measured.size()) {
        rows.push_back({nullptr, &measured[next++]});
    }
    return rows;
}

}  // namespace

namespace {

/// The design in words, in the chosen language.
std::vector<std::string> designLines(const Design& design) {
    const auto& parameters = design.parameters;
    const auto& result = design.result;
    std::vector<std::string> lines;
    lines.push_back(designTitle(design));
    lines.push_back(tr("series ") + seriesLine(design));
    lines.push_back(
        tr("shortening factor ") + plainText(parameters.shorteningFactor) +
        tr(", spacing factor ") + maskedText(".####", parameters.effectiveSpacingFactor) + " (" +
        tr(spacingSourceName(design.spacingSource).c_str()) + "), " +
        std::to_string(result.elementCount) + tr(" elements, lpdacalc's table estimate ") +
        plainText(result.gainDbd) + " dBd");
    // The boom's length is read at index count - 2, which exists only from two elements up: ten
    // elements read entry 8. A single element has no such entry and gets a boom of 0.
    const int count = result.elementCount;
    lines.push_back(tr("boom ") +
                    maskedText("######.#", count > 1 ? result.boomLengthsCm[count - 2] : 0) +
                    tr(" cm; wires are the full element lengths (twice the half length)"));
    return lines;
}

}  // namespace

std::vector<std::string> designComments(const Design& design) {
    // Must be a named local: it has to live until designLines has returned, as the language is
    // looked up inside that call.
    const EnglishOnly english;  // the deck's comments, whatever the locale
    return designLines(design);
}

// Gives one performance for each result, in the same order, so an index into one vector is valid
// for the other. The reference impedance, the ground flag and the height are the same for all
// points.
std::vector<nec::Performance> performancesOf(const std::vector<nec::FrequencyResult>& results,
                                             double referenceOhm, bool overGround, double heightM) {
    std::vector<nec::Performance> performances;
    for (const auto& result : results) {
        performances.push_back(nec::performanceOf(result, referenceOhm, overGround, heightM));
    }
    return performances;
}

// Index of the point nearest to the middle of the design's band, 22 MHz for a band of 14 to 30.
// The comparison is strict, so of two equally near points the earlier wins. An empty list also
// gives 0, so the caller must check for that before using the index.
std::size_t centreIndex(const Design& design, const std::vector<nec::Performance>& performances) {
    const double centre = (static_cast<double>(design.parameters.lowerMHz) +
                           static_cast<double>(design.parameters.upperMHz)) /
                          2;
    std::size_t best = 0;
    for (std::size_t index = 1; index < performances.size(); ++index) {
        if (std::fabs(performances[index].frequencyMHz - centre) <
            std::fabs(performances[best].frequencyMHz - centre)) {
            best = index;
        }
    }
    return best;
}

namespace {

/// The frequency ranges of the points that `flagged` picks, as "14.000-14.438, 27.150".
template <typename Flag>
std::string rangesOf(const std::vector<nec::Performance>& performances, Flag flagged) {
    std::string ranges;
    for (std::size_t index = 0; index < performances.size(); ++index) {
        if (!flagged(performances[index])) {
            continue;
        }
        std::size_t last = index;
        while (last + 1 < performances.size() && flagged(performances[last + 1])) {
            ++last;
        }
        ranges += (ranges.empty() ? "" : ", ") + mhzText(performances[index].frequencyMHz);
        if (last > index) {
            ranges += "-" + mhzText(performances[last].frequencyMHz);
        }
        // Jumps to the end of the run; the loop's own increment then passes on to the point that
        // ended it, which is unflagged, or leaves the list.
        index = last;
    }
    return ranges;
}

}  // namespace

std::string offForwardRanges(const std::vector<nec::Performance>& performances) {
    return rangesOf(performances, [](const nec::Performance& p) { return !p.beamForward; });
}

std::string highLobeRanges(const std::vector<nec::Performance>& performances) {
    return rangesOf(performances, [](const nec::Performance& p) { return p.highLobe; });
}

// Returns a pointer into the caller's vector, valid as long as that vector is unchanged, or null
// when no point has a finite load loss. The first of equal losses wins.
const nec::Performance* worstLoadPoint(const std::vector<nec::Performance>& performances) {
    const nec::Performance* worst = nullptr;
    for (const auto& p : performances) {
        // The finite test comes first because a NaN taken as the first worst would stay: every
        // later comparison against it is false.
        if (std::isfinite(p.loadLossPercent) &&
            (worst == nullptr || p.loadLossPercent > worst->loadLossPercent)) {
            worst = &p;
        }
    }
    return worst;
}

// Antenna factor in dB/m into 50 ohm, whatever SWR reference the report uses. It is NaN over
// ground and for a frequency that is not above zero; the negated test catches a NaN frequency too.
double antennaFactorDbPerM(const nec::Performance& p) {
    if (p.overGround || !(p.frequencyMHz > 0)) {
        return NAN;
    }
    const double r = std::abs(reflectionFor({p.rOhm, p.xOhm}, 50));
    constexpr double eta0 = 376.730313668;
    constexpr double pi = 3.14159265358979323846;
    // The gain less the mismatch loss: |r| of 1/3 leaves 8/9 of the power and costs 0.51 dB. At
    // |r| = 1 the logarithm is minus infinity and the factor becomes infinite, which orEmpty
    // leaves blank in the CSV.
    const double realisedDbi = p.gainDbi + 10 * std::log10(1 - r * r);
    // This is 4 pi eta0 / (50 G wavelength squared) in dB, with the wavelength written as
    // 299.792458 / MHz. The constants come to about -29.77, so 300 MHz and a realised gain of 7
    // dBi give 49.54 - 7 - 29.77 = 12.77 dB/m.
    return 20 * std::log10(p.frequencyMHz) - realisedDbi + 10 * std::log10(4 * pi * eta0 / 50) -
           20 * std::log10(299.792458);
}

std::string wattsText(double watts) {
    // The decimals follow the value before rounding: 12.3 prints "12", 1.23 prints "1.2", 0.456
    // prints "0.46", and 9.96 still counts as below 10 and prints "10.0".
    return fixed(watts, watts >= 10 ? 0 : watts >= 1 ? 1 : 2);
}

// Builds the whole report as one string: design, table, footnotes, summary, model. The flags for
// ground, load and antenna factor are settled once at the top, and the header, the rows, the
// footnotes and the summary all follow them, so a new optional column has to be added in each of
// these places. fineSweep may be null, meaning no fine sweep was made. With no performances the
// summary is left out and the rest still appears.
std::string simulationText(const Design& design, const nec::Model& model,
                           const std::vector<nec::Performance>& performances, double referenceOhm,
                           const std::vector<MeasuredPoint>& measured,
                           const FineSweepOutcome* fineSweep, double powerW,
                           const std::string& gridNote) {
    const bool overGround = !model.ground.isFree();
    // The loads' columns where there is a load: the matched resistor, or any point where the
    // loads take a share worth printing.
    const bool showFactor = !overGround && !performances.empty() &&
                            performances.front().frequencyMHz >= antennaFactorFromMHz - 1e-9;
    // 0.05 is where one decimal starts to show 0.1 instead of 0.0. A NaN loss fails the comparison
    // and so does not bring the columns in.
    const bool showLoad =
        model.termination == nec::Termination::resistor ||
        std::any_of(performances.begin(), performances.end(),
                    [](const nec::Performance& p) { return p.loadLossPercent >= 0.05; });
    std::string out;
    for (const auto& line : designLines(design)) {
        out += line + "\n";
    }
    out += "\n";
    // The widths here must match the headings and simulatedWidth: 10+10+8+10+10+10+11 = 69, over
    // ground 13+9+9 = 31 more, then 9+8+8 = 25, then 9 for the antenna factor and 8+9 = 17 for the
    // load. Changing one means changing all three.
    const auto simulatedColumns = [overGround, showLoad, showFactor,
                                   powerW](const nec::Performance& p) {
        std::string row = padLeft(fixed(p.rOhm, 1), 10) + padLeft(fixed(p.xOhm, 1), 10) +
                          padLeft(fixed(p.swr, 2), 8) + padLeft(fixed(p.gainDbi, 2), 10) +
                          padLeft(fixed(p.gainDbd, 2), 10) +
                          padLeft(fixed(p.frontToBackDb, 1), 10) +
                          padLeft(p.beamwidthDeg > 0 ? fixed(p.beamwidthDeg, 1) : "-", 11);
        if (overGround) {
            row +=
                padLeft(fixed(p.takeoffDeg, 0), 13) +
                padLeft(std::isfinite(p.firstLobeDeg) ? fixed(p.firstLobeDeg, 0) : "-", 9) +
                padLeft(std::isfinite(p.firstLobeGainDbi) ? fixed(p.firstLobeGainDbi, 2) : "-", 9);
        }
        row += padLeft(fixed(p.maxGainDbi, 2), 9) + padLeft(fixed(p.maxAzimuthDeg, 0), 8) +
               padLeft(fixed(p.maxElevationDeg, 0), 8);
        if (showFactor) {
            row += padLeft(fixed(antennaFactorDbPerM(p), 2), 9);
        }
        if (showLoad) {
            row += std::isfinite(p.loadLossPercent)
                       ? padLeft(fixed(p.loadLossPercent, 1), 8) +
                             padLeft(wattsText(p.loadLossPercent / 100 * powerW), 9)
                       : padLeft("-", 8) + padLeft("-", 9);
        }
        return row;
    };
    const auto noteOf = [](const nec::Performance& p) {
        std::string note;
        if (!p.beamForward) {
            note += "  " + tr("beam off");
        }
        if (p.highLobe) {
            note += "  " + tr("high lobe");
        }
        if (p.added) {
            note += "  " + tr("added");
        }
        return note;
    };
    // TRANSLATORS: each heading ends where its column of numbers ends: keep every width.
    // The frequency's column is 9 wide: two blanks before the heading's 7.
    std::string header =
        "  " + tr("  f/MHz     R/ohm     X/ohm     SWR  gain/dBi  gain/dBd    F/B/dB  width/deg");
    header += overGround ? tr("  takeoff/deg") + tr("  low/deg  low/dBi") : "";
    header += tr("  max/dBi  az/deg  el/deg");
    header += showFactor ? tr("  AF/dB/m") : "";
    header += showLoad ? tr("  load/%   load/W") : "";
    if (measured.empty()) {
        out += header + "  " + tr("note") + "\n";
        for (const auto& p : performances) {
            out += padLeft(mhzText(p.frequencyMHz), 9) + simulatedColumns(p) + noteOf(p) + "\n";
        }
    } else {
        // The measured columns stand before the note, whose length varies.
        const std::size_t simulatedWidth =
            69 + (overGround ? 31 : 0) + 25 + (showLoad ? 17 : 0) + (showFactor ? 9 : 0);
        // The measured headings take 34 columns, the 12 + 12 + 10 of the measured fields in each
        // row.
        out += header + tr("  meas.R/ohm  meas.X/ohm  meas.SWR") + "  " + tr("note") + "\n";
        for (const auto& row : mergedRows(performances, measured)) {
            const double mhz =
                row.simulated ? row.simulated->frequencyMHz : row.measured->frequencyMHz;
            // A row with only a measured point fills the simulated columns with blanks, so its
            // figures still stand under their headings: 94 blanks in free space without the
            // optional columns.
            std::string line =
                padLeft(mhzText(mhz), 9) + (row.simulated ? simulatedColumns(*row.simulated)
                                                          : std::string(simulatedWidth, ' '));
            if (row.measured) {
                line += padLeft(fixed(row.measured->rOhm, 1), 12) +
                        padLeft(fixed(row.measured->xOhm, 1), 12) +
                        padLeft(fixed(row.measured->swr, 2), 10);
            } else {
                // Keeps the note in its column when a simulated point has no measured partner.
                line += std::string(34, ' ');
            }
            line += row.simulated ? noteOf(*row.simulated) : std::string();
            // A row without a measured point or a note would otherwise end in those 34 blanks.
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            out += line + "\n";
        }
    }
    out += "\n";
    if (overGround) {
        out += tr(
            "gain, F/B and width are the forward lobe's at the take-off angle (the elevation of\n"
            "the forward vertical cut's maximum): gain there, F/B against the same elevation\n"
            "backward, width in azimuth at the sphere's row nearest to it; dBd against a\n"
            "dipole in free space.\n");
        out += tr("low: the first lobe of a horizontal antenna at the boom's height, elevation\n"
                  "arcsin(wavelength / 4 height), and the forward gain there. high lobe: the "
                  "take-off\nangle more than ") +
               fixed(nec::highLobeAboveDeg, 0) +
               tr(" degrees above it, or the gain there more than ") +
               fixed(nec::highLobeGainDb, 0) +
               tr(" dB below the gain\nat take-off; there the forward figures describe a lobe "
                  "that goes up, not out.\n");
    } else {
        out +=
            tr("gain, F/B and width are the forward lobe's: towards the shortest element, in the\n"
               "plane of the elements.\n");
    }
    // The limits quoted in the footnotes are read from the nec constants, so the wording follows
    // when a constant changes.
    out += tr("max: the strongest direction over the whole sphere (") +
           fixed(nec::sphereStepDeg, 0) +
           tr(" degree grid refined by parabolas),\nazimuth from forward, "
              "elevation from the ") +
           (overGround ? tr("horizon") : tr("plane of the elements")) +
           tr(". beam off: the maximum is more than ") + fixed(nec::beamAboveForwardDb, 0) +
           tr(" dB\nabove the forward gain or more than ") + fixed(nec::beamOffForwardDeg, 0) +
           tr(" degrees off the forward direction; there the\nforward figures describe a lobe that "
              "is not the main beam.") +
           (fineSweep != nullptr ? tr(" added: a point of the fine sweep.") : "") + "\n";
    if (showFactor) {
        out += tr("AF: the antenna factor into 50 ohm, from the forward gain less the mismatch "
                  "against\n50 ohm (shown for free space from ") +
               fixed(antennaFactorFromMHz, 0) + tr(" MHz up; the CSV always has it).\n");
    }
    if (showLoad) {
        out += tr("load: the power the termination's resistor (and any other load) takes, as a "
                  "share of the\ninput power and in watts at ") +
               wattsText(powerW) +
               tr(" W (--power). The gain is NEC's power gain, without the\nload's share.\n");
    }
    out += "\n";
    if (!performances.empty()) {
        // The extremes are picked by dBd, and the dBi figures printed beside them belong to the
        // same two points. minmax_element takes the first of equal lows and the last of equal
        // highs, which decides the frequency named under the worst points.
        const auto [gainLow, gainHigh] =
            std::minmax_element(performances.begin(), performances.end(),
                                [](const auto& a, const auto& b) { return a.gainDbd < b.gainDbd; });
        const auto [swrLow, swrHigh] =
            std::minmax_element(performances.begin(), performances.end(),
                                [](const auto& a, const auto& b) { return a.swr < b.swr; });
        const auto worstFb = std::min_element(
            performances.begin(), performances.end(),
            [](const auto& a, const auto& b) { return a.frontToBackDb < b.frontToBackDb; });
        const std::string to = tr(" to ");
        out += tr("summary") + "\n";
        out += summaryLabel(overGround ? tr("gain at take-off") : tr("forward gain")) +
               fixed(gainLow->gainDbd, 2) + to + fixed(gainHigh->gainDbd, 2) + " dBd (" +
               fixed(gainLow->gainDbi, 2) + to + fixed(gainHigh->gainDbi, 2) +
               tr(" dBi); lpdacalc's table estimate ") + plainText(design.result.gainDbd) +
               " dBd\n";
        if (overGround) {
            const auto [takeoffLow, takeoffHigh] = std::minmax_element(
                performances.begin(), performances.end(),
                [](const auto& a, const auto& b) { return a.takeoffDeg < b.takeoffDeg; });
            out += summaryLabel(tr("take-off angle")) + fixed(takeoffLow->takeoffDeg, 0) + to +
                   fixed(takeoffHigh->takeoffDeg, 0) + tr(" degrees ") +
                   nec::groundWords(model.ground, true) + tr(", boom ") +
                   nec::numberText(model.heightM) + tr(" m high") + "\n";
        }
        out += summaryLabel(tr("SWR")) + fixed(swrLow->swr, 2) + to + fixed(swrHigh->swr, 2) +
               tr(" against ") + fixed(referenceOhm, 1) + tr(" ohm") + "\n";
        if (!model.feedIsDefault) {
            out += summaryLabel(tr("feed")) + fixed(model.targetFeedOhm, 1) +
                   tr(" ohm (given), SWR reference ") + fixed(referenceOhm, 1) + tr(" ohm");
            // A feeder that came from the relation adds nothing to the line. One sought by
            // simulation is reported either as found or, when the target was out of reach within
            // the allowed range, as the closest one used.
            if (model.feederFound && !model.feederFound->byRelation) {
                out += model.feederFound->reached
                           ? tr("; feeder ") + fixed(model.feederOhm, 1) +
                                 tr(" ohm found by simulation")
                           : tr("; no feeder of ") + fixed(nec::fewestFeederOhm, 0) + "-" +
                                 fixed(nec::mostFeederOhm, 0) + tr(" ohm gives it: the closest, ") +
                                 fixed(model.feederOhm, 1) + tr(" ohm, is used");
            }
            out += "\n";
        }
        // The line says "in the band" but counts every point it was given, so the list should have
        // been through measuredWithin first.
        if (!measured.empty()) {
            const auto worst =
                std::max_element(measured.begin(), measured.end(),
                                 [](const auto& a, const auto& b) { return a.swr < b.swr; });
            const auto best =
                std::min_element(measured.begin(), measured.end(),
                                 [](const auto& a, const auto& b) { return a.swr < b.swr; });
            out += summaryLabel(tr("measured SWR")) + fixed(best->swr, 2) + to +
                   fixed(worst->swr, 2) + tr(" at ") + std::to_string(measured.size()) +
                   tr(" points in the band") + "\n";
        }
        if (showFactor) {
            const auto [factorLow, factorHigh] = std::minmax_element(
                performances.begin(), performances.end(), [](const auto& a, const auto& b) {
                    return antennaFactorDbPerM(a) < antennaFactorDbPerM(b);
                });
            out += summaryLabel(tr("antenna factor")) + fixed(antennaFactorDbPerM(*factorLow), 2) +
                   to + fixed(antennaFactorDbPerM(*factorHigh), 2) + tr(" dB/m into 50 ohm") + "\n";
        }
        // Both conditions are needed: the pointer is null when no loss is finite, even with a
        // resistor, and showLoad is false when the losses are too small to print. The watts are
        // the share of powerW: 5 % of 100 W is 5.0 W.
        if (const nec::Performance* worstLoad = worstLoadPoint(performances);
            worstLoad != nullptr && showLoad) {
            out += summaryLabel(model.termination == nec::Termination::resistor ? tr("termination")
                                                                                : tr("loads")) +
                   tr("up to ") + fixed(worstLoad->loadLossPercent, 1) + tr(" % of the input, ") +
                   wattsText(worstLoad->loadLossPercent / 100 * powerW) + tr(" W at ") +
                   wattsText(powerW) + tr(" W, at ") + mhzText(worstLoad->frequencyMHz) + " MHz\n";
        }
        out += summaryLabel(tr("worst F/B")) + fixed(worstFb->frontToBackDb, 1) + tr(" dB at ") +
               mhzText(worstFb->frequencyMHz) + tr(" MHz (forward lobe)") + "\n";
        const auto flagged = std::count_if(performances.begin(), performances.end(),
                                           [](const auto& p) { return !p.beamForward; });
        out += summaryLabel(tr("beam off forward")) + std::to_string(flagged) + tr(" of ") +
               std::to_string(performances.size()) + tr(" points");
        // The count and offForwardRanges test the same flag, so the list is not empty whenever the
        // count is above zero.
        out += flagged > 0 ? ": " + offForwardRanges(performances) + " MHz\n" : "\n";
        if (overGround) {
            const auto high = std::count_if(performances.begin(), performances.end(),
                                            [](const auto& p) { return p.highLobe; });
            out += summaryLabel(tr("high lobes")) + std::to_string(high) + tr(" of ") +
                   std::to_string(performances.size()) + tr(" points");
            out += high > 0 ? ": " + highLobeRanges(performances) + " MHz\n" : "\n";
        }
        if (fineSweep != nullptr) {
            out += summaryLabel(tr("fine sweep")) + std::to_string(fineSweep->added) +
                   tr(" points added in ") + std::to_string(fineSweep->rounds) + tr(" rounds");
            // With no point added there is no finest gap to report, only the smallest allowed one.
            if (fineSweep->added > 0) {
                out += tr(", gaps down to ") + fixed(fineSweep->finestGapMHz, 4) + " MHz";
            }
            out += tr(" (the smallest allowed: ") + fixed(fineSweep->smallestGapMHz, 4) + " MHz)" +
                   (fineSweep->limitReached ? tr("; stopped at its limit of points") : "") + "\n";
        }
        out += summaryLabel(tr("worst points")) + tr("SWR") + " " + fixed(swrHigh->swr, 2) +
               tr(" at ") + mhzText(swrHigh->frequencyMHz) + tr(" MHz; gain ") +
               fixed(gainLow->gainDbd, 2) + tr(" dBd at ") + mhzText(gainLow->frequencyMHz) +
               tr(" MHz; F/B ") + fixed(worstFb->frontToBackDb, 1) + tr(" dB at ") +
               mhzText(worstFb->frequencyMHz) + " MHz\n";
    }
    out += tr("model") + "\n";
    const std::string frequencies = tr("frequencies ");
    for (const auto& line : nec::choiceLines(model)) {
        // Swaps the model's own frequency line for the grid note. The line is found by its
        // translated beginning, so this text and the one choiceLines writes must translate alike;
        // otherwise the original line stays and the note is not printed. The point count is the
        // first sweep's, given as the count per band. The check for empty sweeps guards front().
        if (!gridNote.empty() && !model.sweeps.empty() && line.starts_with(frequencies)) {
            out += "  " + frequencies + std::to_string(model.sweeps.front().points) +
                   tr(" per band") + ": " + gridNote + "\n";
        } else {
            out += "  " + line + "\n";
        }
    }
    if (fineSweep != nullptr) {
        // The rules are quoted from a default FineSweepSettings, not from the outcome, so the text
        // is true only for a sweep run with the defaults.
        const FineSweepSettings rules;
        out += "  " +
               tr("fine sweep: a point added between neighbours, or beside a point off the line "
                  "through its neighbours, where |reflection| changes by more than ") +
               fixed(rules.reflectionStep, 2) + tr(", the gain by more than ") +
               fixed(rules.gainStepDb, 1) + tr(" dB or F/B (up to ") +
               fixed(rules.frontToBackCapDb, 0) + tr(" dB) by more than ") +
               fixed(rules.frontToBackStepDb, 0) + tr(" dB; gaps halved down to ") +
               fixed(rules.smallestGapShare * 100, 2) + tr(" % of the centre frequency") + "\n";
    } else {
        out += "  " +
               (gridNote.empty() ? tr("no fine sweep: the plain grid of --points")
                                 : tr("no fine sweep: the plain grid above")) +
               "\n";
    }
    out += "  " + tr("SWR reference ") + fixed(referenceOhm, 1) + tr(" ohm") + "\n";
    return out;
}

// Writes one header and one line per point, with 20 columns, or 23 when there are measured points.
// The column names are not translated, so programs can rely on them. Unlike the text report, the
// columns do not depend on ground, load or frequency: what does not apply is left empty.
std::string simulationCsv(const std::vector<nec::Performance>& performances,
                          const std::vector<MeasuredPoint>& measured, double powerW) {
    std::string out =
        "frequency_mhz,r_ohm,x_ohm,swr,gain_dbi,gain_dbd,front_to_back_db,beamwidth_deg,"
        "max_gain_dbi,max_azimuth_deg,max_elevation_deg,beam_forward,takeoff_deg,added,"
        "load_loss_pct,load_w,first_lobe_deg,first_lobe_gain_dbi,high_lobe,"
        "antenna_factor_db_per_m";
    // Must yield 19 fields, hence 18 commas, on every path. The alternatives for missing values
    // keep the count: "," stands for two empty load fields and ",," for three empty lobe fields.
    const auto simulatedFields = [powerW](const nec::Performance& p) {
        return nec::numberText(p.rOhm) + "," + nec::numberText(p.xOhm) + "," + fixed(p.swr, 4) +
               "," + fixed(p.gainDbi, 2) + "," + fixed(p.gainDbd, 2) + "," +
               fixed(p.frontToBackDb, 2) + "," +
               (p.beamwidthDeg > 0 ? fixed(p.beamwidthDeg, 2) : std::string()) + "," +
               fixed(p.maxGainDbi, 2) + "," + fixed(p.maxAzimuthDeg, 1) + "," +
               fixed(p.maxElevationDeg, 1) + "," + (p.beamForward ? "1" : "0") + "," +
               (p.overGround ? fixed(p.takeoffDeg, 0) : std::string()) + "," +
               (p.added ? "1" : "0") + "," +
               (std::isfinite(p.loadLossPercent)
                    ? fixed(p.loadLossPercent, 3) + "," + fixed(p.loadLossPercent / 100 * powerW, 2)
                    : std::string(",")) +
               "," +
               (p.overGround ? orEmpty(p.firstLobeDeg, 1) + "," + orEmpty(p.firstLobeGainDbi, 2) +
                                   "," + (p.highLobe ? "1" : "0")
                             : std::string(",,")) +
               "," + orEmpty(antennaFactorDbPerM(p), 2);
    };
    if (measured.empty()) {
        out += "\n";
        for (const auto& p : performances) {
            out += nec::numberText(p.frequencyMHz) + "," + simulatedFields(p) + "\n";
        }
        return out;
    }
    out += ",measured_r_ohm,measured_x_ohm,measured_swr\n";
    for (const auto& row : mergedRows(performances, measured)) {
        // The 18 commas are the 19 simulated fields left empty, so the measured figures land in
        // their own columns. A field added to simulatedFields needs one comma more here.
        out += nec::numberText(row.simulated ? row.simulated->frequencyMHz
                                             : row.measured->frequencyMHz) +
               "," + (row.simulated ? simulatedFields(*row.simulated) : std::string(18, ','));
        if (row.measured) {
            // At NEC's own precision: 5 digits, 3 decimals for tens of ohms.
            out += "," + fixed(row.measured->rOhm, 3) + "," + fixed(row.measured->xOhm, 3) + "," +
                   fixed(row.measured->swr, 4);
        } else {
            out += ",,,";
        }
        out += "\n";
    }
    return out;
}

// Keeps the measured points that lie inside any of the sweeps, in their original order, which
// mergedRows relies on. A point between two grid frequencies counts as inside; it need not match
// one.
std::vector<MeasuredPoint> measuredWithin(const std::vector<MeasuredPoint>& measured,
                                          const std::vector<nec::Sweep>& sweeps) {
    std::vector<MeasuredPoint> within;
    for (const auto& point : measured) {
        for (const auto& sweep : sweeps) {
            const double low = sweep.startMHz;
            const double high = sweep.frequencyMHz(sweep.points - 1);
            // A sweep's last frequency is computed from its steps and may miss the band's edge by
            // a rounding error; the slack keeps a point measured exactly on the edge.
            const double slack = 1e-9 * high;
            if (point.frequencyMHz >= low - slack && point.frequencyMHz <= high + slack) {
                within.push_back(point);
                // Stops at the first sweep that holds the point, so overlapping sweeps do not list
                // it twice.
                break;
            }
        }
    }
    return within;
}

// Recomputes each reflection from R and X against the given reference, and stores that reference
// with the points, since the values mean nothing without it. The antenna factor uses a fixed 50
// ohm instead, so the two may differ for the same point.
Reflections simulatedReflections(const std::vector<nec::Performance>& performances,
                                 double referenceOhm) {
    Reflections reflections;
    reflections.referenceOhm = referenceOhm;
    for (const auto& p : performances) {
        reflections.points.push_back(
            {p.frequencyMHz, reflectionFor({p.rOhm, p.xOhm}, referenceOhm)});
    }
    return reflections;
}

}  // namespace lpda::cli
