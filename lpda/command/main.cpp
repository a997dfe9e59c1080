// lpda: the command-line companion of lpdacalc. The cut list of a design, its NEC-2 deck, and
// its simulation with nec2c, computed by the same model functions as lpdacalc's screens.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "console/replace_file.h"
#include "console/standard_output.h"
#include "console/translation.h"
#include "lpda/antenna/design_input.h"
#include "lpda/antenna/table.h"
#include "lpda/command/builder_options.h"
#include "lpda/command/lpda_system.h"
#include "lpda/command/optimise_command.h"
#include "lpda/command/option_checks.h"
#include "lpda/command/serve_command.h"
#include "lpda/evaluation/fine_sweep.h"
#include "lpda/evaluation/run_control.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/evaluation/touchstone.h"
#include "lpda/output/plot.h"
#include "lpda/output/sheet.h"
#include "nec/nec_runner.h"
#include "nec/run_estimate.h"

#ifndef LPDA_VERSION
#define LPDA_VERSION "0"
#endif

namespace {

using namespace lpda;
using namespace lpda::cli;

constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

/// The design options of every subcommand.
struct DesignArguments {
    std::string name;
    double lowerMHz = 0;
    double upperMHz = 0;
    double factor = 0;
    double spacing = 0;
    std::string dual;
    bool guide = false;
    std::string series = "classic";
    CLI::Option* nameOption = nullptr;
    CLI::Option* lowerOption = nullptr;
    CLI::Option* upperOption = nullptr;
    CLI::Option* factorOption = nullptr;
    CLI::Option* spacingOption = nullptr;
    CLI::Option* dualOption = nullptr;

    void add(CLI::App* command) {
        nameOption = command->add_option(
            "NAME", name,
            tr("data set, as lpdacalc's load dialog takes it: ini is INI.DAT, sets/ini is "
               "sets/INI.DAT"));
        lowerOption = command->add_option("--lower", lowerMHz, tr("lower limit frequency"))
                          ->type_name("MHZ")
                          ->check(decimalNumber());
        upperOption = command->add_option("--upper", upperMHz, tr("upper limit frequency"))
                          ->type_name("MHZ")
                          ->check(decimalNumber());
        factorOption =
            command->add_option("--factor", factor, tr("shortening factor (at most .989)"))
                ->type_name("TAU")
                ->check(decimalNumber());
        spacingOption =
            command
                ->add_option(
                    "--spacing", spacing,
                    tr("spacing factor, at most .19; none (or 0 and below): the guide value"))
                ->type_name("SIGMA")
                ->check(decimalNumber());
        dualOption = command->add_option("--dual", dual, tr("dual band: j or n (default n)"))
                         ->type_name("j|n")
                         ->check(CLI::IsMember({"j", "n"}));
        command->add_flag(
            "--guide", guide,
            tr("use the spacing guide value whatever the data set or --spacing says"));
        command
            ->add_option("--series", series,
                         tr("element series: classic (lpdacalc's, the default) or carrel (every "
                            "length and spacing tau times the previous one; single band only)"))
            ->type_name("classic|carrel")
            ->check(CLI::IsMember({"classic", "carrel"}));
        for (auto* option : {lowerOption, upperOption, factorOption, spacingOption, dualOption}) {
            nameOption->excludes(option);
        }
        lowerOption->needs(upperOption)->needs(factorOption);
        upperOption->needs(lowerOption);
        factorOption->needs(lowerOption);
        spacingOption->needs(lowerOption);
        dualOption->needs(lowerOption);
    }

    DesignInput input() const {
        DesignInput result;
        if (nameOption->count() > 0) {
            result.dataSet = name;
        }
        if (lowerOption->count() > 0) {
            result.lowerMHz = lowerMHz;
            result.upperMHz = upperMHz;
            result.shorteningFactor = factor;
        }
        if (spacingOption->count() > 0) {
            result.spacingFactor = spacing;
        }
        if (dualOption->count() > 0) {
            result.dualBand = dual;
        }
        result.guide = guide;
        result.series = seriesNamed(series).value_or(Series::classic);
        return result;
    }

    bool given() const { return nameOption->count() > 0 || lowerOption->count() > 0; }
};

/// The modelling options of `nec` and `simulate`.
struct ModelArguments {
    double diameterMm = 0;
    double feederOhm = 0;
    std::string termination = "short";
    int points = 0;
    double stubCm = 0;
    CLI::Option* diameterOption = nullptr;
    CLI::Option* stubOption = nullptr;
    CLI::Option* feederOption = nullptr;
    CLI::Option* pointsOption = nullptr;
    BuilderArguments builder;
    std::string ground = "free";
    double heightM = 0;
    CLI::Option* heightOption = nullptr;

    void add(CLI::App* command) {
        std::vector<std::string> groundChoices;
        for (const auto& choice : nec::grounds()) {
            groundChoices.push_back(choice.name);
        }
        command
            ->add_option("--ground", ground,
                         tr("the ground under the antenna (default free: free space): perfect, or "
                            "real ground by NEC's Sommerfeld-Norton method: average (permittivity "
                            "13, 0.005 S/m), poor (5, 0.001 S/m), good (20, 0.0303 S/m), sea (81, "
                            "5 S/m), fresh-water (80, 0.001 S/m)"))
            ->type_name(nec::groundNames())
            ->check(CLI::IsMember(groundChoices));
        heightOption =
            command->add_option("--height", heightM, tr("the boom's height over the ground"))
                ->type_name("M")
                ->check(decimalNumber());
        diameterOption =
            command
                ->add_option("--diameter", diameterMm,
                             tr("element diameter; default 5 mm x sqrt(centre wavelength / 1 m)"))
                ->type_name("MM")
                ->check(elementDiameter());
        feederOption = command
                           ->add_option("--feeder-ohm", feederOhm,
                                        tr("impedance of the boom line; default: the value that "
                                           "gives 50 ohm at the feed point"))
                           ->type_name("Z")
                           ->check(decimalNumber());
        command
            ->add_option("--termination", termination,
                         tr("behind the longest element: short (a shorted stub of an eighth of the "
                            "longest wavelength, the default), resistor (a matched load) or open"))
            ->type_name("short|resistor|open")
            ->check(CLI::IsMember({"short", "resistor", "open"}));
        stubOption = command
                         ->add_option("--stub-cm", stubCm,
                                      tr("length of the stub (or the load's line) behind the "
                                         "longest element; default an eighth of the longest "
                                         "wavelength"))
                         ->type_name("CM")
                         ->check(CLI::PositiveNumber);
        pointsOption = command
                           ->add_option("--points", points,
                                        tr("frequency points per band; default: at most 1 % of the "
                                           "centre frequency apart, at least 11, then the fine "
                                           "sweep; given: a plain grid of N points"))
                           ->type_name("N")
                           ->check(decimalWholeNumber())
                           ->check(CLI::Range(1, 10000));
        builder.addFeed(command);
        builder.addBoom(command);
        builder.addTaper(command);
    }

    nec::ModelOptions options() const {
        nec::ModelOptions result;
        if (diameterOption->count() > 0) {
            result.diameterMm = diameterMm;
        }
        if (feederOption->count() > 0) {
            result.feederOhm = feederOhm;
        }
        if (pointsOption->count() > 0) {
            result.pointsPerBand = points;
        }
        if (stubOption->count() > 0) {
            result.stubLengthM = stubCm / 100;
        }
        result.ground = ground;
        if (heightOption->count() > 0) {
            result.heightM = heightM;
        }
        result.termination = termination == "resistor" ? nec::Termination::resistor
                             : termination == "open"   ? nec::Termination::open
                                                       : nec::Termination::shortedStub;
        builder.applyTo(result);
        return result;
    }
};

void fail(const std::string& message) {
    std::cerr << "lpda: " << message << '\n';
}

/// Writes to the file, or to standard output for "-" or none.
void writeResult(const std::string& file, const std::string& text) {
    if (file.empty() || file == "-") {
        std::cout << text << std::flush;
        if (!std::cout) {
            throw std::runtime_error(tr("cannot write to standard output"));
        }
        return;
    }
    // A new file renamed into place: never written through a link, an old one replaced only
    // by the whole text.
    const std::string problem = replaceFile(file, ".lpda-", [&text](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size()
                   ? std::string()
                   : std::string(tr("the text was not written whole"));
    });
    if (!problem.empty()) {
        throw std::runtime_error(problem);
    }
}

/// A progress bar on standard error, shown when it is a terminal and the sweep takes longer
/// than a second.
class ProgressBar {
  public:
    ProgressBar() : terminal_(standardErrorIsTerminal()) {}
    ~ProgressBar() { finish(); }

    void update(int done, int total) {
        if (!terminal_) {
            return;
        }
        if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) {
            return;
        }
        if (shown_ && done == lastDone_) {
            return;
        }
        shown_ = true;
        lastDone_ = done;
        constexpr int width = 40;
        const int filled = total > 0 ? done * width / total : width;
        std::fprintf(stderr, "\r[%s%s] %d/%d %s", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), done, total,
                     tr("frequencies").c_str());
        std::fflush(stderr);
    }

    void finish() {
        if (shown_) {
            std::fprintf(stderr, "\r%*s\r", 70, "");
            std::fflush(stderr);
            shown_ = false;
        }
    }

  private:
    bool terminal_;
    bool shown_ = false;
    int lastDone_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

/// The design, with the note on its spacing factor where lpdacalc's Enter would take another.
Design designOf(const DesignArguments& arguments) {
    Design design = designFor(arguments.input());
    if (const auto notice = spacingNotice(design)) {
        std::cerr << "lpda: " << *notice << '\n';
    }
    return design;
}

int runTable(const DesignArguments& design, bool csv, bool json, const BuilderArguments& builder,
             std::optional<double> diameterMm) {
    const Design computed = designOf(design);
    const CutListOptions options = cutListOptions(computed, builder, diameterMm);
    writeResult("", csv    ? tableCsv(computed, options)
                    : json ? tableJson(computed, options)
                           : tableText(computed, options));
    return 0;
}

int runNec(const DesignArguments& design, const ModelArguments& model, const std::string& file) {
    const Design computed = designOf(design);
    const nec::Model necModel =
        nec::buildModel(computed.parameters, computed.result, model.options());
    writeResult(file, nec::deckText(necModel, designComments(computed), necModel.sweeps));
    return 0;
}

/// The figures of every point, the fine sweep's added ones among them, and the band of each.
struct SweepRefinement {
    std::vector<nec::Performance> performances;
    std::vector<int> sweepOfPoint;
    std::optional<FineSweepOutcome> outcome;  // none for the plain grid of --points
};

/// The fine sweep after the regular points, unless --points asked for a plain grid.
SweepRefinement refineOrKeep(const nec::Model& model, const std::vector<std::string>& comments,
                             const nec::RunSettings& settings,
                             const std::vector<nec::Performance>& regular, double referenceOhm) {
    std::vector<std::vector<nec::Performance>> bands;
    std::size_t next = 0;
    for (const auto& sweep : model.sweeps) {
        const auto end = std::min(regular.size(), next + static_cast<std::size_t>(sweep.points));
        bands.emplace_back(regular.begin() + static_cast<std::ptrdiff_t>(next),
                           regular.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
    }
    SweepRefinement refinement;
    if (model.pointsAreDefault) {
        const bool overGround = !model.ground.isFree();
        const Evaluator evaluate = [&](const std::vector<double>& frequenciesMHz) {
            nec::Model points = model;
            points.sweeps.clear();
            for (const double mhz : frequenciesMHz) {
                points.sweeps.push_back({mhz, 0, 1});
            }
            return performancesOf(nec::simulate(points, comments, settings), referenceOhm,
                                  overGround);
        };
        refinement.outcome = refineSweep(bands, evaluate, FineSweepSettings{});
    }
    for (std::size_t band = 0; band < bands.size(); ++band) {
        refinement.performances.insert(refinement.performances.end(), bands[band].begin(),
                                       bands[band].end());
        refinement.sweepOfPoint.insert(refinement.sweepOfPoint.end(), bands[band].size(),
                                       static_cast<int>(band));
    }
    return refinement;
}

/// The plot of a simulation: every point with its band, the pattern at the centre.
PlotData plotDataFor(const Design& computed, const nec::Model& necModel,
                     const std::vector<nec::FrequencyResult>& results,
                     const std::vector<nec::Performance>& regular, const SweepRefinement& refined,
                     double referenceOhm, const std::vector<MeasuredPoint>& measured) {
    const bool overGround = !necModel.ground.isFree();
    PlotData data;
    data.title = designTitle(computed) + ", " + std::to_string(computed.result.elementCount) +
                 tr(" elements: NEC-2 (nec2c)");
    data.performances = refined.performances;
    data.sweepOfPoint = refined.sweepOfPoint;
    data.estimateDbd = computed.result.gainDbd;
    data.referenceOhm = referenceOhm;
    const std::size_t centre = centreIndex(computed, regular);
    data.patternMHz = regular.at(centre).frequencyMHz;
    data.overGround = overGround;
    if (overGround) {
        data.elevationCut = results.at(centre).pattern;
        data.pattern = nec::azimuthCut(results.at(centre).sphere, 90 - regular[centre].takeoffDeg);
        data.groundText = necModel.ground.name + tr(" ground, boom ") +
                          nec::numberText(necModel.heightM) + tr(" m high");
    } else {
        data.pattern = results.at(centre).pattern;
    }
    data.measured = measured;
    return data;
}

/// How nec2c runs: in parallel, within the time and silence limits; a note on standard error
/// when a large run will take a while.
nec::RunSettings runSettingsFor(const nec::Model& necModel, const std::filesystem::path& nec2c,
                                int jobs, double timeLimitSeconds) {
    nec::RunSettings settings;
    settings.nec2c = nec2c;
    settings.parallelRuns =
        jobs > 0 ? jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    settings.timeLimit = nec::limitOfSeconds(timeLimitSeconds);
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    settings.silenceLimit =
        nec::silenceLimitFor(necModel.segmentCount(), settings.parallelRuns, cores);
    if (standardErrorIsTerminal()) {
        std::cerr << runTimeNote(necModel, settings.parallelRuns, cores) << std::flush;
    }
    return settings;
}

/// What `simulate` writes and reads besides its report.
struct SimulateFiles {
    std::string plot;
    std::string s1p;       // the simulated reflection, Touchstone
    std::string measured;  // a VNA's Touchstone file to show beside the model
};

int runSimulate(const DesignArguments& design, const ModelArguments& model,
                std::optional<double> givenReferenceOhm, bool csv, const SimulateFiles& files,
                int jobs, double timeLimitSeconds, bool timing) {
    const auto started = std::chrono::steady_clock::now();
    const Design computed = designOf(design);
    const nec::Model necModel =
        nec::buildModel(computed.parameters, computed.result, model.options());
    const double referenceOhm = givenReferenceOhm.value_or(necModel.targetFeedOhm);
    const std::optional<Reflections> reflections =
        files.measured.empty() ? std::nullopt : std::optional(readTouchstoneFile(files.measured));
    if (!(referenceOhm > 0)) {
        throw std::runtime_error(tr("--z0 must be positive"));
    }
    // A file that cannot be written is said now, not after the simulation.
    for (const std::string& file : {files.plot, files.s1p}) {
        if (const std::string problem =
                file.empty() ? std::string() : replaceableFileProblem(file, ".lpda-");
            !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    const auto nec2c = nec::findOnPath("nec2c");
    if (!nec2c) {
        throw std::runtime_error(
            tr("nec2c not found on PATH; lpda simulate needs it: install the Debian package nec2c "
               "(apt install nec2c)"));
    }
    nec::RunSettings settings = runSettingsFor(necModel, *nec2c, jobs, timeLimitSeconds);
    ProgressBar bar;
    settings.progress = [&bar](int done, int total) { bar.update(done, total); };
    const auto comments = designComments(computed);
    const auto results = nec::simulate(necModel, comments, settings);
    const bool overGround = !necModel.ground.isFree();
    const auto regular = performancesOf(results, referenceOhm, overGround);
    SweepRefinement refined = refineOrKeep(necModel, comments, settings, regular, referenceOhm);
    bar.finish();
    const auto& performances = refined.performances;
    std::vector<MeasuredPoint> measured;
    if (reflections) {
        measured = measuredWithin(measuredPoints(*reflections, referenceOhm), necModel.sweeps);
        if (measured.empty()) {
            std::cerr << "lpda: " << files.measured
                      << tr(": no measured point lies within the band") << '\n';
        }
    }
    if (csv) {
        for (const auto& line : nec::choiceLines(necModel)) {
            std::cerr << "lpda: model: " << line << '\n';
        }
        writeResult("", simulationCsv(performances, measured));
    } else {
        writeResult("", simulationText(computed, necModel, performances, referenceOhm, measured,
                                       refined.outcome ? &*refined.outcome : nullptr) +
                            modelCutList(computed, necModel, model.builder));
    }
    if (!files.s1p.empty()) {
        const EnglishOnly english;  // a file for other programs
        writeResult(files.s1p,
                    touchstoneText(simulatedReflections(performances, referenceOhm),
                                   {"lpda simulate: " + designTitle(computed),
                                    "NEC-2 (nec2c): the reflection at the feed point against " +
                                        nec::numberText(referenceOhm) + " ohm"}));
    }
    const std::string& plotFile = files.plot;
    if (!plotFile.empty()) {
        writePlot(plotFile, plotDataFor(computed, necModel, results, regular, refined, referenceOhm,
                                        measured));
    }
    if (timing) {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr,
                     "lpda: timing: wall %.3f s, lpda CPU %.3f s, nec2c CPU %.3f s in %zu runs\n",
                     wall, cpuSecondsOfSelf(), cpuSecondsOfChildren(),
                     nec::splitSweeps(necModel.sweeps, settings.parallelRuns).size());
    }
    return 0;
}

/// What `sheet` writes, and on which paper.
struct SheetFiles {
    std::string pdf;
    std::string svg;  // page 1 as a picture
    std::string paper = "a4";
};

/// The command that made a sheet, the program by its name alone.
std::vector<std::string> commandLineOf(int argc, char** argv) {
    std::vector<std::string> command(argv, argv + argc);
    if (!command.empty()) {
        command.front() = std::filesystem::path(command.front()).filename().string();
    }
    return command;
}

int runSheet(const DesignArguments& design, const ModelArguments& model,
             std::optional<double> givenReferenceOhm, const SheetFiles& files, int jobs,
             double timeLimitSeconds, const std::vector<std::string>& command) {
    const Design computed = designFor(design.input());
    const nec::Model necModel =
        nec::buildModel(computed.parameters, computed.result, model.options());
    const double referenceOhm = givenReferenceOhm.value_or(necModel.targetFeedOhm);
    if (!(referenceOhm > 0)) {
        throw std::runtime_error(tr("--z0 must be positive"));
    }
    const std::optional<double> diameterMm =
        model.diameterOption->count() > 0 ? std::optional(model.diameterMm) : std::nullopt;
    // A file that cannot be written is said now, not after the simulation.
    for (const std::string& file : {files.pdf, files.svg}) {
        if (const std::string problem =
                file.empty() ? std::string() : replaceableFileProblem(file, ".lpda-");
            !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    SheetContent content{
        computed,
        sheetCutList(cutListOptions(computed, model.builder, diameterMm), necModel),
        necModel,
        std::nullopt,
        "",
        files.paper == "letter" ? Paper::letter : Paper::a4,
        std::string("lpda ") + LPDA_VERSION + ", " + sheetDate() + tr(", made by: ") +
            commandText(command)};
    if (!files.pdf.empty()) {
        if (const auto nec2c = nec::findOnPath("nec2c")) {
            nec::RunSettings settings = runSettingsFor(necModel, *nec2c, jobs, timeLimitSeconds);
            ProgressBar bar;
            settings.progress = [&bar](int done, int total) { bar.update(done, total); };
            const auto comments = designComments(computed);
            const auto results = nec::simulate(necModel, comments, settings);
            const auto regular = performancesOf(results, referenceOhm, !necModel.ground.isFree());
            const SweepRefinement refined =
                refineOrKeep(necModel, comments, settings, regular, referenceOhm);
            bar.finish();
            content.simulation = SheetSimulation{
                plotDataFor(computed, necModel, results, regular, refined, referenceOhm, {}),
                summaryOf(simulationText(computed, necModel, refined.performances, referenceOhm, {},
                                         refined.outcome ? &*refined.outcome : nullptr))};
        } else {
            content.withoutSimulation =
                tr("No page 2 (what the antenna will do): nec2c is not on PATH; install the Debian "
                   "package nec2c (apt install nec2c) and make the sheet again.");
            std::cerr << "lpda: " << tr("nec2c not found on PATH: the sheet has page 1 alone")
                      << '\n';
        }
        writeSheetFile(files.pdf, sheetPdf(content));
    }
    if (!files.svg.empty()) {
        writeSheetFile(files.svg, sheetSvg(content));
    }
    return 0;
}

}  // namespace

static int runCommandLine(int argc, char** argv) {
    CLI::App app{
        tr("lpda: the command-line companion of lpdacalc, the designer of log-periodic dipole "
           "antennas. It prints a design's cut list, writes its NEC-2 deck and simulates it with "
           "nec2c, with the same numbers as lpdacalc's result screen.\n\n"
           "A design is a data set NAME or --lower MHZ --upper MHZ --factor TAU [--spacing SIGMA] "
           "[--dual j|n]. Exit status: 0 success, 1 a failed run, 2 a usage error, 128 + N "
           "interrupted by signal N."),
        "lpda"};
    // CLI11's own words of the help in the chosen language too; "Subcommands" stays, as the
    // manual page's sections are found by it.
    for (const char* label : {N_("Usage"), N_("OPTIONS"), N_("Positionals"), N_("REQUIRED"),
                              N_("Needs"), N_("Excludes")}) {
        app.get_formatter()->label(label, tr(label));
    }
    app.option_defaults()->group(tr("Options"));
    app.set_help_flag("-h,--help", tr("Print this help message and exit"));
    app.set_version_flag("--version", std::string("lpda ") + LPDA_VERSION,
                         tr("print the version and exit"));
    app.require_subcommand(1);
    app.fallthrough(false);

    auto* table =
        app.add_subcommand("table", tr("the design as a table (or a CSV cut list, or JSON)"));
    DesignArguments tableDesign;
    tableDesign.add(table);
    bool tableCsvFlag = false;
    bool tableJsonFlag = false;
    auto* csvOption = table->add_flag(
        "--csv", tableCsvFlag,
        tr("a cut list: ") + "element,half_length_cm,full_length_cm,spacing_cm,position_cm");
    table
        ->add_flag("--json", tableJsonFlag,
                   tr("inputs, spacing factor and its source, header values, elements"))
        ->excludes(csvOption);
    BuilderArguments tableBuilder;
    tableBuilder.addBoom(table);
    tableBuilder.addMount(table);
    tableBuilder.addTaper(table);
    tableBuilder.boomOption->needs(tableBuilder.mountOption);
    double tableDiameterMm = 0;
    auto* tableDiameter =
        table->add_option("--diameter", tableDiameterMm, tr("element 1's diameter, for the taper"))
            ->type_name("MM");

    auto* necCommand = app.add_subcommand("nec", tr("the NEC-2 card deck of the design"));
    DesignArguments necDesign;
    necDesign.add(necCommand);
    ModelArguments necModel;
    necModel.add(necCommand);
    std::string deckFile;
    necCommand
        ->add_option("-o,--output", deckFile,
                     tr("write the deck to FILE (default: standard "
                        "output)"))
        ->type_name("FILE")
        ->check(outputFileName(true));

    auto* simulate = app.add_subcommand(
        "simulate",
        tr("simulate the design with nec2c: impedance, SWR, gain, F/B and beam width of the "
           "forward "
           "lobe, the strongest direction over the sphere, over ground the take-off angle"));
    DesignArguments simulateDesign;
    simulateDesign.add(simulate);
    ModelArguments simulateModel;
    simulateModel.add(simulate);
    double referenceOhm = 50;
    bool simulateCsvFlag = false;
    SimulateFiles simulateFiles;
    std::string& plotFile = simulateFiles.plot;
    int jobs = 0;
    double timeLimitSeconds = INFINITY;
    bool timing = false;
    auto* referenceOption =
        simulate
            ->add_option("--z0", referenceOhm,
                         tr("reference impedance of the SWR and of --s1p (default: --feed-ohm)"))
            ->type_name("OHM")
            ->check(referenceImpedance());
    simulateModel.builder.addMount(simulate);
    simulate
        ->add_option("--s1p", simulateFiles.s1p,
                     tr("write the simulated reflection as Touchstone 1.1 (# MHZ S RI R z0)"))
        ->type_name("FILE")
        ->check(outputFileName(false));
    simulate
        ->add_option("--measured", simulateFiles.measured,
                     tr("a VNA's Touchstone file (.s1p, any unit, RI, MA or DB, any R): its SWR, R "
                        "and X beside the model in the table, the CSV and the plot"))
        ->type_name("FILE.s1p");
    simulate->add_flag("--csv", simulateCsvFlag,
                       ("frequency_mhz,r_ohm,x_ohm,swr,gain_dbi,gain_dbd,front_to_back_db,"
                        "beamwidth_deg,max_gain_dbi,max_azimuth_deg,max_elevation_deg,"
                        "beam_forward,takeoff_deg,added"));
    simulate
        ->add_option("--plot", plotFile,
                     tr("write a PNG: gain and SWR over frequency, the pattern at the centre, the "
                        "Smith chart, and over ground the vertical cut"))
        ->type_name("FILE.png")
        ->check(outputFileName(false));
    simulate->add_option("--jobs", jobs, tr("nec2c runs at once (default: one per core)"))
        ->type_name("N")
        ->check(decimalWholeNumber())
        ->check(CLI::Range(1, 1024));
    simulate
        ->add_option(
            "--time-limit", timeLimitSeconds,
            tr("stop nec2c after this many seconds in all (default: no limit; a nec2c that "
               "finishes no frequency for ten minutes, longer for a large model, is "
               "stopped)"))
        ->type_name("SECONDS")
        ->check(CLI::Validator(secondsCheck, ""));
    simulate->add_flag(
        "--timing", timing,
        tr("report wall time and the CPU time of lpda and of nec2c on standard error"));

    auto* sheet = app.add_subcommand(
        "sheet",
        tr("the build sheet as a PDF: the top view to scale, the cut list, the materials and the "
           "inputs; with nec2c a second page of what the antenna will do (simulate's plot and "
           "summary)"));
    DesignArguments sheetDesign;
    sheetDesign.add(sheet);
    ModelArguments sheetModel;
    sheetModel.add(sheet);
    sheetModel.builder.addMount(sheet);
    SheetFiles sheetFiles;
    double sheetReferenceOhm = 50;
    int sheetJobs = 0;
    double sheetTimeLimitSeconds = INFINITY;
    auto* sheetPdfOption =
        sheet->add_option("-o,--output", sheetFiles.pdf, tr("write the sheet as a PDF"))
            ->type_name("FILE.pdf")
            ->check(outputFileName(false));
    auto* sheetSvgOption =
        sheet->add_option("--svg", sheetFiles.svg, tr("write page 1 as an SVG picture"))
            ->type_name("FILE.svg")
            ->check(outputFileName(false));
    sheet->add_option("--paper", sheetFiles.paper, tr("the paper: a4 (the default) or US letter"))
        ->type_name("a4|letter")
        ->check(CLI::IsMember({"a4", "letter"}));
    auto* sheetReferenceOption =
        sheet
            ->add_option("--z0", sheetReferenceOhm,
                         tr("reference impedance of the SWR on page 2 (default: --feed-ohm)"))
            ->type_name("OHM");
    sheet->add_option("--jobs", sheetJobs, tr("nec2c runs at once (default: one per core)"))
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    sheet
        ->add_option(
            "--time-limit", sheetTimeLimitSeconds,
            tr("stop nec2c after this many seconds in all (default: no limit; as simulate)"))
        ->type_name("SECONDS")
        ->check(CLI::Validator(secondsCheck, ""));

    auto* optimise = app.add_subcommand(
        "optimise",
        tr("find the design of the highest worst-case forward gain over a band (or, with --goal "
           "flat, the flattest gain) whose SWR and F/B hold over the whole band, with nec2c in the "
           "loop.\n\nThe band comes from a data set NAME (a dual-band set: its lower band alone) "
           "or "
           "--lower and --upper. Variables, each fixed by a VALUE or bounded by MIN:MAX: --tau "
           "(default .8:.97), --sigma (.05:.19), --feeder-ohm (50:250), --stub-cm (2 % to 25 % of "
           "the longest wavelength; fixed at an eighth unless --termination short), and the "
           "series (--series classic, carrel or any: both searched, the better reported).\n\n"
           "The search: a grid over tau x sigma for each series (--grid), the feeder from the 50 "
           "ohm feed relation, the stub in the middle of its bounds, then NLopt's Subplex over "
           "every "
           "free variable from the "
           "best grid designs (--starts, --evaluations each). A design that breaks a constraint "
           "counts its excess (SWR above --max-swr, F/B below --min-fb in tens of dB, the boom's "
           "excess over --max-boom as a share of it, elements over --max-elements) ten dB a unit "
           "against its gain; any design that holds every constraint ranks above every one that "
           "does not, the closest miss first among those. Each design is evaluated once (a cache) "
           "on a sweep at most 2 % of the centre apart (--search-points), several side by side; "
           "the best are then checked on a fine sweep at most 0.2 % apart (ten at most, no two "
           "close neighbours), and what it breaks is reported. The search is deterministic: the "
           "same "
           "inputs and --seed give the same "
           "result.\n\nExit status: 0 the goal met, 3 no design in reach meets the constraints "
           "(the closest printed), 1 a failed run, 2 a usage error."));
    OptimiseOptions optimiseOptions;
    std::string optimiseName;
    double optimiseLower = 0;
    double optimiseUpper = 0;
    std::string tauText, sigmaText, feederText, stubText, goalText = "gain";
    double maxBoomCm = 0;
    int maxElements = 0;
    auto* optimiseNameOption =
        optimise->add_option("NAME", optimiseName, tr("data set whose band is searched"));
    auto* optimiseLowerOption =
        optimise->add_option("--lower", optimiseLower, tr("lower limit frequency"))
            ->type_name("MHZ");
    auto* optimiseUpperOption =
        optimise->add_option("--upper", optimiseUpper, tr("upper limit frequency"))
            ->type_name("MHZ");
    optimiseNameOption->excludes(optimiseLowerOption)->excludes(optimiseUpperOption);
    optimiseLowerOption->needs(optimiseUpperOption);
    optimiseUpperOption->needs(optimiseLowerOption);
    optimise->add_option("--series", optimiseOptions.series, tr("classic, carrel or any (default)"))
        ->type_name("classic|carrel|any")
        ->check(CLI::IsMember({"classic", "carrel", "any"}));
    auto* tauOption =
        optimise->add_option("--tau", tauText, tr("shortening factor: VALUE or MIN:MAX"))
            ->type_name("T|MIN:MAX");
    auto* sigmaOption =
        optimise->add_option("--sigma", sigmaText, tr("spacing factor: VALUE or MIN:MAX"))
            ->type_name("S|MIN:MAX");
    auto* feederOption =
        optimise
            ->add_option("--feeder-ohm", feederText, tr("boom line impedance: VALUE or MIN:MAX"))
            ->type_name("Z|MIN:MAX");
    auto* stubOption = optimise
                           ->add_option("--stub-cm", stubText,
                                        tr("stub behind the longest element: VALUE or MIN:MAX"))
                           ->type_name("CM|MIN:MAX");
    std::string optimiseTermination = "resistor";
    double optimiseDiameter = 0;
    auto* optimiseDiameterOption =
        optimise
            ->add_option("--diameter", optimiseDiameter,
                         tr("element diameter; default 5 mm x sqrt(centre wavelength / 1 m)"))
            ->type_name("MM");
    optimise
        ->add_option("--termination", optimiseTermination,
                     tr("behind the longest element: resistor (a matched load, the default here: a "
                        "reactive one puts narrow resonances into wide designs), short (a shorted "
                        "stub, whose length --stub-cm then searches) or open"))
        ->type_name("short|resistor|open")
        ->check(CLI::IsMember({"short", "resistor", "open"}));
    optimise
        ->add_option("--z0", optimiseOptions.referenceOhm,
                     tr("reference impedance of the SWR (default 50)"))
        ->type_name("OHM");
    optimise
        ->add_option("--goal", goalText,
                     tr("gain (the highest worst-case forward gain, the default) or flat (the "
                        "least spread)"))
        ->type_name("gain|flat")
        ->check(CLI::IsMember({"gain", "flat"}));
    optimise
        ->add_option("--max-swr", optimiseOptions.goal.maxSwr,
                     tr("highest SWR allowed over the band (default 2)"))
        ->type_name("SWR");
    optimise
        ->add_option("--min-fb", optimiseOptions.goal.minFrontToBackDb,
                     tr("lowest front-to-back ratio allowed (default 15)"))
        ->type_name("DB");
    auto* maxBoomOption = optimise->add_option("--max-boom", maxBoomCm, tr("longest boom allowed"))
                              ->type_name("CM")
                              ->check(CLI::PositiveNumber);
    auto* maxElementsOption =
        optimise->add_option("--max-elements", maxElements, tr("most elements allowed"))
            ->type_name("N")
            ->check(CLI::Range(1, 23));
    optimise
        ->add_option("--grid", optimiseOptions.search.gridSteps,
                     tr("grid steps per axis of the global stage (default 5)"))
        ->type_name("N")
        ->check(CLI::Range(1, 50));
    optimise
        ->add_option("--starts", optimiseOptions.search.polishStarts,
                     tr("local searches per series (default 2)"))
        ->type_name("N")
        ->check(CLI::Range(0, 20));
    optimise
        ->add_option("--evaluations", optimiseOptions.search.polishBudget,
                     tr("designs per local search (default 40)"))
        ->type_name("N")
        ->check(CLI::Range(1, 10000));
    optimise
        ->add_option("--seed", optimiseOptions.search.seed,
                     tr("seed of NLopt's random numbers (default 1)"))
        ->type_name("N");
    int searchPoints = 0;
    auto* searchPointsOption = optimise
                                   ->add_option("--search-points", searchPoints,
                                                tr("frequencies per design during the search"))
                                   ->type_name("N")
                                   ->check(CLI::Range(1, 10000));
    optimise->add_flag("--map", optimiseOptions.map,
                       tr("evaluate a whole 25 x 25 grid over tau x sigma for the map"));
    optimise
        ->add_option("--plot", optimiseOptions.plotFile,
                     tr("write a PNG: the search map and the winner's gain and SWR"))
        ->type_name("FILE.png")
        ->check(outputFileName(false));
    optimise
        ->add_option("--save", optimiseOptions.saveName,
                     tr("write the winner as the data set NAME for lpdacalc (classic series only)"))
        ->type_name("NAME");
    optimise->add_option("--deck", optimiseOptions.deckFile, tr("write the winner's NEC-2 deck"))
        ->type_name("FILE")
        ->check(outputFileName(false));
    optimise->add_flag("--json", optimiseOptions.json, tr("everything as JSON"));
    optimise
        ->add_option("--jobs", optimiseOptions.jobs,
                     tr("nec2c runs at once (default: one per core)"))
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    optimise
        ->add_option("--time-limit", optimiseOptions.timeLimitSeconds,
                     tr("stop a nec2c run after this many seconds (default 600)"))
        ->type_name("SECONDS")
        ->check(CLI::Validator(secondsCheck, ""));
    optimise->add_flag(
        "--timing", optimiseOptions.timing,
        tr("report wall time and the CPU time of lpda and of nec2c on standard error"));

    auto* serve = app.add_subcommand(
        "serve", tr("the designer page in the browser: design, look at and take away an antenna "
                    "without a command line; runs until interrupted"));
    ServeOptions serveOptions;
    auto* servePortOption =
        serve
            ->add_option("--port", serveOptions.port,
                         tr("the port on 127.0.0.1 (default 8742, or the next free one above)"))
            ->type_name("N")
            ->check(CLI::Range(1, 65535));
    bool serveNoOpen = false;
    serve->add_flag("--no-open", serveNoOpen, tr("print the address only; open no browser"));

    auto* help = app.add_subcommand("help", tr("the help of a subcommand"));
    std::string helpTopic;
    help->add_option("SUBCOMMAND", helpTopic, tr("table, nec, simulate, sheet or optimise"));
    // A subcommand's help flag was copied from the program's before its group was named.
    for (auto* command : app.get_subcommands([](CLI::App*) { return true; })) {
        if (auto* flag = command->get_help_ptr()) {
            flag->group(tr("Options"));
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        fail(e.what());
        std::cerr << tr("Try 'lpda --help'.\n");
        return exitUsage;
    }

    try {
        if (help->parsed()) {
            if (helpTopic.empty()) {
                std::cout << app.help();
                return 0;
            }
            for (auto* command : {table, necCommand, simulate, sheet, optimise, serve}) {
                if (command->get_name() == helpTopic) {
                    std::cout << command->help("lpda");
                    return 0;
                }
            }
            fail(tr("no subcommand ") + helpTopic + tr(" (table, nec, simulate, sheet, optimise)"));
            return exitUsage;
        }
        for (const auto& [command, design] :
             {std::pair{table, &tableDesign}, std::pair{necCommand, &necDesign},
              std::pair{simulate, &simulateDesign}, std::pair{sheet, &sheetDesign}}) {
            if (command->parsed() && !design->given()) {
                fail(command->get_name() +
                     tr(": give a data set NAME or --lower, --upper and --factor"));
                std::cerr << tr("Try 'lpda help ") << command->get_name() << "'.\n";
                return exitUsage;
            }
        }
        if (optimise->parsed()) {
            if (optimiseNameOption->count() == 0 && optimiseLowerOption->count() == 0) {
                fail(tr("optimise: give a data set NAME or --lower and --upper"));
                std::cerr << tr("Try 'lpda help optimise'.\n");
                return exitUsage;
            }
            if (optimiseNameOption->count() > 0) {
                optimiseOptions.band.dataSet = optimiseName;
            } else {
                optimiseOptions.band.lowerMHz = optimiseLower;
                optimiseOptions.band.upperMHz = optimiseUpper;
            }
            for (const auto& [option, text, target] :
                 {std::tuple{tauOption, &tauText, &optimiseOptions.tau},
                  std::tuple{sigmaOption, &sigmaText, &optimiseOptions.sigma},
                  std::tuple{feederOption, &feederText, &optimiseOptions.feederOhm},
                  std::tuple{stubOption, &stubText, &optimiseOptions.stubCm}}) {
                if (option->count() > 0) {
                    *target = *text;
                }
            }
            if (optimiseDiameterOption->count() > 0) {
                optimiseOptions.model.diameterMm = optimiseDiameter;
            }
            optimiseOptions.model.termination =
                optimiseTermination == "resistor" ? nec::Termination::resistor
                : optimiseTermination == "open"   ? nec::Termination::open
                                                  : nec::Termination::shortedStub;
            optimiseOptions.goal.kind =
                goalText == "flat" ? GoalKind::flat : GoalKind::highestWorstGain;
            if (maxBoomOption->count() > 0) {
                optimiseOptions.goal.maxBoomCm = maxBoomCm;
            }
            if (maxElementsOption->count() > 0) {
                optimiseOptions.goal.maxElements = maxElements;
            }
            if (searchPointsOption->count() > 0) {
                optimiseOptions.searchPoints = searchPoints;
            }
            optimiseOptions.progressBar = standardErrorIsTerminal();
            try {
                return runStoppable([&] { return runOptimise(optimiseOptions); });
            } catch (const UsageError& error) {
                fail("optimise: " + std::string(error.what()));
                std::cerr << tr("Try 'lpda help optimise'.\n");
                return exitUsage;
            }
        }
        if (serve->parsed()) {
            serveOptions.portGiven = servePortOption->count() > 0;
            serveOptions.openBrowser = !serveNoOpen;
            return runServe(serveOptions);
        }
        if (table->parsed()) {
            return runTable(
                tableDesign, tableCsvFlag, tableJsonFlag, tableBuilder,
                tableDiameter->count() > 0 ? std::optional(tableDiameterMm) : std::nullopt);
        }
        if (necCommand->parsed()) {
            return runNec(necDesign, necModel, deckFile);
        }
        if (simulate->parsed()) {
            return runStoppable([&] {
                return runSimulate(
                    simulateDesign, simulateModel,
                    referenceOption->count() > 0 ? std::optional(referenceOhm) : std::nullopt,
                    simulateCsvFlag, simulateFiles, jobs, timeLimitSeconds, timing);
            });
        }
        if (sheet->parsed()) {
            if (sheetPdfOption->count() == 0 && sheetSvgOption->count() == 0) {
                fail(tr("sheet: give -o FILE.pdf, --svg FILE.svg or both"));
                std::cerr << tr("Try 'lpda help sheet'.\n");
                return exitUsage;
            }
            return runStoppable([&] {
                return runSheet(sheetDesign, sheetModel,
                                sheetReferenceOption->count() > 0 ? std::optional(sheetReferenceOhm)
                                                                  : std::nullopt,
                                sheetFiles, sheetJobs, sheetTimeLimitSeconds,
                                commandLineOf(argc, argv));
            });
        }
    } catch (const std::exception& error) {
        fail(error.what());
        return exitFailed;
    }
    return exitUsage;
}

// Every way out, --help and --version too, ends with standard output checked.
int main(int argc, char** argv) {
    lpda::setUpTranslation();
    return lpda::finishStandardOutput("lpda", runCommandLine(argc, argv));
}
