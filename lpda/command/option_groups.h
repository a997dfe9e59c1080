// lpda's options, each declared once in its group and composed per subcommand: the design
// (its band and series), the model (elements, feed, termination, ground), the sweep (its
// points, the SWR's reference, how nec2c runs) and the outputs. An option means the same in
// every subcommand that takes it; the search takes a search variable's VALUE or MIN:MAX.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "lpda/antenna/design_document.h"
#include "lpda/antenna/design_input.h"
#include "lpda/command/builder_options.h"
#include "nec/nec_model.h"

namespace lpda::cli {

/// Who takes a group: a subcommand of one design, or the search over many.
enum class OptionUse { design, search };

/// The headings of the groups in the help.
std::string designGroup();
std::string modelGroup();
std::string builderGroup();
std::string sweepGroup();
std::string outputGroup();

/// The design: a data set (or design file) NAME, or the band and series by options. For the
/// search: the band, the series (or any) and tau and sigma as VALUE or MIN:MAX.
struct DesignArguments {
    OptionUse use = OptionUse::design;
    std::string name;
    double lowerMHz = 0;
    double upperMHz = 0;
    double factor = 0;
    double spacing = 0;
    std::string dual;
    bool guide = false;
    std::string series;
    std::string tauText, sigmaText;  // the search's
    CLI::Option* nameOption = nullptr;
    CLI::Option* lowerOption = nullptr;
    CLI::Option* upperOption = nullptr;
    CLI::Option* factorOption = nullptr;
    CLI::Option* spacingOption = nullptr;
    CLI::Option* dualOption = nullptr;
    CLI::Option* seriesOption = nullptr;
    CLI::Option* tauOption = nullptr;
    CLI::Option* sigmaOption = nullptr;
    std::vector<std::string> bandTexts;
    CLI::Option* bandOption = nullptr;

    void add(CLI::App* command, OptionUse how);
    /// --band LO:HI, repeatable: the bands where the figures count.
    void addBands(CLI::App* command);

    DesignInput input() const;
    bool given() const;
};

/// The model of the antenna and its surroundings: the elements' diameter and taper, the feed
/// and the feeder, what is behind the longest element, the ground and the height; with the
/// builder's booms (and, where asked for, the mount).
struct ModelArguments {
    OptionUse use = OptionUse::design;
    double diameterMm = 0;
    double feederOhm = 0;
    std::string termination;
    double stubCm = 0;
    std::string feederText, stubText;  // the search's
    std::string ground = "free";
    double heightM = 0;
    CLI::Option* diameterOption = nullptr;
    CLI::Option* feederOption = nullptr;
    CLI::Option* terminationOption = nullptr;
    CLI::Option* stubOption = nullptr;
    CLI::Option* groundOption = nullptr;
    CLI::Option* heightOption = nullptr;
    BuilderArguments builder;

    /// The elements' diameter and taper (all `table` takes of the model).
    void addElements(CLI::App* command, const std::string& diameterHelp);
    /// Everything of the model: elements, feed, feeder, termination, ground, height, booms.
    void add(CLI::App* command, OptionUse how);

    std::optional<double> diameterGiven() const;
    nec::Termination terminationGiven() const;
    /// The model's choices (for the search: without the feeder and the stub it searches).
    nec::ModelOptions options() const;
};

/// The sweep and how nec2c runs it: the points, the SWR's reference, the runs at once, the
/// time limit and the timing report.
struct SweepArguments {
    int points = 0;
    double referenceOhm = 50;
    int jobs = 0;
    double timeLimitSeconds = 0;
    bool timing = false;
    CLI::Option* pointsOption = nullptr;
    CLI::Option* referenceOption = nullptr;
    CLI::Option* jobsOption = nullptr;
    std::vector<double> atMHz;

    /// --points (for one design; the search has its own sweeps).
    void addPoints(CLI::App* command);
    void addReference(CLI::App* command, const std::string& help);
    /// --jobs and --time-limit, whose default is `limitSeconds` (infinite: none).
    void addRuns(CLI::App* command, double limitSeconds, const std::string& limitHelp);
    void addTiming(CLI::App* command);
    /// --at MHZ[,MHZ...]: the patterns at those frequencies besides the sweep.
    void addAt(CLI::App* command);

    std::optional<double> referenceGiven() const;
    std::optional<int> pointsGiven() const;
};

/// "LO:HI" in MHz; none for any other text.
std::optional<FrequencyBand> bandFromText(const std::string& text);

/// Whether NAME names a design file (it ends in .lpda) rather than a data set.
bool isDesignFileName(const std::string& name);

/// The text of a design file, at most a megabyte; throws std::runtime_error naming the file.
std::string designFileText(const std::string& file);

/// Writes the document as every file of lpda is written: a new file renamed over the old.
void writeDesignFile(const std::string& file, const DesignDocument& document);

/// The design in force: the design file's document (or an empty one) with every option given
/// over it, and what designFor takes from it (a data set NAME stays the data set). Throws
/// UsageError for options that do not go together, DesignError for a design file refused.
struct DesignSource {
    DesignDocument document;
    DesignInput input;
    std::string file;  // the file NAME reads (a design file or the data set), empty for none
};
DesignSource designSource(const DesignArguments& design, const ModelArguments* model,
                          const SweepArguments* sweep);

/// The builder's mount and clamp (they need --boom, added before), in the builder's group.
void addMount(CLI::App* command, BuilderArguments& builder);

/// An option of the outputs, in their group.
CLI::Option* addOutput(CLI::App* command, const std::string& name, std::string& target,
                       const std::string& help, const std::string& typeName,
                       bool standardOutput = false);
/// --save-design FILE: the design in force written as a design file.
CLI::Option* addSaveDesign(CLI::App* command, std::string& target);
CLI::Option* addOutputFlag(CLI::App* command, const std::string& name, bool& target,
                           const std::string& help);

}  // namespace lpda::cli
