/*
 * Declares the design, model, sweep and output options on a CLI11 subcommand, then turns what was
 * typed into one design document. Each add function binds struct members by reference and keeps
 * the option pointers, so the structs must stay in place until parsing is over. Afterwards the
 * pointers' counts tell a typed value from a default, and a null pointer means that the subcommand
 * has no such option. designSource joins it all: it reads a design file if NAME is one, lays the
 * typed options over it, checks the result and derives the input for the design.
 */
#include "lpda/command/option_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "console/replace_file.h"
#include "console/translation.h"
#include "lpda/command/optimise_command.h"
#include "lpda/command/option_checks.h"
#include "lpda/evaluation/run_control.h"
#include "nec/nec_ground.h"

namespace lpda::cli {

// CLI11 gathers options in the help by this very text, so options that belong together must take
// their heading from the same function.
std::string designGroup() {
    return tr("Design");
}
std::string modelGroup() {
    return tr("Model");
}
std::string builderGroup() {
    return tr("Builder");
}
std::string sweepGroup() {
    return tr("Sweep");
}
std::string outputGroup() {
    return tr("Output");
}

// Declares a different set of options for each use and leaves the other set's pointers null: tau
// and sigma for one design, factor, spacing and dual for the search. Code that reads them later
// has to allow for that.
void DesignArguments::add(CLI::App* command, OptionUse how) {
    use = how;
    const bool search = how == OptionUse::search;
    nameOption =
        command
            ->add_option("NAME", name,
                         search ? tr("data set whose band is searched, or a design file "
                                     "NAME.lpda: its bands, model and search")
                                : tr("data set, as lpdacalc's load dialog takes it: ini is "
                                     "INI.DAT, sets/ini is sets/INI.DAT; or a design file "
                                     "NAME.lpda"))
            ->check(dataSetName())
            ->group(designGroup());
    lowerOption = command->add_option("--lower", lowerMHz, tr("lower limit frequency"))
                      ->type_name("MHZ")
                      ->check(decimalNumber())
                      ->group(designGroup());
    upperOption = command->add_option("--upper", upperMHz, tr("upper limit frequency"))
                      ->type_name("MHZ")
                      ->check(decimalNumber())
                      ->group(designGroup());
    // NAME excludes the band's options when it is a data set, not when it is a design file;
    // designSource checks that and what each needs.
    if (search) {
        // The default goes straight into the member. The option's count stays 0 until it is typed,
        // so a default can still be told from a choice.
        series = "any";
        seriesOption =
            command->add_option("--series", series, tr("classic, carrel or any (default)"))
                ->type_name("classic|carrel|any")
                ->check(CLI::IsMember({"classic", "carrel", "any"}))
                ->group(designGroup());
        // Kept as text because it may be one value or a MIN:MAX range; takePlan hands it on
        // unchanged.
        tauOption = command->add_option("--tau", tauText, tr("shortening factor: VALUE or MIN:MAX"))
                        ->type_name("T|MIN:MAX")
                        ->group(designGroup());
        sigmaOption =
            command->add_option("--sigma", sigmaText, tr("spacing factor: VALUE or MIN:MAX"))
                ->type_name("S|MIN:MAX")
                ->group(designGroup());
        // Leaving here keeps the factor, spacing and dual pointers null, which input() and
        // designSource test for before they use them.
        return;
    }
    series = "classic";
    factorOption = command->add_option("--factor", factor, tr("shortening factor (at most .989)"))
                       ->type_name("TAU")
                       ->check(decimalNumber())
                       ->group(designGroup());
    spacingOption =
        command
            ->add_option("--spacing", spacing,
                         tr("spacing factor, at most .19; none (or 0 and below): the guide value"))
            ->type_name("SIGMA")
            ->check(decimalNumber())
            ->group(designGroup());
    dualOption = command->add_option("--dual", dual, tr("dual band: j or n (default n)"))
                     ->type_name("j|n")
                     ->check(CLI::IsMember({"j", "n"}))
                     ->group(designGroup());
    command
        ->add_flag("--guide", guide,
                   tr("use the spacing guide value whatever the data set or --spacing says"))
        ->group(designGroup());
    seriesOption =
        command
            ->add_option("--series", series,
                         tr("element series: classic (lpdacalc's, the default) or carrel (every "
                            "length and spacing tau times the previous one; single band only)"))
            ->type_name("classic|carrel")
            ->check(CLI::IsMember({"classic", "carrel"}))
            ->group(designGroup());
}

// Splits at the first colon, so "144:146" gives 144 and 146, while "1:2:3" leaves "2:3" as the
// upper half, which is no number, and gives none. The order of the two limits is not judged here.
std::optional<FrequencyBand> bandFromText(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::string low = text.substr(0, colon);
    std::string high = text.substr(colon + 1);
    const CLI::Validator number = decimalNumber();
    // A CLI11 validator answers with an empty string when the text passes and with a message when
    // it does not.
    if (!number(low).empty() || !number(high).empty()) {
        return std::nullopt;
    }
    // std::stod throws on text that is no number and ignores trailing letters, so it may run only
    // after the check above.
    return FrequencyBand{std::stod(low), std::stod(high)};
}

// Declared apart from add() so that a subcommand can do without it; bandOption then stays null and
// bandTexts empty.
void DesignArguments::addBands(CLI::App* command) {
    bandOption =
        command
            ->add_option("--band", bandTexts,
                         tr("a band LO:HI in MHz where the figures count (repeatable; the bands "
                            "apart, in any order); the design covers their hull, or --lower to "
                            "--upper"))
            ->type_name("LO:HI")
            ->check(CLI::Validator(
                [](std::string& text) {
                    // Parsing the text here is what lets designSource use bandFromText's result
                    // later without testing it again.
                    return bandFromText(text) ? std::string()
                                              : tr("give LO:HI in MHz, not ") + text;
                },
                ""))
            ->group(designGroup());
}

// Copies what was typed and leaves the rest unset, so that a missing value stays different from a
// typed 0. add() must have run, since the name and lower pointers are used without a null test.
DesignInput DesignArguments::input() const {
    DesignInput result;
    if (nameOption->count() > 0) {
        result.dataSet = name;
    }
    // The band travels as a pair, with --lower deciding for both limits; designSource refuses one
    // without the other.
    if (lowerOption->count() > 0) {
        result.lowerMHz = lowerMHz;
        result.upperMHz = upperMHz;
        if (factorOption != nullptr) {
            result.shorteningFactor = factor;
        }
    }
    if (spacingOption != nullptr && spacingOption->count() > 0) {
        result.spacingFactor = spacing;
    }
    if (dualOption != nullptr && dualOption->count() > 0) {
        result.dualBand = dual;
    }
    result.guide = guide;
    // A name that seriesNamed does not know falls back to the classic series.
    result.series = seriesNamed(series).value_or(Series::classic);
    return result;
}

// Any one of NAME, --lower or --band counts as a design. --factor or --spacing alone does not, as
// neither gives a band.
bool DesignArguments::given() const {
    return nameOption->count() > 0 || lowerOption->count() > 0 ||
           (bandOption != nullptr && bandOption->count() > 0);
}

void ModelArguments::addElements(CLI::App* command, const std::string& diameterHelp) {
    diameterOption = command->add_option("--diameter", diameterMm, diameterHelp)
                         ->type_name("MM")
                         ->check(elementDiameter())
                         ->group(modelGroup());
    // The builder declares --taper in a group of its own choosing, so it is moved afterwards.
    // get_option throws for an undeclared name, hence this order.
    builder.addTaper(command);
    command->get_option("--taper")->group(modelGroup());
}

// The feeder and the stub are bound to text for the search and to numbers for one design. The
// other members keep their initial value, so whoever reads them must look at `use` first.
void ModelArguments::add(CLI::App* command, OptionUse how) {
    use = how;
    const bool search = how == OptionUse::search;
    // The accepted names come from the same table as the model's grounds, so a ground added there
    // is accepted here at once. The help text below lists the grounds by hand and has to be kept
    // in step.
    std::vector<std::string> groundChoices;
    for (const auto& choice : nec::grounds()) {
        groundChoices.push_back(choice.name);
    }
    groundOption =
        command
            ->add_option("--ground", ground,
                         tr("the ground under the antenna (default free: free space): perfect, or "
                            "real ground by NEC's Sommerfeld-Norton method: average (permittivity "
                            "13, 0.005 S/m), poor (5, 0.001 S/m), good (20, 0.0303 S/m), sea (81, "
                            "5 S/m), fresh-water (80, 0.001 S/m)"))
            ->type_name(nec::groundNames())
            ->check(CLI::IsMember(groundChoices))
            ->group(modelGroup());
    heightOption = command->add_option("--height", heightM, tr("the boom's height over the ground"))
                       ->type_name("M")
                       ->check(decimalNumber())
                       ->group(modelGroup());
    addElements(command, tr("element diameter; default 5 mm x sqrt(centre wavelength / 1 m)"));
    if (search) {
        feederOption = command
                           ->add_option("--feeder-ohm", feederText,
                                        tr("boom line impedance: VALUE or MIN:MAX"))
                           ->type_name("Z|MIN:MAX")
                           ->group(modelGroup());
        // The default differs from the one for a single design, and designSource passes it on when
        // no design file sets the termination.
        termination = "resistor";
        terminationOption =
            command
                ->add_option(
                    "--termination", termination,
                    tr("behind the longest element: resistor (a matched load, the default here: a "
                       "reactive one puts narrow resonances into wide designs), short (a shorted "
                       "stub, whose length --stub-cm then searches) or open"))
                ->type_name("short|resistor|open")
                ->check(CLI::IsMember({"short", "resistor", "open"}))
                ->group(modelGroup());
        stubOption = command
                         ->add_option("--stub-cm", stubText,
                                      tr("stub behind the longest element: VALUE or MIN:MAX"))
                         ->type_name("CM|MIN:MAX")
                         ->group(modelGroup());
    } else {
        // The feed option must exist before the next line looks it up by name.
        builder.addFeed(command);
        command->get_option("--feed-ohm")->group(modelGroup());
        feederOption = command
                           ->add_option("--feeder-ohm", feederOhm,
                                        tr("impedance of the boom line; default: the value that "
                                           "gives 50 ohm at the feed point"))
                           ->type_name("Z")
                           ->check(decimalNumber())
                           ->group(modelGroup());
        // The help text names this default, so the two change together.
        termination = "short";
        terminationOption =
            command
                ->add_option(
                    "--termination", termination,
                    tr("behind the longest element: short (a shorted stub of an eighth of the "
                       "longest wavelength, the default), resistor (a matched load) or open"))
                ->type_name("short|resistor|open")
                ->check(CLI::IsMember({"short", "resistor", "open"}))
                ->group(modelGroup());
        stubOption = command
                         ->add_option("--stub-cm", stubCm,
                                      tr("length of the stub (or the load's line) behind the "
                                         "longest element; default an eighth of the longest "
                                         "wavelength"))
                         ->type_name("CM")
                         ->check(positiveNumber())
                         ->group(modelGroup());
    }
    // addBoom has to come first, as boomOption is used right after it to set the group.
    builder.addBoom(command);
    builder.boomOption->group(builderGroup());
}

// Gives none both when the option was not typed and when the subcommand does not declare it, so
// the caller's own default applies in either case.
std::optional<double> ModelArguments::diameterGiven() const {
    return diameterOption != nullptr && diameterOption->count() > 0 ? std::optional(diameterMm)
                                                                    : std::nullopt;
}

// Whatever is neither "resistor" nor "open" counts as the shorted stub. That covers "short" and
// also the empty text left when add() has not run.
nec::Termination ModelArguments::terminationGiven() const {
    return termination == "resistor" ? nec::Termination::resistor
           : termination == "open"   ? nec::Termination::open
                                     : nec::Termination::shortedStub;
}

// Needs add(), not addElements alone, because the feeder, stub and height pointers are used
// without a null test.
nec::ModelOptions ModelArguments::options() const {
    nec::ModelOptions result;
    result.diameterMm = diameterGiven();
    // For the search these two options fill feederText and stubText, so feederOhm and stubCm would
    // still be 0 here.
    if (use == OptionUse::design) {
        if (feederOption->count() > 0) {
            result.feederOhm = feederOhm;
        }
        if (stubOption->count() > 0) {
            // Typed in centimetres, held in metres: --stub-cm 35 gives 0.35.
            result.stubLengthM = stubCm / 100;
        }
    }
    result.ground = ground;
    if (heightOption->count() > 0) {
        result.heightM = heightM;
    }
    result.termination = terminationGiven();
    // Applied last, so whatever the builder sets in the result stands over the lines above.
    builder.applyTo(result);
    return result;
}

void SweepArguments::addPoints(CLI::App* command) {
    // CLI11 runs the checks in the order they are added. The text is checked first because the
    // range check converts it by itself, and CLI11's conversion can read prefixes of other bases.
    pointsOption = command
                       ->add_option("--points", points,
                                    tr("frequency points per band; default: at most 1 % of the "
                                       "centre frequency apart, at least 11, then the fine "
                                       "sweep; given: a plain grid of N points"))
                       ->type_name("N")
                       ->check(decimalWholeNumber())
                       ->check(CLI::Range(1, 10000))
                       ->group(sweepGroup());
}

// The help comes from the caller, while the default of 50 ohm stays in the member; referenceGiven
// tells whether it was typed.
void SweepArguments::addReference(CLI::App* command, const std::string& help) {
    referenceOption = command->add_option("--z0", referenceOhm, help)
                          ->type_name("OHM")
                          ->check(referenceImpedance())
                          ->group(sweepGroup());
}

// The caller's limit is stored before the option is bound, so timeLimitSeconds holds either that
// default or the typed value and can be read without asking which.
void SweepArguments::addRuns(CLI::App* command, double limitSeconds, const std::string& limitHelp) {
    timeLimitSeconds = limitSeconds;
    // Without --jobs the member stays 0. The range starts at 1, so a typed value cannot be
    // mistaken for "not given".
    command->add_option("--jobs", jobs, tr("nec2c runs at once (default: one per core)"))
        ->type_name("N")
        ->check(decimalWholeNumber())
        ->check(CLI::Range(1, 1024))
        ->group(sweepGroup());
    command->add_option("--time-limit", timeLimitSeconds, limitHelp)
        ->type_name("SECONDS")
        ->check(CLI::Validator(secondsCheck, ""))
        ->group(sweepGroup());
}

void SweepArguments::addTiming(CLI::App* command) {
    command
        ->add_flag("--timing", timing,
                   tr("report wall time and the CPU time of lpda and of nec2c on standard error"))
        ->group(sweepGroup());
}

void SweepArguments::addAt(CLI::App* command) {
    // CLI11 splits at the commas before it checks, so "144,145.5" arrives as two texts, each
    // judged by itself, and a message names just the bad one.
    command
        ->add_option("--at", atMHz,
                     tr("the patterns (azimuth, and over ground the vertical cut) at these "
                        "frequencies besides the sweep, drawn and printed"))
        ->type_name("MHZ[,MHZ...]")
        ->delimiter(',')
        ->check(CLI::Validator(
            [](std::string& text) {
                // The decimal check goes first because std::stod would throw on a word and would
                // read "144MHz" as 144.
                if (std::string problem = decimalNumber()(text); !problem.empty()) {
                    return problem;
                }
                // The decimal check lets 0 and negative numbers through, so they are turned away
                // here.
                return std::stod(text) > 0 ? std::string()
                                           : tr("a frequency above 0 MHz, not ") + text;
            },
            ""))
        ->group(sweepGroup());
}

// Tells a typed --z0 50 from the untouched default of 50. Only the typed one may replace the
// reference in a design file.
std::optional<double> SweepArguments::referenceGiven() const {
    return referenceOption != nullptr && referenceOption->count() > 0 ? std::optional(referenceOhm)
                                                                      : std::nullopt;
}

// None means the grid is chosen elsewhere, by the rule in the option's help; the 0 in `points` is
// not a request for no points.
std::optional<int> SweepArguments::pointsGiven() const {
    return pointsOption != nullptr && pointsOption->count() > 0 ? std::optional(points)
                                                                : std::nullopt;
}

// Compares the last five characters without regard to ASCII case: "Beam.LPDA" is a design file,
// "ini" is a data set. The contents are not looked at.
bool isDesignFileName(const std::string& name) {
    constexpr std::string_view suffix = ".lpda";
    // A bare ".lpda" has no name before the suffix and is refused. The test also keeps the
    // subtraction below from wrapping round for short names.
    if (name.size() <= suffix.size()) {
        return false;
    }
    std::string end = name.substr(name.size() - suffix.size());
    for (char& c : end) {
        // Folded by hand so that the result does not depend on the locale.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return end == suffix;
}

// Reads in blocks and stops as soon as the limit is passed, so a huge file, or a device without an
// end, is not first read into memory.
std::string designFileText(const std::string& file) {
    constexpr std::size_t limit = 1 << 20;
    std::error_code error;
    // On some systems a folder opens like a file and fails only when read, which would look like
    // an empty design. With the error code a missing file does not throw here but gets its message
    // from the open below.
    if (std::filesystem::is_directory(file, error)) {
        throw std::runtime_error(file + tr(": a folder, not a design file"));
    }
    // Binary mode keeps the bytes as they are, so the limit counts the file's real size.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error(file + tr(": the design file cannot be read"));
    }
    std::string text;
    char buffer[4096];
    // The last block is usually short, and read() then reports failure although gcount() has
    // bytes. A file of 5000 bytes gives 4096, then 904, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Exactly 1048576 bytes still pass. Being tested after each block, the text exceeds the
        // limit by at most one buffer before the throw.
        if (text.size() > limit) {
            throw std::runtime_error(file + tr(": larger than a design file may be (1 MiB)"));
        }
    }
    return text;
}

void writeDesignFile(const std::string& file, const DesignDocument& document) {
    // The text is made in full before the file is touched, so an exception here leaves an existing
    // file as it was.
    const std::string text = designDocumentText(document);
    // The writer reports by its text: empty for success, otherwise the problem. A short count from
    // fwrite, as on a full disk, thus becomes an error rather than a cut file.
    const std::string problem = replaceFile(file, ".lpda-", [&text](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size()
                   ? std::string()
                   : std::string(tr("the text was not written whole"));
    });
    if (!problem.empty()) {
        throw std::runtime_error(problem);
    }
}

namespace {

/// The first of the options given, by its name; none when none is.
const CLI::Option* firstGiven(std::initializer_list<const CLI::Option*> options) {
    // When several were given, the order of the list decides which one the message names. Null
    // entries are passed over, so one list serves both uses.
    for (const auto* option : options) {
        if (option != nullptr && option->count() > 0) {
            return option;
        }
    }
    return nullptr;
}

// A null pointer reads as "not given", which lets designSource ask for options that the subcommand
// does not declare.
bool given(const CLI::Option* option) {
    return option != nullptr && option->count() > 0;
}

}  // namespace

#ifdef _WIN32
// Windows accepts both separators in a path.
constexpr const char* folderSeparators = "/\\";
#else
// Elsewhere a backslash is an ordinary character of a file name and must not cut it.
constexpr const char* folderSeparators = "/";
#endif

// Works in a fixed order: read NAME, refuse options that do not go together, lay the typed options
// over the document, check the bands, derive the input. Each overlay step writes only what was
// typed, so the file's other values survive. A null model or sweep stands for a subcommand without
// that group.
DesignSource designSource(const DesignArguments& design, const ModelArguments* model,
                          const SweepArguments* sweep) {
    DesignSource source;
    DesignDocument& document = source.document;
    const bool named = given(design.nameOption);
    const bool fromFile = named && isDesignFileName(design.name);
    if (fromFile) {
        try {
            document = readDesignDocument(designFileText(design.name));
            source.file = design.name;
        } catch (const DesignError& error) {
            // The reader's message gets the file's name in front. Errors from designFileText
            // already carry it and pass through unchanged.
            throw DesignError(design.name + ": " + error.what());
        }
    } else if (named) {
        // A design file may be overridden by these options, a data set may not. --upper needs no
        // place in the list: together with --lower it is refused here, alone by the pair check
        // below.
        if (const auto* option = firstGiven({design.lowerOption, design.factorOption,
                                             design.spacingOption, design.dualOption})) {
            throw UsageError("NAME excludes " + option->get_name());
        }
        source.input.dataSet = design.name;
        // dataSetFile reads the name from the input, so the line before must come first.
        source.file = dataSetFile(source.input);
    }
    if (given(design.lowerOption) != given(design.upperOption)) {
        throw UsageError(given(design.lowerOption) ? "--lower requires --upper"
                                                   : "--upper requires --lower");
    }
    // Without NAME there is no file to supply tau, so a band needs --factor and the design's other
    // options need a band. The search is exempt because it looks for tau itself.
    if (!named && design.use == OptionUse::design) {
        if (given(design.lowerOption) && !given(design.factorOption)) {
            throw UsageError("--lower requires --factor");
        }
        if (given(design.bandOption) && !given(design.factorOption)) {
            throw UsageError("--band requires --factor");
        }
        if (const auto* option =
                firstGiven({design.factorOption, design.spacingOption, design.dualOption});
            option != nullptr && !given(design.lowerOption) && !given(design.bandOption)) {
            throw UsageError(option->get_name() + " requires --lower");
        }
    }
    std::vector<FrequencyBand> bands;
    for (const auto& text : design.bandTexts) {
        // Taken without a test because each text has passed the same parser as the option's check.
        bands.push_back(*bandFromText(text));
    }
    // The bands may be typed in any order: 430:440 and then 144:146 become 144:146, 430:440 before
    // they are stored.
    std::sort(bands.begin(), bands.end(),
              [](const auto& a, const auto& b) { return a.lowerMHz < b.lowerMHz; });
    // With --band as well, the limits become the range to cover: --lower 100 --upper 500 --band
    // 144:146 counts figures in 144 to 146 and covers 100 to 500. Without --band the limits are
    // themselves the one band, and a cover from the file is dropped.
    if (given(design.lowerOption)) {
        const FrequencyBand band{design.lowerMHz, design.upperMHz};
        document.bands = bands.empty() ? std::vector{band} : bands;
        document.cover = bands.empty() ? std::nullopt : std::optional(band);
    } else if (!bands.empty()) {
        // Worked out while the document still holds the file's own bands. After the assignment
        // below, coverOf would be given the new ones.
        if (fromFile) {
            document.cover = coverOf(document);
        }
        document.bands = bands;
    }
    if (given(design.factorOption)) {
        document.tau = design.factor;
    }
    if (given(design.spacingOption)) {
        document.sigma = design.spacing;
    }
    if (given(design.dualOption)) {
        // A typed "n" stores false, so it switches off a dual band that the file asks for.
        document.dualBand = design.dual == "j";
    }
    // The search's series may be "any", which is not one series of a document; takePlan takes that
    // text instead.
    if (design.use == OptionUse::design && given(design.seriesOption)) {
        document.series = seriesNamed(design.series).value_or(Series::classic);
    }
    // Comes after --spacing so that it also removes a sigma typed there, not just the file's.
    if (design.guide) {
        document.sigma.reset();
    }
    if (model != nullptr) {
        if (given(model->diameterOption)) {
            document.diameterMm = model->diameterMm;
        }
        // A flag can only be switched on, so a taper set in the file stays.
        if (model->builder.taper) {
            document.taper = true;
        }
        if (given(model->builder.feedOption)) {
            document.feedOhm = model->builder.feedOhm;
        }
        // In the search feederOhm is still 0, since the option fills the text; the same holds for
        // the stub below.
        if (model->use == OptionUse::design && given(model->feederOption)) {
            document.feederOhm = model->feederOhm;
        }
        // With a design file an untyped termination leaves the file's choice alone. Without one
        // the default of add() applies: a resistor for the search, a shorted stub for one design.
        if (given(model->terminationOption)) {
            document.termination = model->terminationGiven();
        } else if (!fromFile) {
            document.termination = model->terminationGiven();  // the subcommand's default
        }
        if (model->use == OptionUse::design && given(model->stubOption)) {
            document.lineCm = model->stubCm;
        }
        if (given(model->groundOption)) {
            document.ground = model->ground;
            // A height saved for a file's ground has no meaning in free space, so it goes with the
            // ground. A typed --height is kept.
            if (model->ground == "free" && !given(model->heightOption)) {
                document.heightM.reset();
            }
        }
        if (given(model->heightOption)) {
            document.heightM = model->heightM;
        }
        if (const auto boom = model->builder.boomGiven()) {
            document.boom = boom;
        }
        // The clamp is stored along with the mount, so without --mount the file's own mount and
        // clamp both stay.
        if (given(model->builder.mountOption)) {
            document.mount = mountNamed(model->builder.mount).value_or(Mount::feederBoom);
            document.clampMm = model->builder.clampMm;
        }
    }
    if (sweep != nullptr) {
        if (const auto points = sweep->pointsGiven()) {
            document.points = points;
        }
        if (const auto reference = sweep->referenceGiven()) {
            document.referenceOhm = reference;
        }
    }
    // Checked once everything is merged, so a clash between the file's bands and typed limits
    // shows up as well.
    if (const std::string problem = bandProblem(document); !problem.empty()) {
        throw UsageError(problem);
    }
    // A data set supplies its own band and tau, so its input is not derived from the document.
    // Otherwise a band is required, and tau too unless a search is to find it.
    if (!source.input.dataSet) {
        if (document.bands.empty() || (design.use == OptionUse::design && !document.tau)) {
            throw UsageError(design.name + tr(": the design file gives no band or no tau"));
        }
        source.input = designInputOf(document);
        if (fromFile) {
            // The file's name, without its folder, as the outputs name it.
            const std::size_t folderEnd = design.name.find_last_of(folderSeparators);
            // "sets/beam.lpda" becomes "beam.lpda"; a name without a folder is taken whole.
            source.input.documentName =
                folderEnd == std::string::npos ? design.name : design.name.substr(folderEnd + 1);
            // True while the spacing factor is the file's own affair; a typed --spacing makes it
            // the user's.
            source.input.spacingFromDocument = !given(design.spacingOption);
        }
    }
    // Set at the end because designInputOf replaces the whole input above, and set for a data set
    // too, whose spacing the document does not hold.
    source.input.guide = design.guide;
    return source;
}

// The options are moved to their group after the builder has declared them, since neither the
// pointer nor the name is there before.
void addMount(CLI::App* command, BuilderArguments& builder) {
    builder.addMount(command);
    builder.mountOption->group(builderGroup());
    command->get_option("--clamp-mm")->group(builderGroup());
}

// The target keeps the caller's value when the option is not typed, so an empty string can mean
// that no such output is wanted.
CLI::Option* addOutput(CLI::App* command, const std::string& name, std::string& target,
                       const std::string& help, const std::string& typeName, bool standardOutput) {
    return command->add_option(name, target, help)
        ->type_name(typeName)
        ->check(outputFileName(standardOutput))
        ->group(outputGroup());
}

// Leaves standardOutput at its default of false, so "-" is refused as a file name.
CLI::Option* addSaveDesign(CLI::App* command, std::string& target) {
    return addOutput(command, "--save-design", target,
                     tr("write the design in force as a design file (NAME.lpda), which every "
                        "subcommand takes as its NAME"),
                     "FILE.lpda");
}

CLI::Option* addOutputFlag(CLI::App* command, const std::string& name, bool& target,
                           const std::string& help) {
    return command->add_flag(name, target, help)->group(outputGroup());
}

}  // namespace lpda::cli
