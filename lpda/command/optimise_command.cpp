/*
 * Searches for the log-periodic dipole design that best meets a goal over a band, checks it with
 * nec2c on a finer frequency sweep and reports the winner. Control runs straight through
 * runOptimise: it resolves the band, turns options into a search space and a goal, refuses bad
 * options and unwritable files, runs the search, then tries its ranked designs on the fine sweep
 * until one holds. What follows hangs on that winner: the optional map over tau and sigma, the
 * report as text or JSON, the NEC deck, the plot, the design file and the data set. The small
 * helpers above it format candidates, figures and goals twice over, once as translated sentences
 * and once as JSON objects. The order matters, since the checks stand ahead of the long search and
 * the map takes its feeder and stub from the checked winner.
 */
#include "lpda/command/optimise_command.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "console/cp437.h"
#include "console/failure.h"
#include "console/number_text.h"
#include "console/replace_file.h"
#include "console/translation.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"
#include "lpda/antenna/table.h"
#include "lpda/command/command_files.h"
#include "lpda/command/lpda_system.h"
#include "lpda/command/option_checks.h"
#include "lpda/evaluation/nec_evaluator.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/output/search_map.h"

namespace lpda::cli {

namespace {

// Counts sweeps actually run: candidates passed over as neighbours of a failed one do not use up
// the allowance.
constexpr int fineChecks = 10;  // the best designs of the search tried on the fine sweep

// Formats with a set number of decimals, so 7.456 with 2 gives "7.46". Values that are not finite
// get the same words on every platform; a NaN fails both comparisons and so ends up as "nan".
std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) {
        return value > 0 ? "inf" : value < 0 ? "-inf" : "nan";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

/// A number of a variable's text `whole` ("0.9", "0.85:0.95"); `part` is the piece read.
double number(const std::string& part, const std::string& whole, const std::string& option) {
    // The whole piece has to be consumed, so "0.9x" is refused, and so are a leading blank or plus
    // sign, which from_chars does not skip. The finite test is needed because from_chars accepts
    // "inf" and "nan" as numbers. An empty piece, as the right side of "0.85:", gets the message
    // about a missing bound; either message quotes the whole text the user typed.
    double value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc{} || end != part.data() + part.size() || !std::isfinite(value)) {
        throw UsageError(option + " " + shownArgument(whole) +
                         (part.empty() ? tr(": a bound is missing (VALUE or MIN:MAX)")
                                       : tr(": not a number (VALUE or MIN:MAX)")));
    }
    return value;
}

// MHz become Hz and metres become centimetres: 300 MHz gives just under 100 cm.
double wavelengthCm(double frequencyMHz) {
    return nec::speedOfLightMps / (frequencyMHz * 1e6) * 100;
}

// A variable with fixed bounds shows its low value once, marked as fixed; otherwise both ends
// appear.
std::string boundsText(const Bounds& bounds, int decimals) {
    return bounds.fixed() ? fixed(bounds.low, decimals) + tr(" (fixed)")
                          : fixed(bounds.low, decimals) + tr(" to ") + fixed(bounds.high, decimals);
}

/// A label of the report, its value at the 15th column.
std::string reportLabel(const std::string& label) {
    // The padding counts screen columns, not bytes, because a translated label may hold multi-byte
    // characters. "band" takes 2 + 4 + 8 = 14 columns, so its value starts at the 15th; a label of
    // 12 columns or more keeps one blank and pushes its value to the right.
    const std::size_t columns = columnsOf(label);
    return "  " + label + std::string(columns < 12 ? 12 - columns : 1, ' ');
}

std::string candidateText(const Candidate& candidate) {
    return tr("series ") + seriesName(candidate.series) + ", tau " + fixed(candidate.tau, 4) +
           ", sigma " + fixed(candidate.sigma, 4) + tr(", feeder ") +
           fixed(candidate.feederOhm, 1) + tr(" ohm, stub ") + fixed(candidate.stubCm, 1) + " cm";
}

// A design that was not built yields its reason alone, since its other figures mean nothing.
// Otherwise each gain is in dBi, and the worst one is repeated in dBd by taking off the dipole's
// own gain.
std::string figuresText(const Figures& figures, double referenceOhm) {
    if (!figures.built) {
        return tr("no design: ") + figures.whyNot;
    }
    // Over ground (where the figures hold a take-off angle) the gain is the take-off angle's.
    const bool overGround = std::isfinite(figures.highestTakeoffDeg);
    return (overGround ? tr("worst gain at the take-off angle ") : tr("worst forward gain ")) +
           fixed(figures.worstGainDbi, 2) + " dBi (" +
           fixed(figures.worstGainDbi - nec::dipoleGainDbi, 2) + tr(" dBd), best ") +
           fixed(figures.bestGainDbi, 2) + tr(" dBi; SWR at most ") + fixed(figures.maxSwr, 2) +
           tr(" against ") + fixed(referenceOhm, 1) + tr(" ohm; F/B at least ") +
           fixed(figures.minFrontToBackDb, 1) + tr(" dB; load up to ") +
           fixed(figures.worstLoadLossPercent, 1) + tr(" % of the input; boom ") +
           fixed(figures.boomCm, 1) + " cm; " + std::to_string(figures.elements) + tr(" elements") +
           (std::isfinite(figures.highestTakeoffDeg)
                ? tr("; take-off at most ") + fixed(figures.highestTakeoffDeg, 0) + tr(" degrees")
                : std::string());
}

// Puts the goal and its limits into one sentence, which serves both the first line of the text
// report and the "text" entry of the JSON. SWR and F/B are limits in every goal; the boom, the
// elements, the load loss and the take-off angle appear where the user set them.
std::string goalText(const Goal& goal, double referenceOhm, bool overGround) {
    std::string text = goal.kind == GoalKind::flat
                           ? (overGround ? tr("the least spread of the gain at the take-off angle "
                                              "over the band")
                                         : tr("the least spread of the forward gain over the band"))
                       : overGround
                           ? tr("the highest worst-case gain at the take-off angle over the band")
                           : tr("the highest worst-case forward gain over the band");
    text += tr(", under SWR <= ") + fixed(goal.maxSwr, 2) + tr(" against ") +
            fixed(referenceOhm, 1) + tr(" ohm and F/B >= ") + fixed(goal.minFrontToBackDb, 1) +
            " dB";
    if (goal.maxBoomCm) {
        text += tr(", boom <= ") + fixed(*goal.maxBoomCm, 1) + " cm";
    }
    if (goal.maxElements) {
        text += tr(", at most ") + std::to_string(*goal.maxElements) + tr(" elements");
    }
    if (goal.maxLoadLossPercent) {
        text += tr(", load loss <= ") + fixed(*goal.maxLoadLossPercent, 1) + tr(" % of the input");
    }
    if (goal.maxTakeoffDeg) {
        text += tr(", take-off <= ") + fixed(*goal.maxTakeoffDeg, 1) + tr(" degrees");
    }
    return text;
}

/// A progress bar on standard error while the search runs on a terminal.
class SearchProgress {
  public:
    explicit SearchProgress(bool shown) : shown_(shown) {}
    // Wipes the bar also when an exception leaves runOptimise, so that the error message does not
    // land on a half-drawn line.
    ~SearchProgress() { finish(); }

    void update(int done, int planned, double best) {
        if (!shown_) {
            return;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // The search may do more designs than it planned. Taking the larger number keeps the
        // filled part within the width; otherwise width - filled would go negative and, as a
        // string length, turn into a huge one. With 45 of 60 done, 45 * 30 / 60 gives 22 marks and
        // 8 blanks.
        const int total = std::max(planned, done);
        constexpr int width = 30;
        const int filled = total > 0 ? done * width / total : width;
        // The time left is the mean time per design so far times the designs still to do: 45 done
        // in 90 s with 15 to go gives 30 s. Before the first design is done there is no mean, so
        // it shows 0.
        const double left = done > 0 ? elapsed / done * (total - done) : 0;
        // The carriage return draws over the previous bar, and the trailing blanks cover what a
        // slightly longer line left behind. A NaN as best means that no design has counted yet.
        std::fprintf(stderr, "\r[%s%s] %d/%d %s %s, %s %.0f %s   ",
                     std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                     done, total, tr("designs, best").c_str(),
                     std::isnan(best) ? tr("none yet").c_str() : (fixed(best, 2)).c_str(),
                     tr("about").c_str(), left, tr("s left").c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    // Overwrites the line with 100 blanks and returns to its start. It acts only if a bar was
    // drawn since the last call, so the explicit call after the fine check and the later one from
    // the destructor do not clash.
    void finish() {
        if (drawn_) {
            std::fprintf(stderr, "\r%*s\r", 100, "");
            std::fflush(stderr);
            drawn_ = false;
        }
    }

  private:
    bool shown_;
    bool drawn_ = false;
    // The clock starts when the object is made, so it should be made right before the search; time
    // spent earlier would spoil the estimate.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void writeFile(const std::string& file, const std::string& text) {
    // As every file lpda writes: a new file renamed into place, never through a link.
    const std::string problem = replaceFile(file, ".lpda-", [&text](std::FILE* out) {
        // The callback reports success as an empty text, and a short write as the system's reason,
        // which has to be taken from errno before another call changes it.
        return std::fwrite(text.data(), 1, text.size(), out) == text.size()
                   ? std::string()
                   : std::string(std::strerror(errno));
    });
    // Turns the returned problem text into an exception, so callers need no check of their own.
    if (!problem.empty()) {
        throw std::runtime_error(problem);
    }
}

// Reduces an evaluated design to what the map draws. A point meets the constraints at a violation
// of exactly 0, the same test the fine check uses.
MapPoint pointOf(const Evaluated& evaluated) {
    return {evaluated.candidate.tau, evaluated.candidate.sigma, evaluated.figures.built,
            evaluated.violation == 0, evaluated.figures.worstGainDbi};
}

// The base object that evaluatedItem and the map's entries extend with their own keys, so a
// design's variables have the same names throughout the JSON.
nlohmann::json candidateJson(const Candidate& candidate) {
    return {{"series", seriesName(candidate.series)},
            {"tau", candidate.tau},
            {"sigma", candidate.sigma},
            {"feeder_ohm", candidate.feederOhm},
            {"stub_cm", candidate.stubCm}};
}

// A reader must look at "built" first: a design that was not built has just that key and
// "why_not", none of the numbers. In free space the take-off angle is not finite, and JSON has no
// number for that, so the key stays and holds null.
nlohmann::json figuresJson(const Figures& figures) {
    if (!figures.built) {
        return {{"built", false}, {"why_not", figures.whyNot}};
    }
    return {{"built", true},
            {"worst_gain_dbi", figures.worstGainDbi},
            {"best_gain_dbi", figures.bestGainDbi},
            {"max_swr", figures.maxSwr},
            {"min_front_to_back_db", figures.minFrontToBackDb},
            {"worst_load_loss_pct", figures.worstLoadLossPercent},
            {"boom_cm", figures.boomCm},
            {"elements", figures.elements},
            {"highest_takeoff_deg", std::isfinite(figures.highestTakeoffDeg)
                                        ? nlohmann::json(figures.highestTakeoffDeg)
                                        : nlohmann::json(nullptr)}};
}

nlohmann::json boundsJson(const Bounds& bounds) {
    return {{"low", bounds.low}, {"high", bounds.high}};
}

nlohmann::json evaluatedItem(const Evaluated& e) {
    nlohmann::json item = candidateJson(e.candidate);
    item["stage"] = e.stage;
    item["objective"] = e.objective;
    item["figures"] = figuresJson(e.figures);
    item["violation"] = e.violation;
    return item;
}

/// The segments of the largest design the search may meet: the most of the corners of its
/// tau x sigma (each series), which the runs at once are planned for.
int largestSegments(const SearchSpace& space, const Band& band, const nec::ModelOptions& model) {
    // Tries the four tau and sigma corners for each series, with feeder and stub at their low
    // bounds. Fixed bounds repeat the same corner, which does no harm to a maximum. The result
    // stays 0 when no corner can be built.
    int most = 0;
    for (const Series series : space.series) {
        for (const double tau : {space.tau.low, space.tau.high}) {
            for (const double sigma : {space.sigma.low, space.sigma.high}) {
                Candidate candidate;
                candidate.series = series;
                candidate.tau = tau;
                candidate.sigma = sigma;
                candidate.feederOhm = space.feederOhm.low;
                candidate.stubCm = space.stubCm.low;
                try {
                    const Design design = designOf(candidate, band.lowerMHz, band.upperMHz);
                    most = std::max(
                        most,
                        nec::buildModel(design.parameters, design.result, model).segmentCount());
                } catch (const std::exception&) {
                    // A corner that gives no design costs no run.
                }
            }
        }
    }
    return most;
}

/// What the winner's grid of frequencies is: the fine check's, not one of --points.
std::string fineGridNote(bool severalBands) {
    return tr("the fine check's grid, at most 0.2 % of the centre frequency apart, at least 21") +
           (severalBands ? tr(", in each band as many as the band needing most") : "");
}

}  // namespace

// One design as a single line of JSON, without indentation, with the same keys as the entries
// under "evaluated" in the full document.
std::string evaluatedJson(const Evaluated& evaluated) {
    return evaluatedItem(evaluated).dump();
}

// "0.9" gives equal bounds, which hold the variable fixed; "0.85:0.95" gives a range. The split is
// at the first colon, so "1:2:3" fails because "2:3" is not a number. The order of the two bounds
// is not looked at here; runOptimise hands the finished space to checkSpace.
Bounds boundsFrom(const std::string& text, const std::string& option) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        const double value = number(text, text, option);
        return {value, value};
    }
    return {number(text.substr(0, colon), text, option),
            number(text.substr(colon + 1), text, option)};
}

// Returns 0 when the winner meets the goal on the fine sweep and exitGoalMissed when it is merely
// the closest design; reports and files are produced in both cases. Unusable options leave as
// UsageError, while a missing nec2c, an unwritable file or a search without a single buildable
// design leave as a runtime_error.
int runOptimise(const OptimiseOptions& options) {
    // JSON holds its texts in English whatever the locale.
    std::optional<EnglishOnly> english;
    if (options.json) {
        // Built in place inside the optional, so the English texts last until the function
        // returns, past the last line of output, and a run without JSON is not touched.
        english.emplace();
    }
    const auto started = std::chrono::steady_clock::now();
    const Band band = bandFor(options.band);
    // The bands where the figures count, when they are not the design's whole band; a data
    // set's band is known only now, and the bands given must lie within it.
    std::vector<FrequencyBand> judgedBands;
    if (const DesignDocument& document = options.document; !document.bands.empty()) {
        // Works on a copy, so that setting the cover to the resolved band for the check leaves the
        // caller's document as it was. The exact comparisons below need both sides to come from
        // the same decimal number: a float 14.35 simply widened to double is about 14.3500004 and
        // would differ from a double 14.35, hence shortestOfFloat.
        DesignDocument within = document;
        within.cover =
            FrequencyBand{shortestOfFloat(band.lowerMHz), shortestOfFloat(band.upperMHz)};
        if (const std::string problem = bandProblem(within); !problem.empty()) {
            throw UsageError(problem);
        }
        const FrequencyBand hull = hullOf(document.bands);
        // A single band equal to the design's whole band is left out. An empty judgedBands
        // therefore means the figures count over the whole band, and the sweep sizes and the
        // report further down branch on that.
        if (document.bands.size() > 1 || hull.lowerMHz != within.cover->lowerMHz ||
            hull.upperMHz != within.cover->upperMHz) {
            judgedBands = document.bands;
        }
    }
    std::vector<std::string> notes;
    // Goes into the notes, which both the text report and the JSON show. The data set saved at the
    // end switches dual band off to match.
    if (band.dual) {
        notes.push_back(band.diskName +
                        tr(" asks for a dual band: the search works on its lower band alone"));
    }

    SearchSpace space;
    // With "any" the space keeps the series it was constructed with; another unknown word is a
    // usage error.
    if (options.series == "classic") {
        space.series = {Series::classic};
    } else if (options.series == "carrel") {
        space.series = {Series::carrel};
    } else if (options.series != "any") {
        throw UsageError("--series " + options.series + tr(": classic, carrel or any"));
    }
    const double longestCm = wavelengthCm(band.lowerMHz);
    const bool stubMatters = options.model.termination == nec::Termination::shortedStub;
    // The stub's default range hangs on the longest wavelength, rounded to 0.1 cm. At 1998.62 cm a
    // shorted stub is searched from 0.02 to 0.25 of it, 40.0 to 499.7 cm. With another termination
    // both bounds are an eighth of it, 249.8 cm, so the variable is fixed and costs no search.
    space.stubCm =
        stubMatters
            ? Bounds{std::round(0.02 * longestCm * 10) / 10, std::round(0.25 * longestCm * 10) / 10}
            : Bounds{std::round(longestCm / 8 * 10) / 10, std::round(longestCm / 8 * 10) / 10};
    // The options replace the defaults one by one. These must come after the stub's default above,
    // or that would overwrite a --stub-cm given by the user.
    if (options.tau) {
        space.tau = boundsFrom(*options.tau, "--tau");
    }
    if (options.sigma) {
        space.sigma = boundsFrom(*options.sigma, "--sigma");
    }
    if (options.feederOhm) {
        space.feederOhm = boundsFrom(*options.feederOhm, "--feeder-ohm");
    }
    if (options.stubCm) {
        space.stubCm = boundsFrom(*options.stubCm, "--stub-cm");
    }
    // Checked after the options are merged in, so defaults and user bounds are judged together. A
    // SearchError here stems from the options, so it is passed on as a usage error with its text
    // unchanged.
    try {
        checkSpace(space);
        checkGoal(options.goal);
    } catch (const SearchError& error) {
        throw UsageError(error.what());
    }
    // Written as a negated comparison because a NaN fails "> 0" and is refused too; infinity needs
    // the second test.
    if (!(options.referenceOhm > 0) || !std::isfinite(options.referenceOhm)) {
        throw UsageError(tr("--z0 must be positive"));
    }
    // Over ground the goal is the gain at the take-off angle, as simulate reports it.
    const bool overGround = options.model.ground != "free";
    // Ground and height go together: a height without a ground is refused here, and a ground
    // without a height just below.
    if (!overGround && options.model.heightM) {
        throw UsageError(tr("--height needs a --ground other than free"));
    }
    if (overGround && !options.model.heightM) {
        throw UsageError("--ground " + options.model.ground + tr(" needs the boom's --height"));
    }
    if (options.goal.maxTakeoffDeg) {
        if (!overGround) {
            throw UsageError(tr("--max-takeoff needs a --ground other than free"));
        }
        // The range is tested in its positive form and then negated, so a NaN is refused as well.
        // Exactly 90 is allowed, 0 is not.
        if (!(*options.goal.maxTakeoffDeg > 0 && *options.goal.maxTakeoffDeg <= 90)) {
            throw UsageError(tr("--max-takeoff must lie above 0 and at most 90 degrees"));
        }
    }

    // The data set --save writes, and every file that cannot be written, said now, not after
    // the search.
    std::string saveFile;
    // Asking for carrel alone can never give a savable winner, so it is refused before the search.
    // With "any" the winner's series is not known yet, so that case is dealt with where the data
    // set is written.
    if (!options.saveName.empty()) {
        if (options.series == "carrel") {
            throw UsageError("--save: " +
                             tr("a carrel design is no data set lpdacalc can compute; --series "
                                "classic finds one it can"));
        }
        try {
            saveFile = dataSetNamed(options.saveName).file;
        } catch (const DesignError& error) {
            throw UsageError("--save: " + std::string(error.what()));
        }
    }
    // Takes the data set the band may come from as the file read, and the four outputs as the
    // files written, each with the option to name in a message. saveFile has to be resolved before
    // this call.
    refuseSharedFiles({{"NAME", dataSetFile(options.band)}},
                      {{"--deck", options.deckFile},
                       {"--plot", options.plotFile},
                       {"--save", saveFile},
                       {"--save-design", options.saveDesignFile}});
    // Probes each output under the same ".lpda-" prefix that writeFile passes to replaceFile.
    // Options that were not given are empty and are skipped.
    for (const std::string& file :
         {options.deckFile, options.plotFile, saveFile, options.saveDesignFile}) {
        if (const std::string problem =
                file.empty() ? std::string() : replaceableFileProblem(file, ".lpda-");
            !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    // Looked up before any evaluation, so a missing program is reported at once with the package
    // to install.
    const auto nec2c = nec::findOnPath("nec2c");
    if (!nec2c) {
        throw std::runtime_error(
            tr("nec2c not found on PATH; lpda optimise needs it: install the Debian package nec2c "
               "(apt install nec2c)"));
    }
    EvaluationSetup setup;
    setup.lowerMHz = band.lowerMHz;
    setup.upperMHz = band.upperMHz;
    setup.model = options.model;
    // True only for a length the user gave; the default eighth of a wavelength chosen above does
    // not count as given.
    setup.lineGiven = options.stubCm.has_value();
    setup.referenceOhm = options.referenceOhm;
    setup.run.nec2c = *nec2c;
    // The number of runs at once depends on the user's --jobs and on the largest model expected,
    // so the space must be final by now.
    setup.run.parallelRuns = runsAtOnce(options.jobs, largestSegments(space, band, options.model));
    setup.run.timeLimit = nec::limitOfSeconds(options.timeLimitSeconds);
    setup.stillWanted = options.stillWanted;
    nec::RunTimes necTimes;
    if (options.timing) {
        // The setup holds a pointer to this local. necTimes is declared before the evaluator, so
        // it outlives it, and it collects until the timing line at the end reads it.
        setup.run.times = &necTimes;
    }
    // Several bands: each swept with the points its width asks for, the most of them in all.
    setup.bands = judgedBands;
    int defaultSearchPoints = searchPointsFor(band.lowerMHz, band.upperMHz);
    int finePoints = finePointsFor(band.lowerMHz, band.upperMHz);
    // Each band is swept with the same number of points, the largest that any of them needs: bands
    // asking for 21 and 35 fine points both get 35. Starting from 0 drops the counts worked out
    // for the whole band.
    if (!setup.bands.empty()) {
        defaultSearchPoints = 0;
        finePoints = 0;
        for (const auto& each : setup.bands) {
            defaultSearchPoints =
                std::max(defaultSearchPoints, searchPointsFor(each.lowerMHz, each.upperMHz));
            finePoints = std::max(finePoints, finePointsFor(each.lowerMHz, each.upperMHz));
        }
    }
    // The user's own number of points changes the search's sweep alone; finePoints stays as
    // computed, so the final check does not get coarser with it.
    const int searchPoints = options.searchPoints.value_or(defaultSearchPoints);
    NecEvaluator evaluator(setup, searchPoints);

    SearchProgress progress(options.progressBar);
    SearchSettings settings = options.search;
    // Both callbacks hold references to locals of this function, the evaluator and the progress
    // bar. That is sound as long as settings are not used after those are gone.
    settings.startingFeederOhm = [&evaluator](const Candidate& candidate) {
        return evaluator.startingFeederOhm(candidate);
    };
    settings.progress = [&progress](int done, int planned, double best) {
        progress.update(done, planned, best);
    };
    const SearchResult result = search(space, options.goal, evaluator, settings);
    // Counted from the start of the command, so the option checks and the corner models of
    // largestSegments are included, but not the fine check or the map.
    const double searchSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The fine check: the best designs of the search in turn, until one holds on it; when
    // none does, the one that misses least on the fine sweep is the closest.
    std::optional<Worked> winner;
    std::optional<Evaluated> winnerEvaluated;
    // Starts at infinity so that the first finite violation is lower. The test on an empty winner
    // below also covers a first design whose violation is infinite.
    double winnerViolation = INFINITY;
    std::vector<std::string> fineMisses;
    bool goalMet = false;
    std::vector<Candidate> failed;
    int checks = 0;
    for (std::size_t rank = 0; rank < result.ranking.size() && checks < fineChecks; ++rank) {
        const Evaluated& evaluated = result.evaluated[result.ranking[rank]];
        // The first design of the ranking is checked even if it misses the goal, so there is a
        // closest one to report. Later ones are worth a sweep only while they met the goal in the
        // search: with violations 0, 0 and 0.3 the first two may be tried and the third ends the
        // loop.
        if (rank > 0 && evaluated.violation > 0) {
            break;
        }
        // Neighbours of a design that failed the fine check share its resonances: the next
        // check goes to another part of the map.
        const Candidate& candidate = evaluated.candidate;
        // A neighbour has the same series and lies within 0.005 in both tau and sigma. After a
        // failure at tau 0.900, a design at 0.903 with the same sigma is passed over, while one at
        // 0.906 is tried.
        if (std::any_of(failed.begin(), failed.end(), [&candidate](const Candidate& other) {
                return other.series == candidate.series &&
                       std::fabs(other.tau - candidate.tau) < 0.005 &&
                       std::fabs(other.sigma - candidate.sigma) < 0.005;
            })) {
            continue;
        }
        ++checks;
        Worked worked = evaluator.work(evaluated.candidate, finePoints);
        const double violation = violationOf(worked.figures, options.goal);
        // Noted only for a design that the search thought good. The text reads worked.figures, so
        // it has to be made before worked is moved into the winner.
        if (evaluated.violation == 0 && violation > 0) {
            fineMisses.push_back(candidateText(evaluated.candidate) +
                                 tr(" holds on the search's sweep, not on the fine one (") +
                                 figuresText(worked.figures, options.referenceOhm) + ")");
        }
        // The strict comparison keeps the better-ranked design when two miss by the same amount.
        // winner holds the fine sweep's results and winnerEvaluated the search's for the same
        // candidate, so the two must be set together.
        if (!winner || violation < winnerViolation) {
            winner = std::move(worked);
            winnerEvaluated = evaluated;
            winnerViolation = violation;
        }
        // The first design without a violation ends the check: the ranking already put it ahead of
        // the rest, so no later one is compared with it.
        if (violation == 0) {
            goalMet = true;
            break;
        }
        failed.push_back(candidate);
    }
    notes.insert(notes.end(), fineMisses.begin(), fineMisses.end());
    // The bar must be gone before the error below or the report is printed.
    progress.finish();
    // An empty winner means the ranking held nothing. A winner that was not built means that even
    // the closest design has no model, so there is nothing to tabulate or save.
    if (!winner || !winner->figures.built) {
        throw std::runtime_error(tr("no design of the search could be built: ") +
                                 (winner ? winner->figures.whyNot : tr("none tried")));
    }

    // The complete map: the whole grid at the winner's other variables.
    std::vector<MapPoint> mapField;
    std::vector<Evaluated> mapDesigns;
    int mapEvaluations = 0;
    // With --map a full grid is computed, which the JSON and the plot can use. With a plot alone
    // the search's own designs serve as the field, at no extra runs. With neither, the field stays
    // empty.
    if (options.map || !options.plotFile.empty()) {
        if (options.map) {
            std::vector<Candidate> grid;
            // At least 2 steps, because the spacing divides by steps - 1. Both ends are included:
            // 5 steps from 0.80 to 0.96 give 0.80, 0.84, 0.88, 0.92 and 0.96.
            const int steps = std::max(2, options.mapSteps);
            for (int i = 0; i < steps; ++i) {
                for (int j = 0; j < steps; ++j) {
                    Candidate candidate = winnerEvaluated->candidate;
                    candidate.tau =
                        space.tau.low + (space.tau.high - space.tau.low) * i / (steps - 1);
                    candidate.sigma =
                        space.sigma.low + (space.sigma.high - space.sigma.low) * j / (steps - 1);
                    // Rounded before the evaluation, so the values recorded for the map are the
                    // ones whose figures were computed.
                    grid.push_back(rounded(candidate));
                }
            }
            // The whole grid goes to the evaluator in one call. The loop below pairs grid and
            // figures by index, so the two must stay in the same order.
            const auto figures = evaluator.evaluate(grid);
            mapEvaluations = static_cast<int>(grid.size());
            for (std::size_t index = 0; index < grid.size(); ++index) {
                Evaluated evaluated{grid[index], figures[index],
                                    violationOf(figures[index], options.goal),
                                    objectiveOf(figures[index], options.goal), "map"};
                mapField.push_back(pointOf(evaluated));
                mapDesigns.push_back(evaluated);
            }
        } else {
            for (const auto& evaluated : result.evaluated) {
                // Designs of the other series are left out, since the same tau and sigma give a
                // different antenna there.
                if (evaluated.candidate.series == winnerEvaluated->candidate.series) {
                    mapField.push_back(pointOf(evaluated));
                }
            }
        }
    }

    // Set before design is bound as a const reference below, because the table, the deck's
    // comments and the saved document are all made from it.
    winner->design.documentName = options.band.documentName;
    const Design& design = winner->design;
    const Figures& fine = winner->figures;
    const std::vector<std::string> binding = bindingConstraints(fine, options.goal);
    std::vector<std::string> atBounds;
    // Flags a variable that ended within one step of an end of its range, a hint that a wider
    // range might do better. For a feeder range of 50 to 200 with a step of 0.1, 199.95 counts as
    // at the upper bound and 199.5 does not. The lower end is tested first, and a fixed variable
    // has no range to widen.
    const auto boundCheck = [&atBounds](const char* name, double value, const Bounds& bounds,
                                        double step) {
        if (bounds.fixed()) {
            return;
        }
        if (value <= bounds.low + step) {
            atBounds.push_back(tr(name) + tr(" at its lower bound"));
        } else if (value >= bounds.high - step) {
            atBounds.push_back(tr(name) + tr(" at its upper bound"));
        }
    };
    const Candidate& best = winnerEvaluated->candidate;
    boundCheck("tau", best.tau, space.tau, 1e-4);
    boundCheck("sigma", best.sigma, space.sigma, 1e-4);
    // N_ marks the literal for the translators and leaves it in English; the lambda's tr(name)
    // translates it when the text is made.
    boundCheck(N_("feeder"), best.feederOhm, space.feederOhm, 0.1);
    boundCheck(N_("stub"), best.stubCm, space.stubCm, 0.1);

    // Taken after the map but before the output is written. The timing line at the end measures
    // again and so shows a slightly longer time.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double centreMHz = (static_cast<double>(band.lowerMHz) + band.upperMHz) / 2;
    // n points have n - 1 gaps: 21 points from 14.0 to 14.35 MHz lie 0.0175 MHz apart, 0.123 % of
    // the centre frequency 14.175. The casts make the sum and the difference in double precision.
    const double fineStepMHz =
        finePoints > 1 ? (static_cast<double>(band.upperMHz) - band.lowerMHz) / (finePoints - 1)
                       : 0;
    const bool everyVariableFixed =
        space.tau.fixed() && space.sigma.fixed() && space.feederOhm.fixed() && space.stubCm.fixed();
    std::string how;
    if (everyVariableFixed) {
        how = tr(" (every variable fixed: nothing to search)");
    } else {
        how =
            tr(" (a grid of ") + std::to_string(settings.gridSteps) + " x " +
            std::to_string(settings.gridSteps) + tr(" over tau x sigma per series") +
            (settings.polishStarts > 0 ? tr(", then NLopt's Subplex from the best ") +
                                             std::to_string(settings.polishStarts) + tr(" of each")
                                       : tr("; no local search with --starts 0")) +
            ")";
    }
    // The plural lookup takes an unsigned long; this keeps the casts out of the sentences below.
    const auto many = [](int number) { return static_cast<unsigned long>(number); };
    std::string searchLine =
        std::to_string(result.evaluations) +
        trn(" design evaluated", " designs evaluated", many(result.evaluations)) + how + ", " +
        std::to_string(result.cacheHits) +
        trn(" repeat answered from the cache", " repeats answered from the cache",
            many(result.cacheHits)) +
        "; " + std::to_string(searchPoints) +
        trn(" frequency each", " frequencies each", many(searchPoints));
    std::string fineLine = std::to_string(finePoints) + tr(" frequencies ") +
                           fixed(fineStepMHz, 4) + tr(" MHz apart (") +
                           fixed(fineStepMHz / centreMHz * 100, 3) + tr(" % of the centre)");
    // Several bands: the points of each, the bands themselves.
    std::string bandsText;
    // A single spacing says nothing when each band has its own width, so the line built above is
    // replaced by the number of points per band.
    if (!setup.bands.empty()) {
        fineLine = std::to_string(finePoints) + tr(" frequencies in each band");
        for (const auto& each : setup.bands) {
            bandsText += (bandsText.empty() ? "" : ", ") + nec::numberText(each.lowerMHz) + " - " +
                         nec::numberText(each.upperMHz);
        }
        bandsText += " MHz";
    }

    if (options.json) {
        using nlohmann::json;
        json document;
        // Made as an array from the start, since a default json value is null: without bands the
        // document then shows [] and readers can loop over it. The sweep, the evaluated designs
        // and the map are set up the same way.
        json bands = json::array();
        for (const auto& each : setup.bands) {
            bands.push_back({{"lower_mhz", each.lowerMHz}, {"upper_mhz", each.upperMHz}});
        }
        document["band"] = {
            {"lower_mhz", band.lowerMHz},
            {"upper_mhz", band.upperMHz},
            {"data_set", band.diskName.empty() ? json(nullptr) : json(band.diskName)},
            {"bands", bands}};
        // Limits that were not set appear as null instead of being left out, so the set of keys
        // does not depend on the options.
        document["goal"] = {
            {"kind", options.goal.kind == GoalKind::flat ? "flat" : "gain"},
            {"text", goalText(options.goal, options.referenceOhm, overGround)},
            {"max_swr", options.goal.maxSwr},
            {"z0_ohm", options.referenceOhm},
            {"min_front_to_back_db", options.goal.minFrontToBackDb},
            {"max_boom_cm", options.goal.maxBoomCm ? json(*options.goal.maxBoomCm) : json(nullptr)},
            {"max_elements",
             options.goal.maxElements ? json(*options.goal.maxElements) : json(nullptr)},
            {"max_takeoff_deg",
             options.goal.maxTakeoffDeg ? json(*options.goal.maxTakeoffDeg) : json(nullptr)},
            {"max_load_loss_pct", options.goal.maxLoadLossPercent
                                      ? json(*options.goal.maxLoadLossPercent)
                                      : json(nullptr)}};
        document["space"] = {{"series", options.series},
                             {"tau", boundsJson(space.tau)},
                             {"sigma", boundsJson(space.sigma)},
                             {"feeder_ohm", boundsJson(space.feederOhm)},
                             {"stub_cm", boundsJson(space.stubCm)}};
        document["search"] = {{"evaluations", result.evaluations},
                              {"cache_hits", result.cacheHits},
                              {"search_points", searchPoints},
                              {"fine_points", finePoints},
                              {"map_evaluations", mapEvaluations},
                              {"seed", settings.seed},
                              {"seconds", wall}};
        document["goal_met"] = goalMet;
        document["winner"] = {{"variables", candidateJson(best)},
                              {"search_figures", figuresJson(winnerEvaluated->figures)},
                              {"fine_figures", figuresJson(fine)},
                              {"binding", binding},
                              {"at_bounds", atBounds}};
        document["notes"] = notes;
        // tableJson returns text; parsing it nests the table as an object, where the bare text
        // would become one long quoted string.
        document["design"] = json::parse(tableJson(design));
        json sweep = json::array();
        // The loss is a percentage of the input, so its power scales with the transmitter: 3 % of
        // 200 W is 6 W. Where the loss is not finite, both keys are null.
        for (const auto& p : winner->performances) {
            sweep.push_back(
                {{"frequency_mhz", p.frequencyMHz},
                 {"r_ohm", p.rOhm},
                 {"x_ohm", p.xOhm},
                 {"swr", p.swr},
                 {"gain_dbi", p.gainDbi},
                 {"front_to_back_db", p.frontToBackDb},
                 {"load_loss_pct",
                  std::isfinite(p.loadLossPercent) ? json(p.loadLossPercent) : json(nullptr)},
                 {"load_w", std::isfinite(p.loadLossPercent)
                                ? json(p.loadLossPercent / 100 * options.powerW)
                                : json(nullptr)}});
        }
        document["fine_sweep"] = sweep;
        json evaluated = json::array();
        for (const auto& e : result.evaluated) {
            evaluated.push_back(evaluatedItem(e));
        }
        document["evaluated"] = evaluated;
        json map = json::array();
        // The same layout as an evaluated design but without "stage". The list is empty unless
        // --map was given, even if a plot was drawn.
        for (const auto& e : mapDesigns) {
            json item = candidateJson(e.candidate);
            item["figures"] = figuresJson(e.figures);
            item["violation"] = e.violation;
            item["objective"] = e.objective;
            map.push_back(item);
        }
        document["map"] = map;
        // A caller that passes a string gets the document there and nothing goes to standard
        // output. Both ways end in one line break.
        if (options.jsonText != nullptr) {
            *options.jsonText = document.dump(2) + "\n";
        } else {
            writeOutput("", [&] { std::cout << document.dump(2) << "\n"; });
        }
    } else {
        // The report is gathered in one string and written in a single step at the end, so an
        // exception while it is being composed leaves no half report on the screen.
        std::string out =
            "lpda optimise: " + goalText(options.goal, options.referenceOhm, overGround) + "\n";
        out += reportLabel(tr("band")) + plainText(band.lowerMHz) + " - " +
               plainText(band.upperMHz) + " MHz" +
               (band.diskName.empty() ? "" : " (" + band.diskName + ")") + "\n";
        if (!bandsText.empty()) {
            out += reportLabel(tr("bands")) + bandsText +
                   tr(" (the goal and the constraints hold "
                      "on these)") +
                   "\n";
        }
        out += reportLabel(tr("searched")) + tr("series ") + options.series + ", tau " +
               boundsText(space.tau, 4) + ", sigma " + boundsText(space.sigma, 4) +
               tr(", feeder ") + boundsText(space.feederOhm, 1) + tr(" ohm, stub ") +
               boundsText(space.stubCm, 1) + " cm\n";
        out += reportLabel(tr("search")) + searchLine + "\n";
        out += reportLabel(tr("fine check")) + fineLine + "\n";
        for (const auto& note : notes) {
            out += reportLabel(tr("note")) + note + "\n";
        }
        out += "\n";
        out += goalMet ? tr("goal met") + "\n"
                       : tr("no design in reach meets the constraints; the closest:") + "\n";
        out += reportLabel(tr("variables")) + candidateText(best) + "\n";
        out += reportLabel(tr("fine sweep")) + figuresText(fine, options.referenceOhm) + "\n";
        // The same design on the search's coarser sweep, right under the fine one, so the reader
        // can see how much the finer steps changed.
        out += reportLabel(tr("search")) +
               figuresText(winnerEvaluated->figures, options.referenceOhm) + "\n";
        // The inner lambda is called on the spot, because the choice between "none" and the joined
        // list has to be a single expression.
        out += reportLabel(tr("binds")) +
               (binding.empty() ? tr("none") : [&binding] {
                   std::string joined;
                   for (const auto& item : binding) {
                       joined += (joined.empty() ? "" : ", ") + item;
                   }
                   return joined;
               }()) +
               "\n";
        for (const auto& item : atBounds) {
            out += reportLabel(tr("bound")) + item + "\n";
        }
        CutListOptions table;
        // On an empty range minmax_element returns the end iterator, which must not be
        // dereferenced. Otherwise the table gets the lowest and the highest gain of the fine
        // sweep.
        if (!winner->performances.empty()) {
            const auto [low, high] = std::minmax_element(
                winner->performances.begin(), winner->performances.end(),
                [](const auto& a, const auto& b) { return a.gainDbd < b.gainDbd; });
            table.necGainDbd = std::pair{low->gainDbd, high->gainDbd};
        }
        out += "\n" + tableText(design, table) + "\n";
        const std::string simulation =
            simulationText(design, winner->model, winner->performances, options.referenceOhm, {},
                           nullptr, options.powerW, fineGridNote(!setup.bands.empty()));
        // Keeps the simulation text from its summary heading on, as the design was tabulated just
        // above. The search uses the heading in the current language with the line breaks around
        // it, and + 1 drops the leading one. If simulationText words its heading differently,
        // nothing is found and the whole text is printed.
        const auto summary = simulation.find("\n" + tr("summary") + "\n");
        out += summary == std::string::npos ? simulation : simulation.substr(summary + 1);
        writeOutput("", [&] { std::cout << out << std::flush; });
    }

    // Written from the winner's own model and sweeps, those of the fine check. It comes after the
    // report, so a failed write does not cost the user the result.
    if (!options.deckFile.empty()) {
        writeOutput(options.deckFile, [&] {
            writeFile(options.deckFile,
                      nec::deckText(winner->model, designComments(design), winner->model.sweeps));
        });
    }
    if (!options.plotFile.empty()) {
        MapData map;
        map.title = "lpda optimise " + plainText(band.lowerMHz) + " - " + plainText(band.upperMHz) +
                    " MHz: " + seriesName(best.series) + tr(" series, ") +
                    (goalMet ? tr("goal met") : tr("goal missed")) + tr(", worst gain ") +
                    fixed(fine.worstGainDbi, 2) + " dBi";
        // The axes span the whole searched range, not just the part where designs were found.
        map.tau = space.tau;
        map.sigma = space.sigma;
        map.field = mapField;
        map.fieldNote =
            options.map
                ? tr("the field: a ") + std::to_string(options.mapSteps) + " x " +
                      std::to_string(options.mapSteps) + tr(" grid at feeder ") +
                      fixed(best.feederOhm, 1) + tr(" ohm and stub ") + fixed(best.stubCm, 1) +
                      " cm (--map); " + std::to_string(searchPoints) +
                      trn(" frequency each", " frequencies each",
                          static_cast<unsigned long>(searchPoints))
                : tr("the field: the ") + seriesName(best.series) +
                      tr(" designs the search evaluated (each at its own feeder and stub); ") +
                      std::to_string(searchPoints) +
                      trn(" frequency each", " frequencies each",
                          static_cast<unsigned long>(searchPoints)) +
                      tr("; --map draws a full grid");
        std::vector<MapPoint> path;
        for (const auto& evaluated : result.evaluated) {
            // The plot shows the winner's series alone. Designs from the grid stage become grid
            // points, and those of any other stage form one path in the order they were evaluated.
            if (evaluated.candidate.series != best.series) {
                continue;
            }
            if (evaluated.stage == "grid") {
                map.grid.push_back(pointOf(evaluated));
            } else {
                path.push_back(pointOf(evaluated));
            }
        }
        map.paths.push_back(path);
        // The marked point carries the figures of the search's sweep, like the points around it,
        // while the title's gain and the sweep below come from the fine check. The two gains may
        // therefore differ a little.
        map.winner = pointOf(*winnerEvaluated);
        map.winnerSweep = winner->performances;
        map.maxSwr = options.goal.maxSwr;
        map.referenceOhm = options.referenceOhm;
        writeOutput(options.plotFile, [&] { writeSearchMap(options.plotFile, map); });
    }
    // The winner in full: its band, series, factors, feeder and line, with the model, the
    // surroundings and the search that found it.
    DesignDocument winnerDocument = options.document;
    takeDesign(winnerDocument, design);
    winnerDocument.feederOhm = best.feederOhm;
    // The stub searched, or given; behind a resistor or an open end the default line stays
    // the default (the model's eighth of the longest wavelength, to the millimetre as the
    // search had it).
    if (options.model.termination == nec::Termination::shortedStub || options.stubCm) {
        winnerDocument.lineCm = best.stubCm;
    } else {
        // Clears a length that the incoming document may have held; otherwise the saved file would
        // present the default as a choice.
        winnerDocument.lineCm.reset();
    }
    winnerDocument.termination = options.model.termination;
    winnerDocument.referenceOhm = options.referenceOhm;
    // Records the bounds the search really used, with the defaults filled in, so the file tells
    // how the winner was found even if a default changes. A fixed variable is stored as a range
    // with equal ends.
    SearchPlan plan;
    plan.goal = options.goal.kind == GoalKind::flat ? "flat" : "gain";
    plan.series = options.series;
    plan.maxSwr = options.goal.maxSwr;
    plan.minFrontToBackDb = options.goal.minFrontToBackDb;
    plan.maxBoomCm = options.goal.maxBoomCm;
    plan.maxElements = options.goal.maxElements;
    plan.maxTakeoffDeg = options.goal.maxTakeoffDeg;
    plan.maxLoadLossPercent = options.goal.maxLoadLossPercent;
    plan.tau = ValueRange{space.tau.low, space.tau.high};
    plan.sigma = ValueRange{space.sigma.low, space.sigma.high};
    plan.feederOhm = ValueRange{space.feederOhm.low, space.feederOhm.high};
    plan.stubCm = ValueRange{space.stubCm.low, space.stubCm.high};
    winnerDocument.search = plan;
    if (!options.saveDesignFile.empty()) {
        writeOutput(options.saveDesignFile,
                    [&] { writeFile(options.saveDesignFile, designDocumentText(winnerDocument)); });
    }
    // Ends both messages about --save below: it names the design file if one was written, and
    // otherwise the option that would write one.
    const std::string keptIn =
        options.saveDesignFile.empty()
            ? tr("--save-design FILE.lpda keeps all of it")
            : tr("the design file ") + options.saveDesignFile + tr(" holds all of it");
    if (!options.saveName.empty()) {
        // Reached when "any" was searched and a carrel design won. It is a message, not an error:
        // the other outputs stand, and the exit status still depends on the goal alone.
        if (best.series != Series::classic) {
            std::cerr << "lpda: --save: "
                      << tr("the winner is a carrel design, which lpdacalc cannot compute; no "
                            "data set written (--series classic finds one it can)")
                      << "; " << keptIn << '\n';
        } else {
            // Goes to standard error, so that JSON on standard output stays parseable.
            std::cerr << "lpda: --save: "
                      << tr("the data set holds the band, tau and sigma alone, not the feeder (")
                      << fixed(best.feederOhm, 1) << tr(" ohm), the termination (")
                      << nec::terminationName(options.model.termination) << ", "
                      << fixed(best.stubCm, 1) << tr(" cm of line) nor the model's other choices; ")
                      << keptIn << '\n';
            DesignParameters parameters = design.parameters;
            // The search worked on one band, so the saved set must not ask for two. The spacing
            // factor becomes the effective one, the value the design was actually computed with.
            parameters.dualBand = "n";
            parameters.spacingFactor = parameters.effectiveSpacingFactor;
            // The name stored inside the data set is in code page 437, so the UTF-8 from the
            // command line is converted before it is turned into a data set name.
            const std::string name =
                data_set_io::dataSetNameFor(textFromLine(cp437FromUtf8(options.saveName)));
            try {
                // A Failure is rethrown with the option and the name in front. It may bring its
                // own cause; if that is empty, the text is derived from its code.
                writeOutput(saveFile, [&] { writeDataSet(name, parameters); });
            } catch (const Failure& failure) {
                throw std::runtime_error(
                    "--save " + options.saveName + ": " +
                    (failure.cause.empty() ? writeFailureText(failure.code) : failure.cause));
            }
        }
    }
    // On standard error, apart from the report. The total adds the map's designs to the search's;
    // the designs of the fine check are not counted in it.
    if (options.timing) {
        std::fprintf(
            stderr,
            "lpda: timing: wall %.3f s (the search %.3f s, %d designs), lpda CPU %.3f s, nec2c "
            "CPU %.3f s, %d designs in all (%d in the map); %s\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            searchSeconds, result.evaluations, cpuSecondsOfSelf(), cpuSecondsOfChildren(),
            result.evaluations + mapEvaluations, mapEvaluations, necTimes.text().c_str());
    }
    // goalMet is set by the fine check alone, so a design that met the goal only on the search's
    // sweep still ends in exitGoalMissed.
    return goalMet ? 0 : exitGoalMissed;
}

}  // namespace lpda::cli
