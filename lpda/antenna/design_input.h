// The design a subcommand works on: read from a data set as the load dialog reads it, or
// given by options, checked as the input form checks it, computed as lpdacalc computes it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "design/design_records.h"
#include "lpda/antenna/series.h"

namespace lpda::cli {

/// What the command line says about the design.
struct DesignInput {
    std::optional<std::string> dataSet;  // the name as the load dialog takes it
    std::optional<double> lowerMHz;
    std::optional<double> upperMHz;
    std::optional<double> shorteningFactor;
    std::optional<double> spacingFactor;
    std::optional<std::string> dualBand;  // "j" or "n"
    bool guide = false;                   // use the guide value whatever else is given
    Series series = Series::classic;
    std::string documentName;          // the design file the values come from, empty for none
    bool spacingFromDocument = false;  // the spacing factor is the design file's, not typed
};

/// Where the spacing factor in force came from.
enum class SpacingSource { dataSet, option, designFile, guide };

/// The source's name as JSON holds it ("data set", "option", "design file", "guide"); tr()
/// gives its words.
std::string spacingSourceName(SpacingSource source);

/// Why the guide value stands in for the spacing factor, when it does.
enum class GuideReason { none, guideFlag, dataSetOutside, spacingNotAbove, noSpacing };

struct Design {
    DesignParameters parameters;
    DesignResult result;
    SpacingSource spacingSource = SpacingSource::guide;
    GuideReason guideReason = GuideReason::none;
    std::string diskName;      // the data set's file on disk (UTF-8), empty for options
    std::string documentName;  // the design file the values come from, empty for none
    Series series = Series::classic;
    std::optional<CarrelFigures> carrel;  // for the carrel series
};

/// A design that cannot be read, refused values, or a design that is not calculable.
struct DesignError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A data set as a command line names it: the name as the load dialog takes it (a text item,
/// ".dat" appended), and its name on disk (UTF-8, a-z of the file capitalised).
struct DataSetName {
    std::string entered;      // the text item, CP437
    std::string dataSetName;  // with ".dat", CP437
    std::string diskName;     // UTF-8
    std::string file;         // the file: diskName, or the one whose name differs in case alone
};

/// The one check of a data set name given on lpda's command line (a NAME, --save): refused
/// with DesignError in words are an empty name (lpdacalc's Enter alone stands for INI, a
/// command line names it: ini), a name without a file after its last folder ("sets/", "/"),
/// "." and "..", and what the data set file refuses ("*", "?", control codes).
DataSetName dataSetNamed(const std::string& argument);

/// The data set file the input reads; empty for a design given by options.
std::string dataSetFile(const DesignInput& input);

/// Why a data set could not be written, in words, for the failure code of writeDataSet.
std::string writeFailureText(int code);

/// Why the guide stands in, in words ("--guide", "no --spacing", ...); empty when it does not.
std::string spacingNote(const Design& design);

/// The spacing factor the input form accepts: above 0 and at most 0.19.
bool spacingAccepted(float spacingFactor);

/// Reads or takes the inputs, checks them, and computes the design with computeDesign,
/// gainEstimate and spacingGuideFor. Throws DesignError with a message for the user.
Design designFor(const DesignInput& input);

/// What to say on standard error when a data set's spacing factor differs from its guide
/// value: which of the two the design uses. lpdacalc computes with the guide whenever the
/// form's spacing answer is Enter alone, yet keeps the file's own factor, so the same data
/// set may stand for either design. Nothing for designs given by options.
std::optional<std::string> spacingNotice(const Design& design);

/// The band of a design input alone (for a search over everything else).
struct Band {
    float lowerMHz = 0;
    float upperMHz = 0;
    bool dual = false;     // the data set asks for a dual-band design
    std::string diskName;  // the data set's file, empty for options
    std::string dataSetName;
};

/// Reads the data set or takes --lower and --upper; throws DesignError unless the lower
/// limit is above 0 and below the upper one.
Band bandFor(const DesignInput& input);

/// The number as the result screen writes it (plain number text), without its blanks.
std::string plainText(float value);

/// The number in the mask, without leading blanks; a leading point gets its 0 ("0.5"). A
/// number too wide for the mask gets more digits before the point, never the overflow mark.
std::string maskedText(const char* mask, float value);

}  // namespace lpda::cli
