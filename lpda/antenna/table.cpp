/*
 * Renders one computed design as a text table, as CSV and as JSON. cutList turns the result's
 * arrays into one row per element, and the three writers and the boom check loop over those rows,
 * so element numbers, positions and the open end after the last element agree between them. The
 * text table goes through tr and fixed column widths, while CSV and JSON hold an EnglishOnly
 * object as they write. In the text table, millimetres are made from the centimetre text already
 * rounded, not from the value. Diameters, mounting and boom line come from CutListOptions and add
 * their columns or entries only when given.
 */
#include "lpda/antenna/table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "console/cp437.h"
#include "console/translation.h"
#include "nec/nec_model.h"

namespace lpda::cli {

namespace {

// mmText multiplies by ten by dropping the point, so this mask must keep exactly one decimal;
// another count would shift every mm figure by a power of ten.
constexpr const char* cmMask = "######.#";
constexpr const char* cmHeaderMask = "####.##";

/// The value as JSON holds it: the shortest decimal that reads back as the same binary32.
double jsonNumber(float value) {
    // Widening 0.1f to double gives 0.10000000149..., which JSON would print in full. Going
    // through the shortest text "0.1" gives the double 0.1 instead. If the conversion fails,
    // parsed keeps the widened value.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double parsed = value;
    if (error == std::errc{}) {
        std::from_chars(buffer, end, parsed);
    }
    return parsed;
}

/// A length in mm from its one-decimal cm text: the same rounding, so both always agree.
std::string mmText(const std::string& cmText) {
    // Without its point, "12.3" cm reads "123" mm; no arithmetic is done, so nothing is rounded a
    // second time.
    std::string digits;
    for (const char c : cmText) {
        if (c != '.') {
            digits += c;
        }
    }
    const bool negative = !digits.empty() && digits.front() == '-';
    std::size_t first = negative ? 1 : 0;
    // Strips the zeros that the dropped point leaves in front, after any minus sign: "0.5" becomes
    // "05" and then "5". The last digit is never removed, so "0.0" ends as "0" and not as an empty
    // string.
    while (first + 1 < digits.size() && digits[first] == '0') {
        digits.erase(first, 1);
    }
    return digits;
}

/// A length in mm to 0.1 from its two-decimal cm text, the same digits.
std::string fineMmText(const std::string& cmText) {
    // mmText yields hundredths of a cm here, and the point goes back in before the last digit:
    // "12.34" becomes "1234" and then "123.4". The minus sign is taken off first so that padding
    // and point count digits alone.
    std::string digits = mmText(cmText);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) {
        digits.erase(0, 1);
    }
    // mmText has stripped leading zeros, so "0.05" arrives as "5"; padded to "05" it becomes "0.5"
    // rather than ".5".
    while (digits.size() < 2) {
        digits.insert(0, "0");
    }
    digits.insert(digits.size() - 1, ".");
    return (negative ? "-" : "") + digits;
}

std::string fixedText(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string padLeft(const std::string& text, std::size_t width) {
    // Width is counted by columnsOf and not by size(), because translated words may hold
    // characters of several bytes. Text as wide as the column or wider comes back whole, neither
    // padded nor cut.
    const std::size_t columns = columnsOf(text);
    return columns >= width ? text : std::string(width - columns, ' ') + text;
}

/// A heading over a column of this width, right-aligned; one blank before it at least.
std::string heading(const std::string& words, std::size_t width) {
    // The comparison is strict: words that exactly fill the width would touch the column before,
    // so they get a blank and push the line one column wider.
    return columnsOf(words) < width ? padLeft(words, width) : " " + words;
}

std::string nameOf(const Design& design) {
    // A data set's name wins over a design file's, and the word for options stands in when both
    // are empty. Data set names are held in CP437 and converted here, since the output is UTF-8.
    if (!design.parameters.dataSetName.empty()) {
        return utf8FromCp437(design.parameters.dataSetName);
    }
    return design.documentName.empty() ? tr("options") : design.documentName;
}

bool isDual(const Design& design) {
    return design.parameters.dualBand == "j";
}

std::string spacingLine(const Design& design) {
    std::string line = maskedText(".####", design.parameters.effectiveSpacingFactor) + " (" +
                       tr(spacingSourceName(design.spacingSource).c_str());
    if (const std::string note = spacingNote(design); !note.empty()) {
        line += ": " + note;
    }
    return line + ")";
}

// What every length of the cut list is measured from.
// JSON holds them in English; the table translates them.
constexpr const char* halfLengthReference =
    N_("from the middle of the boom (the antenna's centre line) to the tip");
constexpr const char* fullLengthReference = N_("tip to tip");
constexpr const char* spacingReference = N_("from the element to the next, centre to centre");
constexpr const char* positionReference = N_("along the boom from element 1");
// tableJson alone uses this text and the next, and it writes in English, so they carry no N_ mark;
// using them in the text table would need the mark and a tr call.
constexpr const char* faceReference =
    "from the boom's face, half the boom's width from the centre line, to the tip";
constexpr const char* tubeReference =
    "to cut for each half: face to tip, plus the length held in the clamp, plus the correction";

std::string decimals(double value, int places) {
    char buffer[64];
    // to_chars does not follow the locale, so the decimal separator is a point in CSV whatever the
    // user's settings. A number that does not fit the buffer comes out as "?".
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    std::string text = error == std::errc{} ? std::string(buffer, end) : std::string("?");
    // A small negative value can round to zero and keep its sign: -0.04 to one place gives "-0.0".
    // Text made of nothing but minus, zeros and point loses the sign and reads "0.0".
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') {
        text.erase(0, 1);
    }
    return text;
}

std::string correctionReference(const Mounting& mounting) {
    // On feeder booms there is no correction to describe. tableJson follows the same split by
    // mount when it writes null for the correction's name.
    if (mounting.mount == Mount::feederBoom) {
        return tr(
            "none: each half ends at its own boom, which is the feeder; the cut list is the "
            "geometry alone");
    }
    return tr(
        "DL6WU's boom correction for Yagi elements through a metal boom, "
        "(733 b (0.055 - b) - 504 b (0.03 - b)) x the boom's width, b the boom's width in "
        "wavelengths at the element's resonance (taken up to 0.05); half of it for elements "
        "insulated from the boom, each half of the element taking half");
}

std::string mountingLine(const Mounting& mounting) {
    const bool round = mounting.boom.shape == nec::BoomShape::round;
    if (mounting.mount == Mount::throughBoom) {
        return (round ? tr("a round support boom of ") : tr("a square support boom of ")) +
               decimals(mounting.boom.widthMm, 1) +
               tr(" mm, the elements through it, insulated, a separate feeder; ") +
               decimals(mounting.clampMm, 1) + tr(" mm of each tube in the boom");
    }
    return (round ? tr("round booms of ") : tr("square booms of ")) +
           decimals(mounting.boom.widthMm, 1) + tr(" mm, each half on its own feeder boom, ") +
           decimals(mounting.clampMm, 1) + tr(" mm of each tube in its clamp");
}

/// A number to 0.1 without a trailing ".0".
std::string trimmed(double value) {
    // Cuts only a ".0" ending, so 50.0 reads "50" while 37.5 stays as it is.
    std::string text = decimals(value, 1);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) {
        text.erase(text.size() - 2);
    }
    return text;
}

/// What the gain estimate is, and NEC's figures beside it where there are any.
std::string estimateNote(const CutListOptions& options) {
    std::string note = tr(" (lpdacalc's table estimate, not a simulation)");
    if (options.necGainDbd) {
        note += tr("; NEC: ") + decimals(options.necGainDbd->first, 2) + tr(" to ") +
                decimals(options.necGainDbd->second, 2) + " dBd";
    }
    return note;
}

// Tells a spacing that a simulation has confirmed from one that only follows from Carrel's
// relation; the feed resistance is named in the second case alone. Both the booms line and the
// JSON entry feeder_source take their words from here.
std::string feederSource(const BoomSpacing& line) {
    return line.foundBySimulation ? tr("found by simulation")
                                  : tr("Carrel's relation for a ") + trimmed(line.feedOhm) +
                                        tr(" ohm feed; lpda simulate checks it");
}

// The gap is the centre spacing less one boom width, as half a boom lies on each side: booms of 20
// mm at 26.5 mm between centres leave 6.5 mm.
std::string boomLineText(const BoomSpacing& line) {
    const bool round = line.boom.shape == nec::BoomShape::round;
    return (round ? tr("round booms of ") : tr("square booms of ")) +
           decimals(line.boom.widthMm, 1) + tr(" mm, centre spacing ") +
           decimals(line.centreSpacingMm, 1) + tr(" mm (gap ") +
           decimals(line.centreSpacingMm - line.boom.widthMm, 1) + tr(" mm) for a ") +
           decimals(line.feederOhm, 1) + tr(" ohm feeder") + " (" + feederSource(line) + ")";
}

/// A small antenna's cut list keeps 0.1 mm: where its shortest element (the header's, from
/// the boom's middle) is under 10 cm.
bool finePrecision(const Design& design) {
    // The limit applies to a half length, so an element just under 20 cm tip to tip switches the
    // whole list to the finer step. One answer serves all rows, and tableCsv asks the same
    // question, so text and CSV show the same number of decimals.
    return design.result.elementCount > 0 && design.result.shortestElementCm < 10;
}

/// A length of the cut list in cm: as lpdacalc's screen to 0.1 cm, to 0.01 cm when fine.
std::string lengthText(float cm, bool fine) {
    // The text must have two decimals when fine and one otherwise, because the caller picks
    // fineMmText or mmText by the same flag.
    return fine ? decimals(cm, 2) : maskedText(cmMask, cm);
}

float boomLengthCm(const Design& design) {
    const int count = design.result.elementCount;
    // boomLengthsCm[k] is the distance from element 1 to element k + 2, so with 12 elements the
    // whole boom is entry 10. A single element has no boom, and the test also keeps the index from
    // going below 0.
    return count > 1 ? design.result.boomLengthsCm[count - 2] : 0.0f;
}

}  // namespace

std::string decimalText(double value, int places) {
    return decimals(value, places);
}

// Rows count elements from 1 while the result's arrays count from 0; callers that index
// per-element data subtract 1 again.
std::vector<CutListRow> cutList(const Design& design) {
    std::vector<CutListRow> rows;
    const DesignResult& result = design.result;
    for (int index = 0; index < result.elementCount; ++index) {
        CutListRow row;
        row.element = index + 1;
        row.halfLengthCm = result.elementLengthsCm[index];
        row.fullLengthCm = 2 * result.elementLengthsCm[index];  // exact in binary32
        // The last element has no spacing after it. Writers must look at hasSpacing and not at the
        // value, since the 0 stored below would otherwise read as a real distance.
        row.hasSpacing = index + 1 < result.elementCount;
        row.spacingCm = row.hasSpacing ? result.spacingsCm[index] : 0.0f;
        // Element 1 is the origin of all positions. Element 3, at index 2, lies at
        // boomLengthsCm[1], the sum of the first two spacings.
        row.positionCm = index == 0 ? 0.0f : result.boomLengthsCm[index - 1];
        rows.push_back(row);
    }
    return rows;
}

std::string designTitle(const Design& design) {
    const DesignParameters& parameters = design.parameters;
    // As lpdacalc computes it: every answer but "j" is a single-band design.
    const std::string kind = isDual(design) ? tr("Dual-band LPDA") : tr("Single-band LPDA");
    // A carrel design is never lpdacalc's: its title says so before anything else.
    const std::string series =
        design.series == Series::carrel ? tr(", carrel series (not lpdacalc's)") : "";
    return kind + series + " (" + nameOf(design) + ") " + plainText(parameters.lowerMHz) + " - " +
           plainText(parameters.upperMHz) + " MHz";
}

std::string seriesLine(const Design& design) {
    if (design.series == Series::carrel) {
        return tr(
            "carrel: every length and spacing tau times the previous one, lpdacalc cannot "
            "compute it");
    }
    return tr("classic: lpdacalc's, every spacing 0.985 times the previous one");
}

// Returns an empty string when the boom fits. The tightest limit among all elements decides, and
// the message names the element that sets it; on a tie that is the first one.
std::string boomFitProblem(const Design& design, const Mounting& mounting) {
    // Starting at infinity makes a design without rows pass, since no finite width is above it.
    double widest = INFINITY;
    int element = 0;
    for (const auto& row : cutList(design)) {
        if (const double width = widestBoomMm(row.halfLengthCm); width < widest) {
            widest = width;
            element = row.element;
        }
    }
    // A boom exactly as wide as the limit is still accepted.
    if (!(mounting.boom.widthMm > widest)) {
        return {};
    }
    // The limit is rounded down to 0.1 mm, so that the width the message offers would itself pass
    // the test: a limit of 23.47 mm is given as 23.4, where ordinary rounding would say 23.5.
    return tr("the boom ") + nec::boomShapeName(mounting.boom.shape) + ":" +
           nec::numberText(mounting.boom.widthMm) +
           tr(" mm is wider than the elements allow: at most ") +
           decimals(std::floor(widest * 10) / 10, 1) + tr(" mm for element ") +
           std::to_string(element) + tr(" (its half must leave the boom's face)");
}

std::string tableText(const Design& design, const CutListOptions& options) {
    const DesignParameters& parameters = design.parameters;
    const DesignResult& result = design.result;
    std::string out = designTitle(design) + "\n";
    // Values start at column 24 after the two leading blanks. A label of 24 columns or more, which
    // a translation may bring, still gets one blank, and the test keeps the unsigned subtraction
    // from wrapping round.
    const auto item = [&out](const std::string& label, const std::string& value) {
        const std::size_t columns = columnsOf(label);
        out += "  " + label + std::string(columns < 24 ? 24 - columns : 1, ' ') + value + "\n";
    };
    item(tr("series"), seriesLine(design));
    item(tr("elements"), std::to_string(result.elementCount));
    if (design.carrel) {
        item(tr("active region"), "B_ar " + fixedText(design.carrel->activeBandwidth, 3) +
                                      ", B_s " + fixedText(design.carrel->structureBandwidth, 3) +
                                      ", cot alpha " + fixedText(design.carrel->cotAlpha, 3));
    }
    // A dual-band design states its gain at tripleCentreMHz and not at the centre of the band
    // entered, so the frequency is printed with the figure and both centres follow on their own
    // line.
    if (isDual(design)) {
        item(tr("gain estimate"), plainText(result.gainDbd) + tr(" dBd at ") +
                                      plainText(result.tripleCentreMHz) + " MHz" +
                                      estimateNote(options));
        item(tr("centre frequencies"), plainText(result.centreMHz) + tr(" MHz (gain chart), ") +
                                           plainText(result.tripleCentreMHz) + tr(" MHz (gain)"));
        // The second band is three times the first: 144 - 146 MHz entered shows as 432 - 438 MHz.
        item(tr("three times the band"), plainText(3 * parameters.lowerMHz) + " - " +
                                             plainText(3 * parameters.upperMHz) + " MHz");
    } else {
        item(tr("gain estimate"), plainText(result.gainDbd) + " dBd" + estimateNote(options));
    }
    item(tr("shortening factor"), plainText(parameters.shorteningFactor));
    item(tr("spacing factor"), spacingLine(design));
    item(tr("spacing guide value"), maskedText(".####", result.spacingGuide));
    item(tr("shortest element"), maskedText(cmHeaderMask, result.shortestElementCm) + " cm");
    item(tr("boom length"), maskedText(cmMask, boomLengthCm(design)) + " cm");
    if (options.boomLine) {
        item(tr("booms"), boomLineText(*options.boomLine));
    }
    // The stub comes on top of the boom length above, which stays the distance between the outer
    // elements: 150.0 cm with a stub of 20.0 cm gives 170.0 cm here. A length of 0 leaves the line
    // out.
    if (options.boomLineCm > 0) {
        item(tr("with its stub"),
             maskedText(cmMask, static_cast<float>(boomLengthCm(design) + options.boomLineCm)) +
                 tr(" cm: the booms carry the shorted stub of ") +
                 maskedText(cmMask, static_cast<float>(options.boomLineCm)) +
                 tr(" cm on behind the longest element"));
    }
    if (options.mounting) {
        item(tr("mounting"), mountingLine(*options.mounting));
    }
    out += "\n";
    return out + cutListText(design, options);
}

// Builds headings, units and rows in parallel, so each optional group has to be added to all three
// in the same order: diameter first, then the mounting's columns. The notes under the table say
// what each length is measured from.
std::string cutListText(const Design& design, const CutListOptions& options) {
    const bool diameters = !options.diametersMm.empty();
    // Each heading ends over its column's end, as the numbers do.
    const std::string element = tr("element");
    // min caps the subtrahend at 7; a translated word longer than that would otherwise wrap the
    // unsigned count and ask for a huge string.
    std::string headings = element +
                           std::string(7 - std::min<std::size_t>(7, columnsOf(element)), ' ') +
                           heading(tr("half length"), 17) + heading(tr("full length"), 18) +
                           heading(tr("spacing to next"), 18) + heading(tr("position on boom"), 18);
    std::string units =
        "              cm      mm        cm      mm        cm      mm        cm      mm";
    if (diameters) {
        headings += heading(tr("diameter"), 10);
        units += "        mm";
    }
    if (options.mounting) {
        headings += heading(tr("face to tip"), 15) + heading(tr("correction"), 12) +
                    heading(tr("tube per half"), 18);
        units += "        cm      mm          mm        cm      mm";
    }
    std::string out = headings + "\n" + units + "\n";
    const bool fine = finePrecision(design);
    // One length in cm and mm, 18 columns in all: a blank, 9, a blank and 7. Both come from the
    // same text, so 12.34 cm shows as 12.34 and 123.4 when fine, and as 12.3 and 123 otherwise.
    const auto pair = [fine](float cm) {
        const std::string text = lengthText(cm, fine);
        // A blank before each even where a value is wider than its column.
        return " " + padLeft(text, 9) + " " + padLeft(fine ? fineMmText(text) : mmText(text), 7);
    };
    for (const auto& row : cutList(design)) {
        std::string line = padLeft(std::to_string(row.element), 7);
        line += pair(row.halfLengthCm) + pair(row.fullLengthCm);
        // 18 blanks stand for the pair that the last element lacks; they have to match pair's
        // width, or the position would slide to the left.
        line += row.hasSpacing ? pair(row.spacingCm) : std::string(18, ' ');
        line += pair(row.positionCm);
        if (diameters) {
            // at() throws std::out_of_range when fewer diameters than elements are given, instead
            // of reading past the end.
            line += padLeft(decimals(options.diametersMm.at(row.element - 1), 2), 10);
        }
        if (options.mounting) {
            // tubeCut works in mm while pair takes cm, hence the divisions by 10. The correction
            // is printed in mm alone and gets a second decimal in a fine list.
            const TubeCut cut = tubeCut(*options.mounting, row.halfLengthCm);
            line += pair(static_cast<float>(cut.faceToTipMm / 10)) +
                    padLeft(decimals(cut.correctionMm, fine ? 2 : 1), 12) +
                    pair(static_cast<float>(cut.tubeMm / 10));
        }
        out += line + "\n";
    }
    out += "\n";
    if (fine) {
        out += tr("lengths to 0.1 mm: the shortest element is under 10 cm") + "\n";
    }
    out += tr("half length: ") + tr(halfLengthReference) + tr("; full length: ") +
           tr(fullLengthReference) + "\n";
    out +=
        tr("spacing: ") + tr(spacingReference) + tr("; position: ") + tr(positionReference) + "\n";
    if (diameters && !options.diameterNote.empty()) {
        out += tr("diameter: ") + options.diameterNote + "\n";
    }
    if (options.mounting) {
        out += tr("face to tip: from the boom's face, ") +
               decimals(options.mounting->boom.widthMm / 2, 1) +
               tr(" mm (half the boom's width) from the centre line, to the tip") + "\n";
        out += tr("tube per half: the length to cut, face to tip plus ") +
               decimals(options.mounting->clampMm, 1) +
               tr(" mm held in the clamp plus the correction") + "\n";
        out += tr("correction: ") + correctionReference(*options.mounting) + "\n";
    }
    return out;
}

std::string tableCsv(const Design& design, const CutListOptions& options) {
    const EnglishOnly english;
    const bool diameters = !options.diametersMm.empty();
    std::string out = "element,half_length_cm,full_length_cm,spacing_cm,position_cm";
    // The optional names must stay in the order in which the rows below append their fields,
    // diameter before mounting.
    out += diameters ? ",diameter_mm" : "";
    out += options.mounting ? ",tip_from_boom_face_mm,correction_mm,tube_mm" : "";
    out += "\n";
    const bool fine = finePrecision(design);
    for (const auto& row : cutList(design)) {
        // The last element's spacing is an empty field between its commas, so every row keeps the
        // same number of columns.
        out += std::to_string(row.element) + "," + lengthText(row.halfLengthCm, fine) + "," +
               lengthText(row.fullLengthCm, fine) + "," +
               (row.hasSpacing ? lengthText(row.spacingCm, fine) : std::string()) + "," +
               lengthText(row.positionCm, fine);
        if (diameters) {
            out += "," + decimals(options.diametersMm.at(row.element - 1), 2);
        }
        if (options.mounting) {
            // These lengths stay in mm with fixed places, whether or not the list is fine, unlike
            // the cm columns before them.
            const TubeCut cut = tubeCut(*options.mounting, row.halfLengthCm);
            out += "," + decimals(cut.faceToTipMm, 1) + "," + decimals(cut.correctionMm, 2) + "," +
                   decimals(cut.tubeMm, 1);
        }
        out += "\n";
    }
    return out;
}

std::string tableJson(const Design& design, const CutListOptions& options) {
    // correctionReference and feederSource below go through tr, so this object must be alive
    // before they are called and until the document is finished; it is not used by name.
    const EnglishOnly english;
    using nlohmann::json;
    const DesignParameters& parameters = design.parameters;
    const DesignResult& result = design.result;
    // Text held in CP437 has to be converted before it goes in, because dump throws on strings
    // that are not valid UTF-8. A design given by options has null for data_set.
    json inputs = {
        {"data_set", design.diskName.empty() ? json(nullptr) : json(design.diskName)},
        {"series", seriesName(design.series)},
        {"dual_band", utf8FromCp437(parameters.dualBand)},
        {"lower_mhz", jsonNumber(parameters.lowerMHz)},
        {"upper_mhz", jsonNumber(parameters.upperMHz)},
        {"shortening_factor", jsonNumber(parameters.shorteningFactor)},
    };
    // This is the factor stored in the data set; the one the design was computed with is in the
    // spacing object below, and the two can differ.
    if (!design.diskName.empty()) {
        inputs["spacing_factor"] = jsonNumber(parameters.spacingFactor);
    }
    json spacing = {
        {"value", jsonNumber(parameters.effectiveSpacingFactor)},
        {"source", spacingSourceName(design.spacingSource)},
    };
    if (const std::string note = spacingNote(design); !note.empty()) {
        spacing["note"] = note;
    }
    // The data set's own factor beside the guide, when they differ: lpdacalc's Enter at the
    // spacing factor takes the guide.
    if (const auto notice = spacingNotice(design)) {
        spacing["guide"] = jsonNumber(result.spacingGuide);
        spacing["data_set"] = jsonNumber(parameters.spacingFactor);
        spacing["notice"] = *notice;
    }
    // The numbers here are full binary32 values, not the rounded ones of the text table.
    // boom_with_stub_cm is present even without a stub and then equals boom_length_cm.
    json header = {
        {"elements", result.elementCount},
        {"gain_dbd", jsonNumber(result.gainDbd)},
        {"spacing_guide", jsonNumber(result.spacingGuide)},
        {"shortest_element_cm", jsonNumber(result.shortestElementCm)},
        {"boom_length_cm", jsonNumber(boomLengthCm(design))},
        {"boom_with_stub_cm",
         jsonNumber(static_cast<float>(boomLengthCm(design) + options.boomLineCm))},
    };
    // Carrel's figures are computed in double, so they go in directly; jsonNumber would first
    // narrow them to float.
    if (design.carrel) {
        header["carrel"] = {
            {"cot_alpha", design.carrel->cotAlpha},
            {"active_bandwidth", design.carrel->activeBandwidth},
            {"structure_bandwidth", design.carrel->structureBandwidth},
        };
    }
    if (isDual(design)) {
        header["centre_mhz"] = jsonNumber(result.centreMHz);
        header["triple_centre_mhz"] = jsonNumber(result.tripleCentreMHz);
    }
    json elements = json::array();
    // Rounds to the nearest multiple of step: 12.3456 with 0.01 becomes 1235 steps, or 12.35. It
    // serves the values derived in mm, while the element lengths keep their full precision.
    const auto rounded = [](double value, double step) { return std::round(value / step) * step; };
    for (const auto& row : cutList(design)) {
        json element = {
            {"element", row.element},
            {"half_length_cm", jsonNumber(row.halfLengthCm)},
            {"full_length_cm", jsonNumber(row.fullLengthCm)},
            {"spacing_cm", row.hasSpacing ? json(jsonNumber(row.spacingCm)) : json(nullptr)},
            {"position_cm", jsonNumber(row.positionCm)},
        };
        if (!options.diametersMm.empty()) {
            element["diameter_mm"] = options.diametersMm.at(row.element - 1);
        }
        if (options.mounting) {
            const TubeCut cut = tubeCut(*options.mounting, row.halfLengthCm);
            element["tip_from_boom_face_mm"] = rounded(cut.faceToTipMm, 0.01);
            element["correction_mm"] = rounded(cut.correctionMm, 0.01);
            element["tube_mm"] = rounded(cut.tubeMm, 0.01);
        }
        elements.push_back(element);
    }
    json references = {
        {"half_length_cm", halfLengthReference},
        {"full_length_cm", fullLengthReference},
        {"spacing_cm", spacingReference},
        {"position_cm", positionReference},
    };
    if (!options.diametersMm.empty() && !options.diameterNote.empty()) {
        references["diameter_mm"] = options.diameterNote;
    }
    // The document takes a copy of references at this point; later additions to the local object
    // do not reach it by themselves.
    json document = {{"inputs", inputs},
                     {"spacing_factor", spacing},
                     {"header", header},
                     {"elements", elements},
                     {"references", references}};
    if (options.mounting) {
        const Mounting& mounting = *options.mounting;
        references["tip_from_boom_face_mm"] = faceReference;
        references["tube_mm"] = tubeReference;
        references["correction_mm"] = correctionReference(mounting);
        // Stores references a second time, now with the three mounting entries; without this line
        // they would be lost.
        document["references"] = references;
        document["mounting"] = {
            {"boom", nec::boomShapeName(mounting.boom.shape)},
            {"boom_width_mm", mounting.boom.widthMm},
            {"boom_face_from_centre_mm", mounting.boom.widthMm / 2},
            {"mount", mountName(mounting.mount)},
            {"correction",
             mounting.mount == Mount::throughBoom ? json("DL6WU, insulated") : json(nullptr)},
            {"clamp_mm", mounting.clampMm},
        };
    }
    if (options.boomLine) {
        const BoomSpacing& line = *options.boomLine;
        document["boom_line"] = {
            {"boom", nec::boomShapeName(line.boom.shape)},
            {"boom_width_mm", line.boom.widthMm},
            {"feeder_ohm", line.feederOhm},
            {"centre_spacing_mm", rounded(line.centreSpacingMm, 0.01)},
            {"feeder_source", feederSource(line)},
        };
    }
    // Indents by two blanks. The library's default object sorts its keys by name, so the output
    // does not follow the order in which they are written here.
    return document.dump(2) + "\n";
}

}  // namespace lpda::cli
