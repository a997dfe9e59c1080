/*
 * Turns a calculated log-periodic design into a checked wire model and writes that model as an NEC
 * deck. buildModel works in stages, each using what the earlier ones set: sweeps and highest
 * frequency, segments, feeder, booms, ground, termination. The model it returns is segmented for
 * its highest frequency; segmentedPieces groups frequencies that can share a coarser segmentation,
 * and segmentedFor makes the copy of the model for such a group. choiceLines puts the model's
 * choices into words, and deckText repeats them as comment cards ahead of the geometry.
 */
#include "nec/nec_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <sstream>

#include "console/translation.h"

namespace lpda::nec {

namespace {

// A frequency of 0 would give an infinite length, so buildModel rejects such a band before it asks
// for a wavelength.
double wavelengthM(double frequencyMHz) {
    return speedOfLightMps / (frequencyMHz * 1e6);
}

/// The NEC cards want a plain text on one line; keep comments to printable ASCII.
std::string commentText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte >= 0x20 && byte < 0x7F) ? c : '?';
    }
    return out;
}

/// Comment cards of a text: nec2c refuses a card longer than about 130 characters, so a long
/// text goes on several cards, broken at a blank where there is one.
std::string commentCards(const std::string& text) {
    constexpr std::size_t widest = 100;
    std::string rest = commentText(text);
    std::string cards;
    // The body runs at least once, so an empty text still yields one blank CM card.
    do {
        std::size_t cut = rest.size();
        if (cut > widest) {
            // The search may hit the blank at index 100 itself, which leaves exactly 100
            // characters before it. A text of 150 characters with its last usable blank at index
            // 96 becomes cards of 96 and 53 characters, the blank being dropped. A blank at index
            // 0 is not used, as it would produce an empty card; a text without a blank is cut hard
            // at 100.
            const std::size_t blank = rest.rfind(' ', widest);
            cut = blank != std::string::npos && blank > 0 ? blank : widest;
        }
        cards += "CM " + rest.substr(0, cut) + '\n';
        rest.erase(0, cut);
        if (!rest.empty() && rest.front() == ' ') {
            rest.erase(0, 1);
        }
    } while (!rest.empty());
    return cards;
}

// Unlike numberText this rounds and keeps trailing zeros: 72.46 with one decimal is "72.5", and 72
// is "72.0".
std::string fixedText(double value, int decimals) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// Writes one card: the fields in the given order with single blanks between them, closed by a line
// feed. The order of the fields is what gives them their meaning in NEC.
void append(std::string& deck, std::initializer_list<std::string> fields) {
    bool first = true;
    for (const auto& field : fields) {
        if (!first) {
            deck += ' ';
        }
        deck += field;
        first = false;
    }
    deck += '\n';
}

std::string n(double value) {
    return numberText(value);
}

/// A length in metres to the micrometre, trailing zeros dropped.
std::string metres(double value) {
    // The six decimals guarantee a point in the text, which stops the loop before it reaches zeros
    // of the whole number: "10.000000" becomes "10." and then "10". A tiny negative length ends as
    // "-0" and is returned as "0".
    std::string text = fixedText(value, 6);
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text == "-0" || text.empty() ? "0" : text;
}
// Tags and segment numbers take this overload and print as plain digits, where the one for double
// may choose an exponent.
std::string n(int value) {
    return std::to_string(value);
}

/// The rule's segments of a wire of `fullM`: no segment longer than `longestM`, odd, at least
/// fewestSegments.
int segmentsOf(double fullM, double longestM) {
    // The small allowance keeps a ratio that is a whole number, but comes out a hair above it,
    // from costing another segment. A 1 m wire with segments of at most 0.1 m needs 10 and gets
    // 11, provided fewestSegments is no larger. Going up to the next odd number only shortens the
    // segments, so the limit still holds, and it gives the wire a middle segment for feeder and
    // source.
    int segments = static_cast<int>(std::ceil(fullM / longestM - 1e-9));
    segments = std::max(segments, fewestSegments);
    return segments % 2 == 0 ? segments + 1 : segments;
}

// NEC counts segments from 1: of 11 segments number 6 is the middle, with five on each side. An
// even count would have no middle, which is why segmentsOf returns odd ones.
int centreSegment(int segments) {
    return segments / 2 + 1;
}

/// The words before a boom's width: boomShapeName() is the option's own word and stays.
std::string boomsOf(BoomShape shape) {
    return shape == BoomShape::square ? tr("square booms of ") : tr("round booms of ");
}

/// Where the antenna is: free space, or which ground at which height and how NEC treats it.
std::vector<std::string> groundLines(const Model& model) {
    const std::string source = tr("source 1 V on the centre of the shortest element");
    if (model.ground.isFree()) {
        return {tr("free space, ") + source};
    }
    const std::string over = tr("boom ") + metres(model.heightM) + tr(" m over ");
    if (model.ground.isPerfect()) {
        return {over + tr("a perfect ground (GN 1: the image of the antenna), ") + source};
    }
    return {
        tr("boom ") + metres(model.heightM) + " m " + groundWords(model.ground, true) +
            tr(": relative permittivity ") + numberText(model.ground.relativePermittivity) +
            tr(", conductivity ") + numberText(model.ground.conductivitySpm) + " S/m (" +
            tr(model.ground.what.c_str()) + ")",
        tr("ground by NEC's Sommerfeld-Norton method (GN 2), far field reflected by the Fresnel "
           "coefficients, ") +
            source};
}

}  // namespace

std::string numberText(double value) {
    if (value == 0) {
        return "0";  // no "-0"
    }
    // Without a format std::to_chars picks the shortest text that reads back as the same double,
    // in plain or exponent form: 0.005 stays "0.005", while 1000000 becomes "1e+06".
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

std::string terminationName(Termination termination) {
    // The switch has no default branch, so a compiler can warn when a new termination is not
    // handled; the "?" below is for values outside the enumeration.
    switch (termination) {
        case Termination::shortedStub:
            return "short";
        case Termination::resistor:
            return "resistor";
        case Termination::open:
            return "open";
    }
    return "?";
}

int Model::frequencyCount() const {
    return std::accumulate(sweeps.begin(), sweeps.end(), 0,
                           [](int sum, const Sweep& sweep) { return sum + sweep.points; });
}

int Model::segmentCount() const {
    // The wire behind element 1 has exactly one segment, as deckText writes it.
    int count = terminationWire ? 1 : 0;
    for (const auto& element : elements) {
        count += element.segments;
    }
    return count;
}

double defaultDiameterMm(double lowerMHz, double upperMHz) {
    // Around 145 MHz the wavelength is 2.068 m, its root 1.438, and the diameter 7.19 mm, rounded
    // to 7.2 mm.
    const double centreMHz = (std::fabs(lowerMHz) + std::fabs(upperMHz)) / 2;
    const double diameterMm = 5.0 * std::sqrt(wavelengthM(centreMHz));
    return std::round(diameterMm * 10) / 10;
}

double feederOhmFor(double feedOhm, double meanElementOhm, double relativeSpacing) {
    const double half = feedOhm * feedOhm / (8 * relativeSpacing * meanElementOhm);
    return half + std::sqrt(half * half + feedOhm * feedOhm);
}

// Used for the text when no boom is given: 100 ohm gives a centre spacing of 1.368 diameters. A
// given boom is calculated by boomCentreSpacingMm instead, with its own constant.
double boomSpacingRatioFor(double feederOhm) {
    return std::cosh(feederOhm / 120.0);
}

// Scales each diameter by the element's length relative to element 1, so length over diameter
// stays about the same along the boom. With 10 mm for element 1, an element 0.9 times as long gets
// 9 mm. Element 1 keeps the diameter unrounded, the others are rounded to 0.01 mm, which can turn
// a very thin one into 0; buildModel rejects that. The result must hold at least one element.
std::vector<double> taperedDiametersMm(double firstMm, const DesignResult& result) {
    std::vector<double> diameters;
    const double first = result.elementLengthsCm[0];
    for (int index = 0; index < result.elementCount; ++index) {
        const double scaled = firstMm * static_cast<double>(result.elementLengthsCm[index]) / first;
        diameters.push_back(index == 0 ? firstMm : std::round(scaled * 100) / 100);
    }
    return diameters;
}

// Throws ModelError for input that cannot be modelled. An option that is set replaces the
// calculated value and, where the model has a flag for it, clears that flag, from which
// choiceLines later prints "(given)" or "(default)".
Model buildModel(const DesignParameters& parameters, const DesignResult& result,
                 const ModelOptions& options) {
    // The stages below read element 1 and divide by the element count, so an empty design has to
    // stop here.
    if (!result.calculable || result.elementCount < 1) {
        throw ModelError(tr("the design is not calculable, so it has no model"));
    }
    Model model;
    const double lowerMHz = parameters.lowerMHz;
    const double upperMHz = parameters.upperMHz;
    // Written as !(x > 0) because this is also true for NaN, which x <= 0 would let through. The
    // checks further down use the same form.
    if (!(lowerMHz > 0) || !(upperMHz > 0) || !std::isfinite(lowerMHz) ||
        !std::isfinite(upperMHz)) {
        throw ModelError(tr("the band needs positive frequencies for a sweep"));
    }
    // The two band edges may come in either order; from here on the sorted pair is used.
    const double bandLowMHz = std::min(lowerMHz, upperMHz);
    const double bandHighMHz = std::max(lowerMHz, upperMHz);
    const bool dual = parameters.dualBand == "j";

    // Frequencies: at most 1 % of the centre frequency apart, at least 11 per band.
    const double centreMHz = (bandLowMHz + bandHighMHz) / 2;
    // The number of gaps plus one gives the points. For 144 to 146 MHz two gaps would do, so the
    // minimum of 11 applies; for 100 to 200 MHz the 1.5 MHz limit needs 67 gaps and 68 points. The
    // small allowance keeps an exact quotient from being rounded up to one more gap.
    int points = std::max(
        11,
        static_cast<int>(std::ceil((bandHighMHz - bandLowMHz) / (0.01 * centreMHz) - 1e-9)) + 1);
    if (options.pointsPerBand) {
        points = *options.pointsPerBand;
        model.pointsAreDefault = false;
        if (points < 1 || points > 10000) {
            throw ModelError(tr("--points must lie between 1 and 10000, not ") +
                             std::to_string(points));
        }
    }
    // A band of no width gets one point even if more were asked for, since they would all be the
    // same frequency.
    if (bandHighMHz == bandLowMHz) {
        points = 1;
    }
    // Takes a copy of points, so it must stay below the last change to it. With 11 points 144 to
    // 146 MHz is stepped by 0.2 MHz.
    const auto sweepOver = [points](double lowMHz, double highMHz) {
        // A single point stands for the band at its centre.
        return points > 1 ? Sweep{lowMHz, (highMHz - lowMHz) / (points - 1), points}
                          : Sweep{(lowMHz + highMHz) / 2, 0, 1};
    };
    model.sweeps.push_back(sweepOver(bandLowMHz, bandHighMHz));
    // The second band lies at three times the first and has as many points, so its step is three
    // times as wide.
    if (dual) {
        model.sweeps.push_back(sweepOver(3 * bandLowMHz, 3 * bandHighMHz));
    }
    // The shortest wavelength limits the segment length, so this has to be known before any
    // element is divided.
    model.highestMHz = (dual ? 3 : 1) * bandHighMHz;
    model.perWavelength = options.segmentsPerWavelength.value_or(segmentsPerWavelength);
    if (model.perWavelength < 1 || model.perWavelength > 1000) {
        throw ModelError(tr("segments per wavelength must lie between 1 and 1000, not ") +
                         std::to_string(model.perWavelength));
    }
    model.segmentedMHz = model.highestMHz;
    model.oneSegmentation = options.oneSegmentation;
    model.longestSegmentAllowedM = wavelengthM(model.highestMHz) / model.perWavelength;

    model.diameterMm = options.diameterMm.value_or(defaultDiameterMm(lowerMHz, upperMHz));
    model.diameterIsDefault = !options.diameterMm;
    if (!(model.diameterMm > 0) || !std::isfinite(model.diameterMm)) {
        throw ModelError(tr("the element diameter must be positive, not ") +
                         numberText(model.diameterMm) + " mm");
    }
    model.tapered = options.taper;
    std::vector<double> diametersMm =
        model.tapered ? taperedDiametersMm(model.diameterMm, result)
                      : std::vector<double>(result.elementCount, model.diameterMm);
    if (!options.diametersMm.empty()) {
        // Every element its own diameter, as a builder's tubes come.
        if (static_cast<int>(options.diametersMm.size()) != result.elementCount) {
            throw ModelError(tr("the design has ") + std::to_string(result.elementCount) +
                             tr(" elements, the diameters given are for ") +
                             std::to_string(options.diametersMm.size()));
        }
        for (const double each : options.diametersMm) {
            if (!(each > 0) || !std::isfinite(each)) {
                throw ModelError(tr("the element diameter must be positive, not ") +
                                 numberText(each) + " mm");
            }
        }
        // The given list wins over both the single diameter and the taper. diameterMm then becomes
        // that of element 1, because the height check and the termination wire still work with one
        // diameter, and setting tapered makes choiceLines list them all.
        diametersMm = options.diametersMm;
        model.diameterMm = diametersMm.front();
        model.diameterIsDefault = false;
        model.tapered = true;
        model.diametersGiven = true;
    }

    // The elements, element 1 at the origin, the shorter ones forward (+x).
    const int count = result.elementCount;
    for (int index = 0; index < count; ++index) {
        ElementWire wire;
        // The result's element lengths are half lengths in cm. Its boom lengths are measured from
        // element 1 and begin with element 2, hence index - 1.
        wire.halfLengthM = static_cast<double>(result.elementLengthsCm[index]) / 100;
        wire.positionM =
            index == 0 ? 0 : static_cast<double>(result.boomLengthsCm[index - 1]) / 100;
        if (!(wire.halfLengthM > 0) || !std::isfinite(wire.halfLengthM)) {
            throw ModelError(tr("element ") + std::to_string(index + 1) +
                             tr(" has no positive length (") +
                             fixedText(wire.halfLengthM * 100, 2) + " cm)");
        }
        if (!std::isfinite(wire.positionM)) {
            throw ModelError(tr("element ") + std::to_string(index + 1) + tr(" has no position"));
        }
        wire.diameterMm = diametersMm[index];
        const double diameterM = wire.diameterMm / 1000;
        // Diameters given by the caller were checked above, so what fails here is a taper that was
        // rounded down to 0.
        if (!(diameterM > 0)) {
            throw ModelError(tr("element ") + std::to_string(index + 1) +
                             tr(": its tapered diameter is below 0.01 mm"));
        }
        const double fullM = 2 * wire.halfLengthM;
        const int segments = segmentsOf(fullM, model.longestSegmentAllowedM);
        if (segments > 2001) {
            throw ModelError(tr("element ") + std::to_string(index + 1) + tr(" would need ") +
                             std::to_string(segments) + tr(" segments"));
        }
        wire.segments = segments;
        if (fullM / segments > model.longestSegmentAllowedM * (1 + 1e-12)) {
            throw ModelError(
                tr("element ") + std::to_string(index + 1) +
                tr(": segments longer than the rule allows at the shortest wavelength"));
        }
        // NEC's thin-wire model needs segments longer than the wire's radius: a 10 mm tube needs
        // segments of more than 5 mm. More segments per wavelength or a thicker tube bring a
        // design closer to this limit.
        if (fullM / segments <= diameterM / 2) {
            throw ModelError(tr("element ") + std::to_string(index + 1) + tr(": its ") +
                             std::to_string(segments) +
                             tr(" segments are not longer than the wire's radius; choose a "
                                "smaller --diameter"));
        }
        model.elements.push_back(wire);
    }
    for (int index = 1; index < count; ++index) {
        const double gapM = model.elements[index].positionM - model.elements[index - 1].positionM;
        const double diameterMm =
            std::max(model.elements[index].diameterMm, model.elements[index - 1].diameterMm);
        // The thicker of the two tubes decides. A negative or NaN gap fails as well, so past this
        // loop the positions rise strictly from element 1 to the shortest.
        if (!(gapM > diameterMm / 1000)) {
            throw ModelError(tr("elements ") + std::to_string(index) + tr(" and ") +
                             std::to_string(index + 1) + tr(" stand ") + fixedText(gapM * 1000, 3) +
                             tr(" mm apart, not more than the element diameter (") +
                             numberText(diameterMm) +
                             tr(" mm): the spacing factor is too small for a model"));
        }
    }

    // The feeder impedance of the feed point (Carrel's relations), from each element's own
    // length over diameter.
    double sumOhm = 0;
    for (const auto& element : model.elements) {
        // The logarithm takes the full length over the diameter: 1 m of 8 mm tube gives ln 125 =
        // 4.828 and so 309 ohm. Below a ratio of about 9.5 the value turns negative, which the
        // default feeder further down refuses.
        sumOhm += 120 * (std::log(2 * element.halfLengthM / (element.diameterMm / 1000)) - 2.25);
    }
    model.meanElementOhm = sumOhm / count;
    const double tau = parameters.shorteningFactor;
    const double sigma = parameters.effectiveSpacingFactor;
    // A tau that is not positive gives 0 here instead of a division by zero, and the default
    // feeder then reports it. With tau 0.9 and sigma 0.15 the result is 0.158.
    model.relativeSpacing = tau > 0 ? sigma / std::sqrt(tau) : 0;
    if (options.feedOhm) {
        model.targetFeedOhm = *options.feedOhm;
        model.feedIsDefault = false;
        if (!(model.targetFeedOhm > 0) || !std::isfinite(model.targetFeedOhm)) {
            throw ModelError(tr("the feed impedance must be positive, not ") +
                             numberText(model.targetFeedOhm) + tr(" ohm"));
        }
    }
    // A feeder given by the caller needs neither the relation nor a simulated value:
    // options.feederFound is not looked at in this branch, and elements too thick for the relation
    // are accepted.
    if (options.feederOhm) {
        model.feederOhm = *options.feederOhm;
        model.feederIsDefault = false;
        if (!(model.feederOhm > 0) || !std::isfinite(model.feederOhm)) {
            throw ModelError(tr("the feeder impedance must be positive, not ") +
                             numberText(model.feederOhm) + tr(" ohm"));
        }
    } else {
        // The relation divides by both figures. It is calculated even when a simulated feeder is
        // at hand, so this check applies to that case too.
        if (!(model.meanElementOhm > 0) || !(model.relativeSpacing > 0)) {
            throw ModelError(
                tr("no default feeder impedance for elements this thick or this spacing; give "
                   "--feeder-ohm"));
        }
        // To 0.1 ohm, the figure printed for the builder is the one in the deck.
        model.feederOhm = std::round(feederOhmFor(model.targetFeedOhm, model.meanElementOhm,
                                                  model.relativeSpacing) *
                                     10) /
                          10;
        // A feeder found by simulation replaces the calculated one, with the same rounding to 0.1
        // ohm.
        if (options.feederFound) {
            model.feederFound = options.feederFound;
            model.feederOhm = std::round(options.feederFound->feederOhm * 10) / 10;
        }
    }

    if (options.boom) {
        model.boom = options.boom;
        // Needs the final feeder impedance and so has to follow its choice. Round 25 mm tubes and
        // 100 ohm give 34.2 mm between centres, a gap of 9.2 mm.
        model.boomSpacingMm = boomCentreSpacingMm(*options.boom, model.feederOhm);
        // NaN fails the comparison too, and the message then tells the cases apart: a finite
        // spacing means the tubes would touch, otherwise the impedance lies outside the square
        // tubes' table or has no finite spacing.
        if (!(model.boomSpacingMm > options.boom->widthMm) || !std::isfinite(model.boomSpacingMm)) {
            throw ModelError(
                boomsOf(options.boom->shape) + numberText(options.boom->widthMm) +
                tr(" mm cannot make a ") + fixedText(model.feederOhm, 1) + tr(" ohm feeder: ") +
                (std::isfinite(model.boomSpacingMm) ? tr("they would touch (centre spacing ") +
                                                          fixedText(model.boomSpacingMm, 1) + " mm)"
                 : options.boom->shape == BoomShape::square
                     ? tr("the square tubes' field solution covers ") +
                           fixedText(squareSpacingRange().lowOhm, 1) + "-" +
                           fixedText(squareSpacingRange().highOhm, 1) + tr(" ohm")
                     : tr("no finite spacing gives it")));
        }
    }

    model.pattern = options.pattern;
    // An unknown ground is passed on as ModelError, so the caller has one type to catch for bad
    // options.
    try {
        model.ground = groundNamed(options.ground);
    } catch (const std::invalid_argument& error) {
        throw ModelError(error.what());
    }
    // Ground and height belong together: a height in free space is refused, and so is a ground
    // without a height.
    if (model.ground.isFree() && options.heightM) {
        throw ModelError(tr("--height needs a --ground other than free"));
    }
    if (!model.ground.isFree()) {
        if (!options.heightM) {
            throw ModelError("--ground " + model.ground.name + tr(" needs the boom's --height"));
        }
        model.heightM = *options.heightM;
        // NEC's thin wires must stay clear of the ground by more than their own thickness.
        if (!(model.heightM > 2 * model.diameterMm / 1000) || !std::isfinite(model.heightM)) {
            throw ModelError(tr("the height must be more than twice the element diameter, not ") +
                             numberText(model.heightM) + " m");
        }
    }

    // Behind element 1: a line of an eighth of the longest wavelength to a one-segment wire.
    model.termination = options.termination;
    if (model.termination != Termination::open) {
        // Rounded to the millimetre: at 144 MHz an eighth of 2.082 m is 0.260 m. With an open
        // termination this block is skipped, and the absent wire tells segmentCount and deckText
        // that nothing lies behind element 1.
        model.terminationLineM = std::round(wavelengthM(bandLowMHz) / 8 * 1000) / 1000;
        if (options.stubLengthM) {
            if (!(*options.stubLengthM > 0) || !std::isfinite(*options.stubLengthM)) {
                throw ModelError(tr("the stub must be longer than 0, not ") +
                                 numberText(*options.stubLengthM) + " m");
            }
            model.terminationLineM = std::round(*options.stubLengthM * 1000) / 1000;
            model.stubIsDefault = false;
        }
        // At least 5 mm to each side, or two diameters for thicker tubes, which keeps the single
        // segment longer than the wire's radius. The negative position puts the wire behind
        // element 1, as far away as the line is long.
        const double halfM = std::max(2 * model.diameterMm / 1000, 0.005);
        model.terminationWire = TerminationWire{-model.terminationLineM, halfM};
    }
    return model;
}

// Returns the top of the step a frequency belongs to, the steps being counted down from the
// highest frequency by a constant factor. Were the factor 2 and the highest 400 MHz, then 150 MHz
// would lie 1.4 steps down and get 200 MHz. Apart from the rounding allowance the top is not below
// the frequency, so its segments are short enough. Frequencies at or above the highest, or not
// positive, get the model's own segmentation.
double segmentationMHzFor(const Model& model, double frequencyMHz) {
    if (model.oneSegmentation || !(frequencyMHz > 0) || !(frequencyMHz < model.highestMHz)) {
        return model.segmentedMHz;
    }
    // The step holds its top frequency: a tiny allowance keeps a top given exactly in its own
    // step however the logarithms round.
    const double steps = std::log(model.highestMHz / frequencyMHz) / std::log(segmentationStep);
    const double below = std::floor(steps + 1e-9);
    return model.highestMHz / std::pow(segmentationStep, below);
}

// Changes a copy, and in it just the segmentation: lengths, positions, feeder and termination
// stay. For a frequency below the model's own the segments become longer or stay the same, so the
// radius check made by buildModel still holds.
Model segmentedFor(const Model& model, double frequencyMHz) {
    Model segmented = model;
    // Marks the copy as final: segmentationMHzFor now answers with this one frequency, so the copy
    // is not divided into steps again.
    segmented.oneSegmentation = true;
    // The top step is the highest frequency divided by 1, so it compares equal exactly and keeps
    // the segments it has.
    if (frequencyMHz == model.segmentedMHz) {
        return segmented;
    }
    segmented.segmentedMHz = frequencyMHz;
    segmented.longestSegmentAllowedM = wavelengthM(frequencyMHz) / model.perWavelength;
    for (auto& element : segmented.elements) {
        element.segments = segmentsOf(2 * element.halfLengthM, segmented.longestSegmentAllowedM);
    }
    return segmented;
}

double frequencyCost(int segments) {
    // Matrix fill and factor, and the pattern, which grows with the segments alone (the whole
    // sphere's at about a tenth of the rest for 800 segments).
    const double n = segments;
    // A relative measure for comparing and dividing work, not a time. At 300 segments the square
    // and the cubic term are equal: 90000 * 2 + 210000 = 390000.
    return n * n * (1 + n / 300) + 700 * n;
}

// Works in two passes: first runs of neighbouring frequencies with one segmentation, then, if
// grain is positive, each run cut into pieces of about that cost. Without a grain the runs
// themselves are returned. The order of the frequencies is kept throughout.
std::vector<SegmentedPiece> segmentedPieces(const Model& model, const std::vector<Sweep>& sweeps,
                                            double grain) {
    // The steps first: consecutive frequencies of one segmentation.
    std::vector<SegmentedPiece> steps;
    for (std::size_t index = 0; index < sweeps.size(); ++index) {
        const Sweep& sweep = sweeps[index];
        // Starts afresh for each sweep, so two bands that share a segmentation stay separate
        // sweeps within one piece; joined, they would lose the gap between them.
        bool continues = false;  // the last piece's last sweep holds the point before
        for (int point = 0; point < sweep.points; ++point) {
            const double mhz = sweep.frequencyMHz(point);
            const double segmentedMHz = segmentationMHzFor(model, mhz);
            // Comparing doubles exactly works here, because all frequencies of a step get their
            // top from the same calculation. The comparison is with the last run alone, so a sweep
            // that returns to an earlier segmentation opens a new one.
            if (steps.empty() || steps.back().segmentedMHz != segmentedMHz) {
                SegmentedPiece step;
                step.segmentedMHz = segmentedMHz;
                // The model is copied once per run, just to count its segments for the cost.
                step.segments = segmentedFor(model, segmentedMHz).segmentCount();
                steps.push_back(step);
                continues = false;
            }
            auto& own = steps.back().sweeps;
            if (continues) {
                ++own.back().points;
            } else {
                own.push_back({mhz, sweep.stepMHz, 1});
                continues = true;
            }
            steps.back().cost += frequencyCost(steps.back().segments);
        }
    }
    if (!(grain > 0)) {
        return steps;
    }
    std::vector<SegmentedPiece> pieces;
    for (const auto& step : steps) {
        int points = 0;
        for (const auto& sweep : step.sweeps) {
            points += sweep.points;
        }
        // Every frequency of a step costs the same: at most this many in a piece.
        const double most = std::max(1.0, std::floor(grain / (step.cost / points) + 1e-9));
        const int parts = static_cast<int>(std::ceil(points / most - 1e-9));
        for (auto& part : splitSweeps(step.sweeps, parts)) {
            // The piece inherits the run's segmentation and segment count; its cost is its share
            // of the points.
            SegmentedPiece piece = step;
            int partPoints = 0;
            for (const auto& sweep : part) {
                partPoints += sweep.points;
            }
            piece.cost = step.cost * partPoints / points;
            piece.sweeps = std::move(part);
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

// A grain of 0 leaves the runs undivided, which is enough for a sum.
double sweepCost(const Model& model, const std::vector<Sweep>& sweeps) {
    double cost = 0;
    for (const auto& piece : segmentedPieces(model, sweeps, 0)) {
        cost += piece.cost;
    }
    return cost;
}

std::vector<std::string> choiceLines(const Model& model, bool ofTheDeck) {
    std::vector<std::string> lines;
    const auto source = [](bool isDefault) {
        return isDefault ? tr(" (default)") : tr(" (given)");
    };
    lines.push_back((model.tapered ? tr("element 1 diameter ") : tr("element diameter ")) +
                    numberText(model.diameterMm) + " mm" + source(model.diameterIsDefault) +
                    (model.diameterIsDefault ? tr(": 5 mm x sqrt(centre wavelength / 1 m)") : ""));
    if (model.tapered) {
        // Ten to a line, so every comment card stays short.
        std::string line = model.diametersGiven
                               ? tr("every element its own diameter (given), mm:")
                               : tr("tapered with the lengths (tau per element), mm:");
        for (std::size_t index = 0; index < model.elements.size(); ++index) {
            if (index > 0 && index % 10 == 0) {
                lines.push_back(line);
                line = "  mm:";
            }
            line += " " + numberText(model.elements[index].diameterMm);
        }
        lines.push_back(line);
    }
    std::string feeder =
        tr("feeder ") + fixedText(model.feederOhm, 1) + tr(" ohm") + source(model.feederIsDefault);
    // A feeder found by simulation is described with its results and the calculated value beside
    // it. If the simulation merely confirmed the calculated value, the next branch explains the
    // relation and adds the check. The last branch is a feeder given by the caller, which needs no
    // explanation.
    if (model.feederFound && !model.feederFound->byRelation) {
        const FeederFound& found = *model.feederFound;
        feeder += (found.reached ? tr(": found by simulation for the ")
                                 : tr(": the closest found by simulation to the ")) +
                  numberText(model.targetFeedOhm) + tr(" ohm feed") + tr(", SWR up to ") +
                  fixedText(found.worstSwr, 2) + tr(" and mean feed resistance ") +
                  fixedText(found.meanROhm, 1) + tr(" ohm at ") +
                  std::to_string(found.frequencies) + tr(" frequencies (Carrel's relation: ") +
                  fixedText(found.relationOhm, 1) + " ohm)";
        lines.push_back(feeder);
        // A goal that was missed gets a line of its own, so the reader sees that the feeder above
        // is just the closest one.
        if (!found.reached) {
            lines.push_back(tr("no feeder of ") + numberText(fewestFeederOhm) + "-" +
                            numberText(mostFeederOhm) + tr(" ohm gives a ") +
                            numberText(model.targetFeedOhm) + tr(" ohm feed (SWR at most ") +
                            numberText(feederSwrGoal) + tr(" against it)"));
        }
    } else if (model.feederIsDefault) {
        feeder += ": " + numberText(model.targetFeedOhm) + tr(" ohm feed") +
                  (model.feedIsDefault ? "" : tr(" (given)")) +
                  tr(" from mean element impedance ") + fixedText(model.meanElementOhm, 1) +
                  tr(" ohm and sigma/sqrt(tau) ") + fixedText(model.relativeSpacing, 4);
        if (model.feederFound) {
            feeder += tr("; checked by simulation: SWR up to ") +
                      fixedText(model.feederFound->worstSwr, 2) + tr(" at ") +
                      std::to_string(model.feederFound->frequencies) + tr(" frequencies");
        }
        lines.push_back(feeder);
    } else {
        lines.push_back(feeder);
    }
    if (model.boom) {
        lines.push_back(boomsOf(model.boom->shape) + numberText(model.boom->widthMm) +
                        tr(" mm for this line: centre spacing ") +
                        fixedText(model.boomSpacingMm, 1) + tr(" mm (gap ") +
                        fixedText(model.boomSpacingMm - model.boom->widthMm, 1) +
                        tr(" mm); crossed between neighbouring elements"));
    } else {
        lines.push_back(tr("round booms for this line: centre spacing ") +
                        fixedText(boomSpacingRatioFor(model.feederOhm), 3) +
                        tr(" x boom diameter; crossed between neighbouring elements"));
    }
    switch (model.termination) {
        case Termination::shortedStub:
            lines.push_back(
                tr("termination short: shorted stub of ") +
                fixedText(model.terminationLineM * 100, 1) + " cm" +
                (model.stubIsDefault ? tr(" (longest wavelength / 8)") : tr(" (given)")) +
                tr(" behind element 1"));
            break;
        case Termination::resistor:
            lines.push_back(tr("termination resistor: ") + fixedText(model.feederOhm, 1) +
                            tr(" ohm load matched to the feeder behind element 1"));
            break;
        case Termination::open:
            lines.push_back(tr("termination open: the feeder ends at element 1"));
            break;
    }
    // The first sweep speaks for both bands, since buildModel gives them the same number of
    // points.
    std::string sweeps = tr("frequencies ") + std::to_string(model.sweeps.front().points) +
                         tr(" per band") + source(model.pointsAreDefault);
    if (model.pointsAreDefault) {
        sweeps += tr(": at most 1 % of the centre frequency apart, at least 11");
    }
    lines.push_back(sweeps);
    const std::vector<SegmentedPiece> steps = segmentedPieces(model, model.sweeps, 0);
    // One segment count describes a model with a single segmentation, a sweep that fits into one
    // step, and a deck, whose geometry is written once and has to serve all its frequencies.
    // Otherwise the range over the steps is given.
    if (model.oneSegmentation || steps.size() < 2 || ofTheDeck) {
        std::string line = tr("segments ") + std::to_string(model.segmentCount()) +
                           tr(": at least ") + std::to_string(model.perWavelength) +
                           tr(" per wavelength at ") + fixedText(model.segmentedMHz, 3) +
                           tr(" MHz, odd, at least ") + std::to_string(fewestSegments) +
                           tr(" per element");
        if (!model.oneSegmentation && steps.size() > 1) {
            // The deck of a model that lpda itself solves in steps.
            line += tr(", for every frequency of this deck (lpda's own runs segment each of ") +
                    std::to_string(steps.size()) + tr(" steps of frequencies a factor ") +
                    numberText(segmentationStep) + tr(" apart for its own highest)");
        }
        lines.push_back(line);
    } else {
        const auto [fewest, most] = std::minmax_element(
            steps.begin(), steps.end(),
            [](const auto& a, const auto& b) { return a.segments < b.segments; });
        lines.push_back(tr("segments ") + std::to_string(fewest->segments) + tr(" to ") +
                        std::to_string(most->segments) + tr(": at least ") +
                        std::to_string(model.perWavelength) +
                        tr(" per wavelength at the highest frequency of each of ") +
                        std::to_string(steps.size()) + tr(" steps a factor ") +
                        numberText(segmentationStep) + tr(" apart (from ") +
                        fixedText(model.highestMHz, 3) + tr(" MHz down), odd, at least ") +
                        std::to_string(fewestSegments) + tr(" per element"));
    }
    for (auto& line : groundLines(model)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// Writes the cards in NEC's order: comments, wires, end of geometry, lines, source, ground, then
// frequencies with their patterns. The frequencies come from the sweeps argument and not from the
// model, so one piece can be written with the model segmentedFor made for it. The model must have
// at least one element.
std::string deckText(const Model& model, const std::vector<std::string>& comments,
                     const std::vector<Sweep>& sweeps) {
    // A deck is read by programs, and its comment cards are cut at a byte length: English on
    // every thread whatever the locale.
    const EnglishOnly english;
    std::string deck;
    for (const auto& line : comments) {
        deck += commentCards(line);
    }
    for (const auto& line : choiceLines(model, true)) {
        deck += commentCards(line);
    }
    deck += "CM elements along y in the plane z = " + metres(model.heightM) +
            ", element 1 at x = 0, the shortest forward (+x)\n";
    deck += "CE\n";
    // NEC takes the radius in metres: 8 mm of diameter is 0.004. This one is for the termination
    // wire, while each element uses its own diameter.
    const double radiusM = model.diameterMm / 2000;
    const int count = static_cast<int>(model.elements.size());
    const std::string z = metres(model.heightM);
    for (int index = 0; index < count; ++index) {
        const auto& element = model.elements[index];
        // The tag is the element's number. The line and source cards below refer to wires by it,
        // so the numbering has to match there.
        append(deck, {"GW", n(index + 1), n(element.segments), metres(element.positionM),
                      metres(-element.halfLengthM), z, metres(element.positionM),
                      metres(element.halfLengthM), z, metres(element.diameterMm / 2000)});
    }
    const int terminationTag = count + 1;
    if (model.terminationWire) {
        const auto& wire = *model.terminationWire;
        append(deck,
               {"GW", n(terminationTag), "1", metres(wire.positionM), metres(-wire.halfLengthM), z,
                metres(wire.positionM), metres(wire.halfLengthM), z, metres(radiusM)});
    }
    // GE 1 announces a ground plane to the geometry and has to agree with the GN card further
    // down, which is also left out in free space.
    deck += model.ground.isFree() ? "GE 0\n" : "GE 1\n";
    // The crossed feeder: a negative impedance crosses the line; length 0 is the straight
    // distance between the two segments.
    for (int index = 0; index + 1 < count; ++index) {
        append(deck, {"TL", n(index + 1), n(centreSegment(model.elements[index].segments)),
                      n(index + 2), n(centreSegment(model.elements[index + 1].segments)),
                      n(-model.feederOhm), "0", "0", "0", "0", "0"});
    }
    if (model.terminationWire) {
        // Shunt admittances do not change with frequency: a large one shorts the stub's far
        // end, the line's own 1/Z0 matches it.
        const double farEndSiemens =
            model.termination == Termination::shortedStub ? 1e6 : 1 / model.feederOhm;
        // The impedance is positive here, so this line is not crossed. The last two fields are the
        // admittance at its second end, the termination wire; with a 100 ohm feeder the resistor
        // is 0.01 S.
        append(deck, {"TL", "1", n(centreSegment(model.elements[0].segments)), n(terminationTag),
                      "1", n(model.feederOhm), metres(model.terminationLineM), "0", "0",
                      n(farEndSiemens), "0"});
    }
    // The source sits on the last element, the shortest, with 1 V real and 0 V imaginary.
    append(deck,
           {"EX", "0", n(count), n(centreSegment(model.elements.back().segments)), "0", "1", "0"});
    deck += groundCard(model.ground);
    for (const auto& sweep : sweeps) {
        // Each point gets its own set of frequency and pattern cards, in sweep order.
        for (int point = 0; point < sweep.points; ++point) {
            deck +=
                frequencyCards(sweep.frequencyMHz(point), !model.ground.isFree(), model.pattern);
        }
    }
    deck += "EN\n";
    return deck;
}

// Divides the points evenly and in order; the pieces differ by one point at most. Two sweeps of 11
// points in 3 parts give 8, 7 and 7: the second part takes the last 3 of the first sweep and the
// first 4 of the second.
std::vector<std::vector<Sweep>> splitSweeps(const std::vector<Sweep>& sweeps, int parts) {
    int total = 0;
    for (const auto& sweep : sweeps) {
        total += sweep.points;
    }
    // More parts than points are cut down to one point each, and fewer than 1 becomes 1. Without
    // any points the result is an empty list.
    parts = std::clamp(parts, 1, std::max(total, 1));
    std::vector<std::vector<Sweep>> pieces;
    int sweepIndex = 0;
    int pointIndex = 0;  // within sweeps[sweepIndex]
    for (int part = 0; part < parts; ++part) {
        int want = total / parts + (part < total % parts ? 1 : 0);
        std::vector<Sweep> piece;
        while (want > 0 && sweepIndex < static_cast<int>(sweeps.size())) {
            const Sweep& sweep = sweeps[sweepIndex];
            // Takes what the part still needs or what the sweep has left, whichever is less. A
            // sweep without points yields nothing and is passed over below, so the loop still
            // moves on.
            const int take = std::min(want, sweep.points - pointIndex);
            if (take > 0) {
                // The new sweep begins at the frequency where the previous part stopped and keeps
                // the step, so the parts together cover the original points without gap or repeat.
                piece.push_back({sweep.frequencyMHz(pointIndex), sweep.stepMHz, take});
                want -= take;
                pointIndex += take;
            }
            if (pointIndex >= sweep.points) {
                ++sweepIndex;
                pointIndex = 0;
            }
        }
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

}  // namespace lpda::nec
