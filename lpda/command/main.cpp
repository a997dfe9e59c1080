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
#include "lpda/command/command_files.h"
#include "lpda/command/design_run.h"
#include "lpda/command/lpda_system.h"
#include "lpda/command/optimise_command.h"
#include "lpda/command/option_checks.h"
#include "lpda/command/option_groups.h"
#include "lpda/command/search_options.h"
#include "lpda/command/serve_command.h"
#include "lpda/command/sweep_refinement.h"
#include "lpda/evaluation/feeder_match.h"
#include "lpda/evaluation/fine_sweep.h"
#include "lpda/evaluation/run_control.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/evaluation/simulation_json.h"
#include "lpda/evaluation/touchstone.h"
#include "lpda/output/plot.h"
#include "lpda/output/sheet.h"
#include "nec/nec_runner.h"
#include "nec/run_estimate.h"

#ifndef LPDA_VERSION
// Stands in when the build passes no version; --version then prints "lpda 0".
#define LPDA_VERSION "0"
#endif

namespace {

using namespace lpda;
using namespace lpda::cli;

// The statuses the help text promises: 1 for a run that failed, 2 for a command line or design
// that cannot be used. An interrupted run gets 128 + N from runStoppable instead.
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

void fail(const std::string& message) {
    std::cerr << "lpda: " << message << '\n';
}

/// Writes to the file, or to standard output for "-" or none.
void writeResult(const std::string& file, const std::string& text) {
    if (file.empty() || file == "-") {
        // The flush comes before the check on purpose: buffered text has not met a full disk or a
        // closed pipe yet, and the stream would still look good.
        std::cout << text << std::flush;
        if (!std::cout) {
            throw std::runtime_error(tr("cannot write to standard output"));
        }
        return;
    }
    // A new file renamed into place: never written through a link, an old one replaced only
    // by the whole text.
    const std::string problem = replaceFile(file, ".lpda-", [&text](std::FILE* out) {
        // A short count means part of the text is missing, and the returned message makes
        // replaceFile report it. An empty text passes, since 0 bytes written equals its size of 0.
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
    // Whether there is a terminal is asked once, here. Without one, update returns at once and
    // shown_ stays false, so finish prints nothing either and a redirected standard error holds no
    // bar.
    ProgressBar() : terminal_(standardErrorIsTerminal()) {}
    // Clears the bar also when an exception leaves the run, so that the error message starts on an
    // empty line. After an explicit finish() this does nothing, because shown_ is false again.
    ~ProgressBar() { finish(); }

    void update(int done, int total) {
        if (!terminal_) {
            return;
        }
        // The one-second wait applies only until the bar is first drawn; after that every new
        // count is shown, however quickly it comes.
        if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) {
            return;
        }
        // A repeated count would draw the same bar again, so it is skipped.
        if (shown_ && done == lastDone_) {
            return;
        }
        shown_ = true;
        lastDone_ = done;
        constexpr int width = 40;
        // Integer division rounds down: 13 of 50 gives 13 * 40 / 50 = 10 marks and 30 blanks. A
        // total of 0 gives a full bar instead of a division by zero. A `done` above `total` would
        // make the count of blanks negative, so callers must keep it within.
        const int filled = total > 0 ? done * width / total : width;
        // The carriage return without a newline redraws the bar in place, on the line it already
        // occupies.
        std::fprintf(stderr, "\r[%s%s] %d/%d %s", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), done, total,
                     tr("frequencies").c_str());
        std::fflush(stderr);
    }

    void finish() {
        if (shown_) {
            // Writes 70 blanks over the bar and goes back to the first column. The bar with its
            // brackets takes 42 columns, which leaves 28 for the counts and the translated word; a
            // longer text would need a wider field here.
            std::fprintf(stderr, "\r%*s\r", 70, "");
            std::fflush(stderr);
            shown_ = false;
        }
    }

  private:
    bool terminal_;
    bool shown_ = false;
    int lastDone_ = -1;
    // The second before the first drawing counts from the construction of the bar, so it is built
    // just before the run and not at the start of the command.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

/// The design in force, as a document, and the design computed from it.
struct InForce {
    // The two belong together: inForce puts the computed design back into the document, so what
    // --save-design writes matches what was computed.
    DesignDocument document;
    Design design;
};

/// The design of the source, with the note on its spacing factor (where `notice`) when
/// lpdacalc's Enter would take another.
InForce inForce(const DesignSource& source, bool notice = true) {
    // The document is copied, so the source keeps the user's own values while the copy takes those
    // of the computed design.
    InForce result{source.document, designFor(source.input)};
    if (const auto note = spacingNotice(result.design); note && notice) {
        std::cerr << "lpda: " << *note << '\n';
    }
    // The band is checked only after the document has taken over the computed design, so the check
    // sees the values in force and not just those that were given.
    takeDesign(result.document, result.design);
    if (const std::string problem = bandProblem(result.document); !problem.empty()) {
        // Thrown as a usage error so that the command ends with status 2 and a pointer to its
        // help, not with 1 as a failed run does.
        throw UsageError(problem);
    }
    return result;
}

/// Says now, not after the work, when a file to write cannot be written.
void checkWritable(std::initializer_list<std::string> files) {
    for (const std::string& file : files) {
        // An empty name means that the option was not given and passes. The same ".lpda-" is
        // handed to the check as to replaceFile in writeResult, so both speak of the same kind of
        // temporary file. The first problem found ends the command.
        if (const std::string problem =
                file.empty() ? std::string() : replaceableFileProblem(file, ".lpda-");
            !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
}

/// --save-design's file, when given.
void saveDesign(const std::string& file, const DesignDocument& document) {
    // An empty name means no --save-design, so callers can call this without asking first.
    if (!file.empty()) {
        writeDesignFile(file, document);
    }
}

int runTable(const DesignSource& source, bool csv, bool json, const std::string& designFile) {
    // Both checks stand before the design is computed, so a clash or an unwritable file ends the
    // command before it has printed anything.
    refuseSharedFiles({{"NAME", source.file}}, {{"--save-design", designFile}});
    checkWritable({designFile});
    const InForce subject = inForce(source);
    const Design& computed = subject.design;
    const CutListOptions options = tableOptionsOf(subject.document, computed);
    // CSV is asked first and JSON second, with the text table as the fallback. The two flags
    // exclude each other on the command line, so the order decides nothing there.
    writeResult("", csv    ? tableCsv(computed, options)
                    : json ? tableJson(computed, options)
                           : tableText(computed, options));
    // The design file comes last: if standard output fails, writeResult throws and no design file
    // is written.
    saveDesign(designFile, subject.document);
    return 0;
}

int runNec(const DesignSource& source, const std::string& file, const std::string& designFile) {
    refuseSharedFiles({{"NAME", source.file}}, {{"-o", file}, {"--save-design", designFile}});
    checkWritable({designFile});
    const InForce subject = inForce(source);
    const Design& computed = subject.design;
    // The feeder is settled here, which may itself take a simulation when a feed is given, so this
    // step can be the slow one of a command that otherwise only writes text.
    const nec::Model necModel = modelForFeed(subject.document, computed);
    // The deck covers all the sweeps of the model. An empty name or "-" sends it to standard
    // output.
    writeResult(file, nec::deckText(necModel, designComments(computed), necModel.sweeps));
    saveDesign(designFile, subject.document);
    return 0;
}

/// How nec2c runs: in parallel, within the time and silence limits; a note on standard error
/// when a large run will take a while.
nec::RunSettings runSettingsFor(const nec::Model& necModel, const std::filesystem::path& nec2c,
                                int jobs, double timeLimitSeconds) {
    nec::RunSettings settings;
    settings.nec2c = nec2c;
    // The runs at once are fixed first, as the silence limit below and the time note are computed
    // from them. `jobs` may be 0 for one run per core; runsAtOnce turns it into a number within
    // the memory and open file limits.
    settings.parallelRuns = runsAtOnce(jobs, necModel.segmentCount());
    settings.timeLimit = nec::limitOfSeconds(timeLimitSeconds);
    // hardware_concurrency may return 0 when the number of cores is unknown, so at least one is
    // assumed.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    settings.silenceLimit =
        nec::silenceLimitFor(necModel.segmentCount(), settings.parallelRuns, cores);
    // The estimate is meant for someone watching; a log or a pipe does not get it.
    if (standardErrorIsTerminal()) {
        std::cerr << runTimeNote(necModel, settings.parallelRuns, cores) << std::flush;
    }
    return settings;
}

/// How `simulate` reports: a table (the default), CSV or JSON.
struct SimulateOutput {
    // Both flags false means the text table. The command line refuses the two together, and
    // runSimulate would take JSON first if both were set.
    bool csv = false;
    bool json = false;
    double powerW = defaultPowerW;  // the transmitter's, for the load's watts
};

/// What `simulate` writes and reads besides its report.
struct SimulateFiles {
    // In all four names an empty string means that the option was not given, and that input or
    // output is left out.
    std::string plot;
    std::string s1p;       // the simulated reflection, Touchstone
    std::string measured;  // a VNA's Touchstone file to show beside the model
    std::string design;    // the design in force, as a design file
};

int runSimulate(const DesignSource& source, const SimulateOutput& output,
                const SimulateFiles& files, const SweepArguments& sweep) {
    // Runs in three stages: everything that can be refused is refused first, then nec2c computes
    // the regular sweep, its refinement and the extra patterns, and only then are the outputs
    // written. Keep new checks in the first stage, as a simulation may take long and an error
    // found after it would waste it. It is called inside runStoppable, which turns an interrupt
    // into the exit status.
    const int jobs = sweep.jobs;
    const double timeLimitSeconds = sweep.timeLimitSeconds;
    const bool timing = sweep.timing;
    // Taken before any work, so the wall time of --timing covers the checks and the feeder search
    // too.
    const auto started = std::chrono::steady_clock::now();
    refuseSharedFiles(
        {{"NAME", source.file}, {"--measured", files.measured}},
        {{"--plot", files.plot}, {"--s1p", files.s1p}, {"--save-design", files.design}});
    checkWritable({files.design});
    const InForce subject = inForce(source);
    const Design& computed = subject.design;
    // The boom is held against the mount before modelForFeed, which may already start nec2c to
    // find a feeder.
    checkBoomFits(computed, mountingOf(subject.document));
    const nec::Model necModel = modelForFeed(subject.document, computed);
    // The reference is the document's own value where there is one, else the feed impedance the
    // model aims at. The SWR, the measured points and the Touchstone output all use this one
    // number, so their figures can be compared.
    const double referenceOhm = subject.document.referenceOhm.value_or(necModel.targetFeedOhm);
    // The measured file is read before the simulation, so a bad one is reported early. As it may
    // be a pipe that delivers slowly, the reader gets a callback by which it can learn of an
    // interrupt.
    const std::optional<Reflections> reflections =
        files.measured.empty()
            ? std::nullopt
            : std::optional(readTouchstoneFile(files.measured, [] { return interruptSeen(); }));
    // Written as a negated comparison so that NaN is refused as well; `referenceOhm <= 0` would be
    // false for NaN and let it through.
    if (!(referenceOhm > 0)) {
        throw std::runtime_error(tr("--z0 must be positive"));
    }
    // A file that cannot be written is said now, not after the simulation.
    for (const std::string& file : {files.plot, files.s1p}) {
        // The design file was checked at the start; these are the other two outputs.
        if (const std::string problem =
                file.empty() ? std::string() : replaceableFileProblem(file, ".lpda-");
            !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    const auto nec2c = nec::findOnPath("nec2c");
    // Nothing here can be reported without nec2c, so its absence is an error, unlike in runSheet.
    if (!nec2c) {
        throw std::runtime_error(
            tr("nec2c not found on PATH; lpda simulate needs it: install the Debian package nec2c "
               "(apt install nec2c)"));
    }
    nec::RunSettings settings = runSettingsFor(necModel, *nec2c, jobs, timeLimitSeconds);
    nec::RunTimes necTimes;
    // The settings hold only a pointer to the times, and the callback below a reference to the
    // bar. Both are locals that must outlive the last run with these settings, and the times are
    // read again for --timing.
    settings.times = &necTimes;
    ProgressBar bar;
    settings.progress = [&bar](int done, int total) { bar.update(done, total); };
    const auto comments = designComments(computed);
    // The raw results are kept beside the figures derived from them, because the plot needs both.
    const auto results = nec::simulate(necModel, comments, settings);
    const bool overGround = !necModel.ground.isFree();
    // Turns each frequency's raw result into figures such as SWR and gain. Ground and height go in
    // because over ground the beam has a take-off angle, which free space does not have.
    const auto regular = performancesOf(results, referenceOhm, overGround, necModel.heightM);
    // Works from the regular points, so it must follow them. `regular` stays as it was, as the
    // plot takes both sets, while the table, CSV, JSON and Touchstone outputs use the refined one.
    SweepRefinement refined = refineOrKeep(necModel, comments, settings, regular, referenceOhm);
    // The frequencies of --at are run as well, with the same settings and so the same limits and
    // progress bar.
    const std::vector<PatternAt> patterns =
        patternsAt(necModel, comments, settings, sweep.atMHz, referenceOhm);
    // The bar goes before the report comes: standard output and standard error often share one
    // terminal, and the first line of the table would otherwise run into it.
    bar.finish();
    // A reference into `refined`, not a copy, so `refined` must neither be moved from nor changed
    // below.
    const auto& performances = refined.performances;
    std::vector<MeasuredPoint> measured;
    if (reflections) {
        // Measured points outside the model's sweeps have nothing to stand beside and are dropped.
        // If none is left the command goes on with a note, and the report shows the model alone.
        measured = measuredWithin(measuredPoints(*reflections, referenceOhm), necModel.sweeps);
        if (measured.empty()) {
            std::cerr << "lpda: " << files.measured
                      << tr(": no measured point lies within the band") << '\n';
        }
    }
    writeOutput("", [&] {
        if (output.json) {
            SimulationReport report;
            // The report borrows the design, the document and the model by address. That holds
            // because it is turned into text within this block, while the locals of runSimulate
            // still live.
            report.design = &computed;
            report.document = &subject.document;
            report.model = &necModel;
            report.performances = performances;
            report.referenceOhm = referenceOhm;
            report.measured = measured;
            // A null pointer tells the report that there was no fine sweep; otherwise it points
            // into `refined`.
            report.fineSweep = refined.outcome ? &*refined.outcome : nullptr;
            report.patterns = patterns;
            report.powerW = output.powerW;
            writeResult("", simulationJson(report));
        } else if (output.csv) {
            // The choices made for the model go to standard error, so that standard output carries
            // nothing but CSV and can be piped into another program.
            for (const auto& line : nec::choiceLines(necModel)) {
                std::cerr << "lpda: " << tr("model: ") << line << '\n';
            }
            writeResult("", simulationCsv(performances, measured, output.powerW));
        } else {
            // One string is built from the results, the patterns and the cut list of the model,
            // and written in a single call, so the parts stay in this order.
            writeResult(
                "", simulationText(computed, necModel, performances, referenceOhm, measured,
                                   refined.outcome ? &*refined.outcome : nullptr, output.powerW) +
                        patternsText(patterns) +
                        modelCutList(computed, necModel, mountingOf(subject.document)));
        }
    });
    if (!files.s1p.empty()) {
        writeOutput(files.s1p, [&] {
            const EnglishOnly english;  // a file for other programs
            writeResult(files.s1p,
                        touchstoneText(simulatedReflections(performances, referenceOhm),
                                       {"lpda simulate: " + designTitle(computed),
                                        "NEC-2 (nec2c): the reflection at the feed point against " +
                                            nec::numberText(referenceOhm) + " ohm"}));
        });
    }
    const std::string& plotFile = files.plot;
    if (!plotFile.empty()) {
        writeOutput(plotFile, [&] {
            // The plot gets the raw results, the regular figures and the refined ones. The
            // patterns of --at are no argument of plotDataFor and are added on the next line,
            // before the file is written.
            PlotData plot =
                plotDataFor(computed, necModel, results, regular, refined, referenceOhm, measured);
            plot.morePatterns = patterns;
            writePlot(plotFile, plot);
        });
    }
    // The design file is written last, after the report and the other files, so an error in one of
    // those leaves it unwritten.
    writeOutput(files.design, [&] { saveDesign(files.design, subject.document); });
    if (timing) {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The processor time of nec2c is the sum over ended children, so it is read only now, when
        // the runs are over. Where the system keeps no such sum, as on Windows, it prints 0.000.
        std::fprintf(stderr,
                     "lpda: timing: wall %.3f s, lpda CPU %.3f s, nec2c CPU %.3f s in %zu runs "
                     "(at most %d at once); %s\n",
                     wall, cpuSecondsOfSelf(), cpuSecondsOfChildren(),
                     nec::piecesFor(necModel, necModel.sweeps, settings.parallelRuns).size(),
                     settings.parallelRuns, necTimes.text().c_str());
    }
    return 0;
}

/// What `sheet` writes, and on which paper.
struct SheetFiles {
    // At least one of the two pictures is named: runCommandLine refuses `sheet` when neither
    // option was given. An empty name here means that this one is left out.
    std::string pdf;
    std::string svg;  // page 1 as a picture
    std::string paper = "a4";
    std::string design;             // the design in force, as a design file
    double powerW = defaultPowerW;  // the transmitter's, for the resistor's rating
};

/// The command that made a sheet, the program by its name alone.
std::vector<std::string> commandLineOf(int argc, char** argv) {
    std::vector<std::string> command(argv, argv + argc);
    // argv may be empty, and front() of an empty vector is undefined.
    if (!command.empty()) {
        // Drops the directory, so that /usr/bin/lpda is printed as lpda and the sheet does not
        // show where the program is installed. The arguments stay as given.
        command.front() = std::filesystem::path(command.front()).filename().string();
    }
    return command;
}

int runSheet(const DesignSource& source, const SheetFiles& files, const SweepArguments& sweep,
             const std::vector<std::string>& command) {
    const int jobs = sweep.jobs;
    const double timeLimitSeconds = sweep.timeLimitSeconds;
    refuseSharedFiles({{"NAME", source.file}},
                      {{"-o", files.pdf}, {"--svg", files.svg}, {"--save-design", files.design}});
    checkWritable({files.design});
    // `false` keeps the note on the spacing factor off standard error for this command; the band
    // is still checked.
    const InForce subject = inForce(source, false);
    const Design& computed = subject.design;
    const nec::Model necModel = modelForFeed(subject.document, computed);
    const double referenceOhm = subject.document.referenceOhm.value_or(necModel.targetFeedOhm);
    if (!(referenceOhm > 0)) {
        throw std::runtime_error(tr("--z0 must be positive"));
    }
    // A file that cannot be written is said now, not after the simulation.
    for (const std::string& file : {files.pdf, files.svg}) {
        if (const std::string problem =
                file.empty() ? std::string() : replaceableFileProblem(file, ".lpda-");
            !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    // This is page 1 whole, made without the sweep. Both outputs below are drawn from this one
    // content, so the PDF and the SVG agree. Any paper but "letter" becomes A4, and the option's
    // check lets only the two names in.
    SheetContent content =
        sheetContentOf(subject.document, computed, necModel,
                       files.paper == "letter" ? Paper::letter : Paper::a4, files.powerW, command);
    // Only the PDF has a page 2, so a call with --svg alone skips the sweep and its waiting time.
    if (!files.pdf.empty()) {
        // A missing nec2c is no error here, as page 1 is useful by itself. The content then
        // carries a sentence that says why page 2 is absent, the same is said on standard error,
        // and the status stays 0.
        if (const auto nec2c = nec::findOnPath("nec2c")) {
            nec::RunSettings settings = runSettingsFor(necModel, *nec2c, jobs, timeLimitSeconds);
            ProgressBar bar;
            // The callback refers to `bar`, which is declared in this block and lives until the
            // simulation of page 2 is done.
            settings.progress = [&bar](int done, int total) { bar.update(done, total); };
            content.simulation = sheetSimulationOf(computed, necModel, settings, sweep.atMHz,
                                                   referenceOhm, files.powerW);
            bar.finish();
        } else {
            content.withoutSimulation =
                tr("No page 2 (what the antenna will do): nec2c is not on PATH; install the Debian "
                   "package nec2c (apt install nec2c) and make the sheet again.");
            std::cerr << "lpda: " << tr("nec2c not found on PATH: the sheet has page 1 alone")
                      << '\n';
        }
        writeOutput(files.pdf, [&] { writeSheetFile(files.pdf, sheetPdf(content)); });
    }
    // Written after the PDF from the same content; the SVG shows page 1 only.
    if (!files.svg.empty()) {
        writeOutput(files.svg, [&] { writeSheetFile(files.svg, sheetSvg(content)); });
    }
    writeOutput(files.design, [&] { saveDesign(files.design, subject.document); });
    return 0;
}

}  // namespace

static int runCommandLine(int argc, char** argv) {
    // The whole command line is declared first, then parsed, then one subcommand is run. CLI11
    // stores the parsed values through references into the locals declared between here and the
    // parse. These must therefore stay in the scope of this function and not move into a smaller
    // block or a helper that returns before the parse.
    CLI::App app{
        tr("lpda: the command-line companion of lpdacalc, the designer of log-periodic dipole "
           "antennas. It prints a design's cut list, writes its NEC-2 deck and simulates it with "
           "nec2c, with the same numbers as lpdacalc's result screen.\n\n"
           "A design is a data set NAME, a design file NAME.lpda (options beside it override its "
           "values) or --lower MHZ --upper MHZ --factor TAU [--spacing SIGMA] [--dual j|n]. Exit "
           "status: 0 success, 1 a failed run, 2 a usage error, 128 + N "
           "interrupted by signal N. 'lpda help SUBCOMMAND' gives a subcommand's options."),
        "lpda"};
    // CLI11's own words of the help in the chosen language too; "Subcommands" stays, as the
    // manual page's sections are found by it.
    for (const char* label : {N_("Usage"), N_("OPTIONS"), N_("Positionals"), N_("REQUIRED"),
                              N_("Needs"), N_("Excludes")}) {
        // N_ only marks the words for the translators; the lookup happens here at run time, with
        // the English word as the key CLI11 knows the label by.
        app.get_formatter()->label(label, tr(label));
    }
    // Set before any option or subcommand is added, since CLI11 copies these defaults at the
    // moment of adding. Options added earlier would keep the untranslated group name.
    app.option_defaults()->group(tr("Options"));
    app.set_help_flag("-h,--help", tr("Print this help message and exit"));
    app.set_version_flag("--version", std::string("lpda ") + LPDA_VERSION,
                         tr("print the version and exit"));
    // Exactly one subcommand: none or two is a parse error. The dispatch below relies on it when
    // it asks them one after the other.
    app.require_subcommand(1);
    // An option unknown to a subcommand is an error there and is not tried on the program itself.
    app.fallthrough(false);

    // table: the design, the elements' diameter and taper, the booms and the mount.
    auto* table =
        app.add_subcommand("table", tr("the design as a table (or a CSV cut list, or JSON)"));
    DesignArguments tableDesign;
    tableDesign.add(table, OptionUse::design);
    ModelArguments tableModel;
    tableModel.addElements(table, tr("element 1's diameter, for the taper"));
    tableModel.builder.addBoom(table);
    // boomOption is the pointer to the option that addBoom made, so the line above must come
    // first. The table shows the boom among the builder's options.
    tableModel.builder.boomOption->group(builderGroup());
    addMount(table, tableModel.builder);
    bool tableCsvFlag = false;
    bool tableJsonFlag = false;
    // The option is kept in a variable so that --json can exclude it; giving both then fails in
    // the parser with status 2. The column names stand outside tr(), as the CSV header is the same
    // in every language.
    auto* csvOption = addOutputFlag(
        table, "--csv", tableCsvFlag,
        tr("a cut list: ") + "element,half_length_cm,full_length_cm,spacing_cm,position_cm");
    addOutputFlag(table, "--json", tableJsonFlag,
                  tr("inputs, spacing factor and its source, header values, elements"))
        ->excludes(csvOption);
    std::string tableDesignFile;
    addSaveDesign(table, tableDesignFile);

    // nec: the design and its model.
    auto* necCommand = app.add_subcommand("nec", tr("the NEC-2 card deck of the design"));
    DesignArguments necDesign;
    necDesign.add(necCommand, OptionUse::design);
    ModelArguments necModel;
    necModel.add(necCommand, OptionUse::design);
    SweepArguments necSweep;
    // Only the points of the sweep are offered here, not jobs, time limit or timing: the command
    // writes the deck and does not run the sweep.
    necSweep.addPoints(necCommand);
    std::string deckFile;
    addOutput(necCommand, "-o,--output", deckFile,
              tr("write the deck to FILE (default: standard output)"), "FILE", true);
    std::string necDesignFile;
    addSaveDesign(necCommand, necDesignFile);

    // simulate: the design, its model with the mount, the sweep, the outputs.
    auto* simulate = app.add_subcommand(
        "simulate", tr("simulate the design with nec2c: impedance, SWR, gain, F/B, beam width"));
    simulate->footer(
        tr("simulate the design with nec2c: impedance, SWR, gain, F/B and beam width of the "
           "forward lobe, the strongest direction over the sphere, over ground the take-off "
           "angle"));
    DesignArguments simulateDesign;
    simulateDesign.add(simulate, OptionUse::design);
    // The options of several bands are added for simulate, sheet and optimise, the subcommands
    // that sweep a design.
    simulateDesign.addBands(simulate);
    ModelArguments simulateModel;
    simulateModel.add(simulate, OptionUse::design);
    addMount(simulate, simulateModel.builder);
    SweepArguments simulateSweep;
    simulateSweep.addPoints(simulate);
    simulateSweep.addReference(
        simulate, tr("reference impedance of the SWR and of --s1p (default: --feed-ohm)"));
    // INFINITY is the default time limit and means none. A nec2c that hangs is still stopped by
    // the silence limit that runSettingsFor sets.
    simulateSweep.addRuns(simulate, INFINITY,
                          tr("stop nec2c after this many seconds in all (default: no limit; a "
                             "nec2c that finishes no frequency for ten minutes, longer for a "
                             "large model, is stopped)"));
    simulateSweep.addTiming(simulate);
    simulateSweep.addAt(simulate);
    SimulateOutput simulateOutput;
    // The power goes directly into the output settings, whose default defaultPowerW stands when
    // the option is not given.
    addPowerOption(simulate, simulateOutput.powerW)->group(builderGroup());
    SimulateFiles simulateFiles;
    addOutput(simulate, "--s1p", simulateFiles.s1p,
              tr("write the simulated reflection as Touchstone 1.1 (# MHZ S RI R z0)"), "FILE");
    simulate
        ->add_option("--measured", simulateFiles.measured,
                     tr("a VNA's Touchstone file (.s1p, any unit, RI, MA or DB, any R; a plain "
                        "file or a pipe of at most 256 MB, 1000000 points and lines of 4096 "
                        "bytes): its SWR, R and X beside the model in the table, the CSV and the "
                        "plot"))
        ->type_name("FILE.s1p")
        ->group(sweepGroup());
    // These column names are a format for other programs and are not translated, unlike the other
    // help texts. They have to follow what simulationCsv prints when a column is added there.
    auto* simulateCsvOption =
        addOutputFlag(simulate, "--csv", simulateOutput.csv,
                      "frequency_mhz,r_ohm,x_ohm,swr,gain_dbi,gain_dbd,front_to_back_db,"
                      "beamwidth_deg,max_gain_dbi,max_azimuth_deg,max_elevation_deg,"
                      "beam_forward,takeoff_deg,added,load_loss_pct,load_w,first_lobe_deg,"
                      "first_lobe_gain_dbi,high_lobe,antenna_factor_db_per_m");
    addOutputFlag(simulate, "--json", simulateOutput.json,
                  tr("everything as JSON: the design file in force, the design, every frequency's "
                     "figures, the measured points, the summary and the model"))
        ->excludes(simulateCsvOption);
    addOutput(simulate, "--plot", simulateFiles.plot,
              tr("write a PNG: gain and SWR over frequency, the pattern at the centre, the "
                 "Smith chart, and over ground the vertical cut"),
              "FILE.png");
    addSaveDesign(simulate, simulateFiles.design);

    // sheet: as simulate, on paper.
    auto* sheet = app.add_subcommand(
        "sheet", tr("the build sheet as a PDF: top view, cut list, materials, what it will do"));
    sheet->footer(
        tr("the build sheet as a PDF: the top view to scale, the cut list, the materials and the "
           "inputs; with nec2c a second page of what the antenna will do (simulate's plot and "
           "summary)"));
    DesignArguments sheetDesign;
    sheetDesign.add(sheet, OptionUse::design);
    sheetDesign.addBands(sheet);
    ModelArguments sheetModel;
    sheetModel.add(sheet, OptionUse::design);
    addMount(sheet, sheetModel.builder);
    SweepArguments sheetSweep;
    sheetSweep.addPoints(sheet);
    sheetSweep.addReference(sheet,
                            tr("reference impedance of the SWR on page 2 (default: --feed-ohm)"));
    sheetSweep.addRuns(
        sheet, INFINITY,
        tr("stop nec2c after this many seconds in all (default: no limit; as simulate)"));
    sheetSweep.addAt(sheet);
    SheetFiles sheetFiles;
    addPowerOption(sheet, sheetFiles.powerW)->group(builderGroup());
    // Neither output is marked as required, because either will do. The pointers are kept so that
    // the dispatch can count whether at least one was given.
    auto* sheetPdfOption =
        addOutput(sheet, "-o,--output", sheetFiles.pdf, tr("write the sheet as a PDF"), "FILE.pdf");
    auto* sheetSvgOption =
        addOutput(sheet, "--svg", sheetFiles.svg, tr("write page 1 as an SVG picture"), "FILE.svg");
    // IsMember refuses every other word while parsing, so runSheet need only tell "letter" from
    // the rest.
    sheet->add_option("--paper", sheetFiles.paper, tr("the paper: a4 (the default) or US letter"))
        ->type_name("a4|letter")
        ->check(CLI::IsMember({"a4", "letter"}))
        ->group(outputGroup());
    addSaveDesign(sheet, sheetFiles.design);

    // optimise: the band and the search variables, the model, the goal, the search, the outputs.
    auto* optimise = app.add_subcommand(
        "optimise",
        tr("search the design of the highest gain over a band, with nec2c in the loop"));
    optimise->footer(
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
           "excess over --max-boom as a share of it, elements over --max-elements, the load's "
           "share over --max-load-loss in tens of percent) ten dB a unit "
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
    DesignArguments optimiseDesign;
    // OptionUse::search in place of design, here and for the model below: in this command a
    // variable may be fixed or bounded by MIN:MAX, where the other commands take one value.
    optimiseDesign.add(optimise, OptionUse::search);
    optimiseDesign.addBands(optimise);
    ModelArguments optimiseModel;
    optimiseModel.add(optimise, OptionUse::search);
    SweepArguments optimiseSweep;
    optimiseSweep.addReference(
        optimise,
        tr("reference impedance of the SWR (default: the design file's feed impedance, else 50)"));
    // The limit here holds for a single nec2c run and is 600 s by default, whereas simulate and
    // sheet limit the whole time and have no limit by default.
    optimiseSweep.addRuns(optimise, 600,
                          tr("stop a nec2c run after this many seconds (default 600)"));
    optimiseSweep.addTiming(optimise);
    GoalArguments optimiseGoal;
    optimiseGoal.add(optimise);
    addPowerOption(optimise, optimiseOptions.powerW)->group(builderGroup());
    SearchArguments optimiseSearch;
    optimiseSearch.add(optimise, optimiseOptions);
    addOutput(optimise, "--plot", optimiseOptions.plotFile,
              tr("write a PNG: the search map and the winner's gain and SWR"), "FILE.png");
    // The name is checked while parsing, so an impossible one is refused before the search and not
    // after it.
    optimise
        ->add_option("--save", optimiseOptions.saveName,
                     tr("write the winner as the data set NAME for lpdacalc (classic series only)"))
        ->type_name("NAME")
        ->check(dataSetName())
        ->group(outputGroup());
    addOutput(optimise, "--deck", optimiseOptions.deckFile, tr("write the winner's NEC-2 deck"),
              "FILE");
    addOutputFlag(optimise, "--json", optimiseOptions.json, tr("everything as JSON"));
    addSaveDesign(optimise, optimiseOptions.saveDesignFile);

    auto* serve = app.add_subcommand(
        "serve", tr("the designer page in the browser: design, look at and take away an antenna "
                    "without a command line; runs until interrupted"));
    ServeOptions serveOptions;
    // The pointer is kept because the value alone cannot tell a port that was asked for from the
    // default; the dispatch looks at its count.
    auto* servePortOption =
        serve
            ->add_option("--port", serveOptions.port,
                         tr("the port on 127.0.0.1 (default 8742, or the next free one above)"))
            ->type_name("N")
            ->check(CLI::Range(1, 65535));
    // The flag is negative on the command line and is turned round into openBrowser at the
    // dispatch, so the default is to open the browser.
    bool serveNoOpen = false;
    serve->add_flag("--no-open", serveNoOpen, tr("print the address only; open no browser"));

    auto* help = app.add_subcommand("help", tr("the help of a subcommand"));
    std::string helpTopic;
    help->add_option("SUBCOMMAND", helpTopic, tr("table, nec, simulate, sheet, optimise or serve"));
    // A subcommand's help flag was copied from the program's before its group was named.
    for (auto* command : app.get_subcommands([](CLI::App*) { return true; })) {
        if (auto* flag = command->get_help_ptr()) {
            flag->group(tr("Options"));
        }
    }

    // Parsing has a try of its own, so that errors of the command line are told apart from those
    // of the work below.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Requests for help or the version are thrown by CLI11 as kinds of ParseError. They must
        // be caught ahead of it, or --help would end as a usage error. exit() prints the text and
        // returns 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Printed here and not by app.exit, whose statuses for errors are CLI11's own; the help
        // promises 2 for each usage error.
        fail(e.what());
        std::cerr << tr("Try 'lpda --help'.\n");
        return exitUsage;
    }

    try {
        // Handled before the checks on the design, as the help needs none.
        if (help->parsed()) {
            if (helpTopic.empty()) {
                std::cout << app.help();
                return 0;
            }
            // The topic is compared with the names of the subcommands, so "help nec" finds
            // necCommand. A new subcommand has to be added to this list to be found.
            for (auto* command : {table, necCommand, simulate, sheet, optimise, serve}) {
                if (command->get_name() == helpTopic) {
                    // The argument is put before the subcommand's name in the usage line, which
                    // then reads "lpda simulate" and not "simulate" alone.
                    std::cout << command->help("lpda");
                    return 0;
                }
            }
            fail(tr("no subcommand ") + helpTopic + tr(" (table, nec, simulate, sheet, optimise)"));
            return exitUsage;
        }
        // These four need a complete design: a name, or the band with its factor. optimise is
        // checked separately, because it searches the factor itself and needs only the band.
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
            if (!optimiseDesign.given()) {
                fail(tr("optimise: give a data set NAME or --lower and --upper"));
                std::cerr << tr("Try 'lpda help optimise'.\n");
                return exitUsage;
            }
            const DesignSource source =
                designSource(optimiseDesign, &optimiseModel, &optimiseSweep);
            // The plan is taken from the source and the arguments first; the search's own settings
            // and the limits of the runs are then set on the same options, so runOptimise gets
            // everything in one object.
            takePlan(optimiseOptions, source, optimiseDesign, optimiseModel, optimiseGoal);
            optimiseSearch.applyTo(optimiseOptions);
            optimiseOptions.jobs = optimiseSweep.jobs;
            optimiseOptions.timeLimitSeconds = optimiseSweep.timeLimitSeconds;
            optimiseOptions.timing = optimiseSweep.timing;
            optimiseOptions.progressBar = standardErrorIsTerminal();
            try {
                // Errors of use that only the search finds are caught just below and named after
                // the subcommand. Those of designSource and takePlan above go to the handler at
                // the end of this function.
                return runStoppable([&] { return runOptimise(optimiseOptions); });
            } catch (const UsageError& error) {
                fail("optimise: " + std::string(error.what()));
                std::cerr << tr("Try 'lpda help optimise'.\n");
                return exitUsage;
            }
        }
        if (serve->parsed()) {
            // Lets the server tell a port the user insists on from the default one, for which the
            // help promises the next free port above.
            serveOptions.portGiven = servePortOption->count() > 0;
            serveOptions.openBrowser = !serveNoOpen;
            // Not wrapped in runStoppable, which would turn an interrupt into 128 + N; for the
            // server an interrupt is the ordinary end.
            return runServe(serveOptions);
        }
        if (table->parsed()) {
            // The null pointer stands for the sweep, of which `table` has no options.
            return runTable(designSource(tableDesign, &tableModel, nullptr), tableCsvFlag,
                            tableJsonFlag, tableDesignFile);
        }
        if (necCommand->parsed()) {
            return runNec(designSource(necDesign, &necModel, &necSweep), deckFile, necDesignFile);
        }
        if (simulate->parsed()) {
            // The source is resolved before runStoppable, so a mistake in the design is reported
            // before the signal handling starts. The lambda holds it by reference, which is sound
            // because runStoppable returns only after the body has ended.
            const DesignSource source =
                designSource(simulateDesign, &simulateModel, &simulateSweep);
            return runStoppable(
                [&] { return runSimulate(source, simulateOutput, simulateFiles, simulateSweep); });
        }
        if (sheet->parsed()) {
            // Asks for the options and not for their file names, as CLI11 counts how often each
            // was given. Done before the design is read, so the simplest mistake is reported
            // first.
            if (sheetPdfOption->count() == 0 && sheetSvgOption->count() == 0) {
                fail(tr("sheet: give -o FILE.pdf, --svg FILE.svg or both"));
                std::cerr << tr("Try 'lpda help sheet'.\n");
                return exitUsage;
            }
            const DesignSource source = designSource(sheetDesign, &sheetModel, &sheetSweep);
            return runStoppable([&] {
                return runSheet(source, sheetFiles, sheetSweep, commandLineOf(argc, argv));
            });
        }
    } catch (const UsageError& error) {
        // Usage errors thrown by the design or the command end with 2 and point to the help of the
        // subcommand that was parsed, of which there is at most one. Other exceptions go to the
        // next handler and end with 1.
        fail(error.what());
        for (auto* command : {table, necCommand, simulate, sheet, optimise}) {
            if (command->parsed()) {
                std::cerr << tr("Try 'lpda help ") << command->get_name() << "'.\n";
            }
        }
        return exitUsage;
    } catch (const std::exception& error) {
        fail(error.what());
        return exitFailed;
    }
    // Each subcommand returns above and the parser demands one, so this line only gives the
    // function a value on every path. A new subcommand without a branch of its own would end here
    // with status 2.
    return exitUsage;
}

// Every way out, --help and --version too, ends with standard output checked.
int main(int argc, char** argv) {
    // Must run before runCommandLine, which looks up the help texts already while it declares the
    // options.
    lpda::setUpTranslation();
    // The status goes through finishStandardOutput, so output that could not be written can still
    // change a status of 0.
    return lpda::finishStandardOutput("lpda", runCommandLine(argc, argv));
}
