// The design document, NAME.lpda: the whole antenna in one JSON text (its bands, series and
// factors, elements, feed and feeder, booms and mount, termination and its line, ground and
// height, the sweep's points and reference, a search's goal, constraints and bounds, and free
// notes). Read with every fault named by its place in the document, written with every number
// as the shortest text that reads back the same. Texts in, texts out: the caller reads and
// writes the files (or takes the text from elsewhere).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lpda/antenna/construction.h"
#include "lpda/antenna/design_input.h"
#include "nec/nec_model.h"

namespace lpda::cli {

/// The version this program writes; it reads every version up to it.
inline constexpr int designDocumentVersion = 1;

struct FrequencyBand {
    double lowerMHz = 0;
    double upperMHz = 0;
};

struct ValueRange {
    double low = 0;
    double high = 0;
};

/// What `lpda optimise` searches for and within which bounds; an empty value is its default.
struct SearchPlan {
    std::string goal = "gain";  // gain or flat
    std::string series;         // classic, carrel or any
    std::optional<double> maxSwr;
    std::optional<double> minFrontToBackDb;
    std::optional<double> maxBoomCm;
    std::optional<int> maxElements;
    std::optional<double> maxTakeoffDeg;
    std::optional<double> maxLoadLossPercent;  // of the input power, at any frequency
    std::optional<ValueRange> tau, sigma, feederOhm, stubCm;
};

/// An empty value takes the default that the subcommands document for its option.
struct DesignDocument {
    int version = designDocumentVersion;
    std::vector<FrequencyBand> bands;    // where the figures count; in order, apart
    std::optional<FrequencyBand> cover;  // the band the design covers; none: the bands' hull
    bool dualBand = false;
    Series series = Series::classic;
    std::optional<double> tau;    // the shortening factor
    std::optional<double> sigma;  // the spacing factor; none: the guide value
    std::optional<double> diameterMm;
    bool taper = false;
    std::vector<double> diametersMm;  // per element, element 1 first; overrides the two above
    std::optional<double> feedOhm;
    std::optional<double> feederOhm;  // none: from the feed
    std::optional<nec::Boom> boom;
    std::optional<Mount> mount;
    double clampMm = 0;
    nec::Termination termination = nec::Termination::shortedStub;
    std::optional<double> lineCm;  // the stub or the load's line behind the longest element
    std::string ground = "free";
    std::optional<double> heightM;
    std::optional<int> points;  // per band; none: the default sweep and its fine points
    std::optional<double> referenceOhm;
    std::optional<SearchPlan> search;
    std::string notes;
};

/// Reads a document; throws DesignError naming the place of the first fault ("/ground/height_m:
/// ..."), an unknown key among them, and a later version's document with the version it needs.
DesignDocument readDesignDocument(std::string_view text);

/// The document as JSON text, keys in a fixed order, ending in a newline.
std::string designDocumentText(const DesignDocument& document);

/// The float as the double of its shortest text ("0.95", not 0.949999988...): what a document
/// holds of the design's single-precision values.
double shortestOfFloat(float value);

/// The lowest lower and the highest upper limit of the bands.
FrequencyBand hullOf(const std::vector<FrequencyBand>& bands);

/// The band the design covers: the cover given, or the bands' hull.
FrequencyBand coverOf(const DesignDocument& document);

/// What makes the bands no antenna's: a limit not above 0 or not finite, a lower limit at or
/// above its upper one, bands that overlap, a band outside the cover, several bands of a
/// dual-band design. Empty when they are sound.
std::string bandProblem(const DesignDocument& document);

/// The sweeps over the bands, `pointsPerBand` each (default: at most 1 % of each band's centre
/// apart, at least 11), as the model sweeps one band.
std::vector<nec::Sweep> bandSweeps(const std::vector<FrequencyBand>& bands,
                                   std::optional<int> pointsPerBand);

/// The model of the design with the document's choices, swept over the document's bands.
nec::Model modelOf(const DesignDocument& document, const Design& design);

/// The line the booms carry on behind the longest element, in cm: the shorted stub's. Behind a
/// matched resistor the load sits at the longest element and no line is counted, unless its
/// line's length was given (--stub-cm: a builder who wants one); an open end has none.
double boomLineCm(nec::Termination termination, double lineCm, bool lineGiven);
double boomLineCm(const nec::Model& model);
/// The same without a model: the stub of the document (or an eighth of the longest
/// wavelength), to the millimetre as the model has it.
double boomLineCm(const DesignDocument& document, const Design& design);

/// The inputs of designFor that the document gives (its cover, factors, series).
DesignInput designInputOf(const DesignDocument& document);

/// The model's choices that the document gives.
nec::ModelOptions modelOptionsOf(const DesignDocument& document);

/// The booms and the mount, when both are given.
std::optional<Mounting> mountingOf(const DesignDocument& document);

/// The design's own values (bands, series, factors as computed) into the document.
void takeDesign(DesignDocument& document, const Design& design);

}  // namespace lpda::cli
