/*
 * Splits the sweeps of a simulation into pieces, runs a nec2c process for each and joins their
 * results in the order of the sweeps. simulate() writes one deck per piece and hands the runs to
 * runAll(), which starts the costliest first, watches them in a loop and parses the outputs when
 * all have ended. runDeck() sends a single finished deck through the same loop. The first failure,
 * a passed limit or a requested stop kills the runs still going and ends in a RunError. The stop
 * flag is shared by all simulations of the program and is not cleared again.
 */
#include "nec/nec_runner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <sstream>
#include <thread>

#include "console/translation.h"
#include "nec/nec_process.h"

namespace lpda::nec {

namespace fs = std::filesystem;

namespace {

/// One nec2c process of ours, with its files.
struct Run {
    // 0 until the run is started, which is how the loops tell the waiting ones. Once `finished` is
    // set the id is dead and must not be passed on.
    process::Id pid = 0;
    std::unique_ptr<process::RunFiles> files;
    // The points its deck asks for; the parsed output must hold exactly as many.
    int frequencies = 0;
    bool finished = false;
    int status = 0;
    // For the progress count and the silence limit: how far the output file has been read,
    // what was found, and when the last frequency was.
    std::uintmax_t readBytes = 0;
    // Fed each byte of the output once, in order, by countProgress().
    FinishedFrequencyCounter counter;
    std::chrono::steady_clock::time_point lastProgress;
};

std::atomic<bool> stopRequested{false};
// A signal handler may touch an atomic only if it is lock-free; this keeps requestStop() usable
// from one.
static_assert(std::atomic<bool>::is_always_lock_free);

void start(Run& run, const fs::path& nec2c) {
    run.pid = process::start(nec2c, *run.files);
}

/// Reaps the run if it has ended; true when it has.
bool poll(Run& run) {
    // process::ended() gives up the id when it reports the end, so it must not be asked a second
    // time.
    if (run.finished) {
        return true;
    }
    if (const std::optional<int> status = process::ended(run.pid)) {
        run.finished = true;
        run.status = *status;
        return true;
    }
    return false;
}

// Marks what it kills as finished, so a second call does nothing. runAll() depends on that: its
// catch block stops the runs again after they were stopped before a throw.
void stop(std::vector<Run>& runs) {
    for (auto& run : runs) {
        if (run.pid != 0 && !run.finished) {
            process::kill(run.pid);
            run.finished = true;
        }
    }
}

/// Counts the frequencies the run has finished so far from what its output file holds.
void countProgress(Run& run, std::chrono::steady_clock::time_point now) {
    // Reads just what is new since the last count, so a long output is not read over and over.
    const std::string chunk = run.files->output(run.readBytes);
    if (chunk.empty()) {
        return;
    }
    run.readBytes += chunk.size();
    const int before = run.counter.count();
    run.counter.add(chunk);
    // New output alone is not progress. A run that keeps writing but completes no frequency still
    // reaches the silence limit.
    if (run.counter.count() > before) {
        run.lastProgress = now;
    }
}

/// Whether `elapsed` is beyond `limit`; exact for every limit up to noTimeLimit.
bool beyond(std::chrono::steady_clock::duration elapsed, std::chrono::milliseconds limit) {
    // The elapsed time is rounded down to milliseconds; turning a huge limit into the clock's
    // finer unit could overflow. With a limit of 1000 ms, 999.9 ms counts as 999 and is still
    // within it.
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) >= limit;
}

// to_chars gives the shortest exact form: 1500 ms reads "1.5 s" and 60000 ms reads "60 s".
std::string secondsText(std::chrono::milliseconds limit) {
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(limit.count()) / 1000);
    return std::string(buffer, error == std::errc{} ? end : buffer) + " s";
}

/// nec2c's last words, shown safely, with the cause said where they speak of files the user
/// never gave or of memory.
std::string causeOf(std::string last, int segments, int parallelRuns) {
    constexpr std::string_view prefix = "nec2c: ";
    constexpr std::string_view suffix = " - aborting";
    // Turns "nec2c: file name too long - aborting" into "file name too long". The length check
    // keeps prefix and suffix from overlapping: "nec2c: - aborting" has 17 characters, one fewer
    // than both together, and stays whole.
    if (last.rfind(prefix, 0) == 0 && last.size() >= prefix.size() + suffix.size() &&
        last.compare(last.size() - suffix.size(), suffix.size(), suffix) == 0) {
        last = last.substr(prefix.size(), last.size() - prefix.size() - suffix.size());
    }
    std::string cause = shownText(last);
    if (last.find("file name too long") != std::string::npos ||
        last.find("reading input file") != std::string::npos) {
        cause += tr(" (of the deck lpda wrote for it)");
    } else if (last.find("memory allocation") != std::string::npos && segments > 0) {
        // The interaction matrix: a complex double for every pair of segments.
        const double matrixMiB = 16.0 * segments * segments / (1024 * 1024);
        char figure[32];
        std::snprintf(figure, sizeof figure, matrixMiB < 10 ? "%.1f" : "%.0f", matrixMiB);
        cause += tr(": nec2c ran out of memory; a model of ") + std::to_string(segments) +
                 tr(" segments needs about ") + figure + tr(" MiB in each of the ") +
                 std::to_string(parallelRuns) + tr(" runs at once (fewer --jobs need less)");
    }
    return cause;
}

/// The message of a failed run: the cause from its output file's last line, else from its
/// own messages.
std::string failureMessage(const Run& run, int segments, int parallelRuns) {
    // Gives, for example, "nec2c ended with status 1: file name too long (of the deck lpda wrote
    // for it)".
    std::string message = "nec2c " + process::statusText(run.status);
    std::string last = lastLineOf(run.files->output());
    if (last.empty()) {
        last = lastLineOf(run.files->messages());
    }
    if (!last.empty()) {
        message += ": " + causeOf(last, segments, parallelRuns);
    }
    return message;
}

[[noreturn]] void throwStopped(std::vector<Run>& runs) {
    stop(runs);
    throw RunError(tr("interrupted; nec2c was stopped"));
}

/// Runs every run, at most `atOnce` at a time, starting them in the order `order`; the results
/// in the order of `runs`.
std::vector<FrequencyResult> runAll(std::vector<Run>& runs, const fs::path& nec2c,
                                    const RunSettings& settings, int segments, int atOnce,
                                    const std::vector<std::size_t>& order) {
    int total = 0;
    for (const auto& run : runs) {
        total += run.frequencies;
    }
    // 8 asked for with 3 runs gives 3, and 0 gives 1. The inner max keeps the upper bound from
    // falling below the lower one when there are no runs.
    atOnce = std::clamp(atOnce, 1, std::max(1, static_cast<int>(runs.size())));
    const int parallelRuns = atOnce;
    const auto started = std::chrono::steady_clock::now();
    std::size_t nextStart = 0;
    int going = 0;
    auto nextCount = std::chrono::steady_clock::now();
    try {
        for (;;) {
            // Before looking at the runs: nec2c gets a terminal's interrupt too, and its end
            // is then no failure of its own.
            if (stopRequested.load()) {
                throwStopped(runs);
            }
            while (going < atOnce && nextStart < order.size()) {
                Run& run = runs[order[nextStart++]];
                start(run, nec2c);
                // The silence limit counts from the run's own start, so a run is not charged for
                // the time it waited its turn.
                run.lastProgress = std::chrono::steady_clock::now();
                ++going;
            }
            // Only possible once every run has been started; the loop below withdraws it for each
            // one still going, and counts those afresh.
            bool allDone = nextStart == order.size();
            going = 0;
            for (auto& run : runs) {
                if (run.pid == 0) {
                    continue;
                }
                if (!poll(run)) {
                    allDone = false;
                    ++going;
                } else if (!process::succeeded(run.status)) {
                    // Asked again because the interrupt may have come after the check at the top
                    // of the loop and ended this very run.
                    if (stopRequested.load()) {
                        throwStopped(runs);
                    }
                    const std::string message = failureMessage(run, segments, parallelRuns);
                    stop(runs);
                    throw RunError(message);
                }
            }
            if (!allDone && going < atOnce && nextStart < order.size()) {
                continue;  // a run has ended: the next one starts at once
            }
            const auto now = std::chrono::steady_clock::now();
            // The count serves the progress report and the silence limit: once all are done,
            // only the report needs it.
            if ((allDone && settings.progress) || (!allDone && now >= nextCount)) {
                int done = 0;
                for (auto& run : runs) {
                    if (run.pid == 0) {
                        continue;
                    }
                    countProgress(run, now);
                    // Capped so that the report can never pass the total.
                    done += std::min(run.counter.count(), run.frequencies);
                }
                if (settings.progress) {
                    settings.progress(done, total);
                }
                nextCount = now + std::chrono::milliseconds(100);
            }
            if (allDone) {
                break;
            }
            // Measured from the start of the whole set, waiting runs included. It comes after the
            // check for the end, so a set that has just finished is not failed for its time.
            if (beyond(now - started, settings.timeLimit)) {
                stop(runs);
                throw RunError(tr("nec2c did not finish within ") +
                               secondsText(settings.timeLimit) + tr(" and was stopped"));
            }
            // Each run is judged by itself. The number in the message is the piece's place in
            // `runs`, from 1, not its place in the starting order.
            for (std::size_t index = 0; index < runs.size(); ++index) {
                const Run& run = runs[index];
                if (run.pid != 0 && !run.finished &&
                    beyond(now - run.lastProgress, settings.silenceLimit)) {
                    const std::string message =
                        tr("nec2c finished no frequency for ") +
                        secondsText(settings.silenceLimit) + tr(" and was stopped (run ") +
                        std::to_string(index + 1) + tr(" of ") + std::to_string(runs.size()) +
                        tr(" had done ") +
                        std::to_string(std::min(run.counter.count(), run.frequencies)) +
                        tr(" of ") + std::to_string(run.frequencies) + tr(" frequencies)");
                    stop(runs);
                    throw RunError(message);
                }
            }
            // Until a run ends or the next count is due.
            std::vector<process::Id> running;
            for (const auto& run : runs) {
                if (run.pid != 0 && !run.finished) {
                    running.push_back(run.pid);
                }
            }
            // With the count due in 37.2 ms this waits up to 38 ms; rounding down would wake just
            // before it is due. A count already overdue gives 1 ms instead of a negative wait, and
            // the bound of 100 ms lets a stop request be noticed soon.
            process::awaitAny(
                running, std::clamp(std::chrono::ceil<std::chrono::milliseconds>(
                                        nextCount - std::chrono::steady_clock::now()),
                                    std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
        }
    } catch (...) {
        // Covers whatever is thrown on the way, such as a failed start or an exception from the
        // progress callback. Otherwise nec2c would go on computing after its caller had given up.
        stop(runs);
        throw;
    }
    // Joined by place in `runs`, whatever order they were started or ended in; simulate() needs
    // this to match results with sweeps.
    std::vector<FrequencyResult> merged;
    for (const auto& run : runs) {
        const std::string text = run.files->output();
        std::vector<FrequencyResult> part;
        try {
            part = parseNecOutput(text);
        } catch (const OutputError& error) {
            throw RunError(tr("nec2c output unreadable: ") + error.what());
        }
        // A successful exit status is not enough: a short output would shift all later results
        // onto the wrong frequencies.
        if (static_cast<int>(part.size()) != run.frequencies) {
            std::string message = tr("nec2c reported ") + std::to_string(part.size()) + tr(" of ") +
                                  std::to_string(run.frequencies) + tr(" frequencies");
            const std::string last = lastLineOf(text);
            if (!last.empty()) {
                message += ": " + shownText(last);
            }
            throw RunError(message);
        }
        merged.insert(merged.end(), part.begin(), part.end());
        if (settings.times != nullptr) {
            const ReportedTimes times = reportedTimesOf(text);
            // Added, not set, so the times sum over all runs, and over several simulations that
            // are given the same object.
            settings.times->fillMs += times.fillMs;
            settings.times->factorMs += times.factorMs;
            settings.times->totalMs += times.totalMs;
        }
    }
    return merged;
}

}  // namespace

std::vector<SegmentedPiece> piecesFor(const Model& model, const std::vector<Sweep>& sweeps,
                                      int parallelRuns) {
    const int runs = std::max(1, parallelRuns);
    std::vector<SegmentedPiece> steps = segmentedPieces(model, sweeps, 0);
    if (runs == 1) {
        return steps;
    }
    if (steps.size() == 1) {
        // One segmentation: as many pieces of nearly equal point counts as runs at once.
        std::vector<SegmentedPiece> pieces;
        for (auto& part : splitSweeps(steps.front().sweeps, runs)) {
            SegmentedPiece piece = steps.front();
            piece.sweeps = std::move(part);
            // The copied cost is that of all the sweeps together, so it is worked out anew for
            // this part. simulate() sorts by it.
            piece.cost = 0;
            for (const auto& sweep : piece.sweeps) {
                piece.cost += sweep.points * frequencyCost(piece.segments);
            }
            pieces.push_back(std::move(piece));
        }
        return pieces;
    }
    // Several: pieces of at most half a run's fair share, run costliest first, so the runs end
    // nearly together.
    double total = 0;
    for (const auto& step : steps) {
        total += step.cost;
    }
    // With a total cost of 80 and 4 runs at once, the limit for a piece is 80 / 4 / 2 = 10.
    return segmentedPieces(model, sweeps, total / runs / 2);
}

std::string RunTimes::text() const {
    const long long fill = fillMs.load();
    const long long factor = factorMs.load();
    // Kept from going below zero when the parts add up to more than the whole: 700 and 320 ms of a
    // total of 1000 leave 0, not -20.
    const long long rest = std::max(0LL, totalMs.load() - fill - factor);
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "matrix fill %.2f s, factor %.2f s, the rest (patterns) %.2f s, as nec2c "
                  "reports them",
                  fill / 1000.0, factor / 1000.0, rest / 1000.0);
    return buffer;
}

// Kills nothing itself: runAll() sees the flag on its next pass and stops the runs. As the flag
// stays set, a later simulation throws before it starts any process.
void requestStop() {
    stopRequested.store(true);
}

std::optional<fs::path> findOnPath(const std::string& name) {
    return process::findProgram(name);
}

bool filesNeedAFolder() {
    return process::runFilesNeedAFolder();
}

PrivateFolder::PrivateFolder() : path_(process::makePrivateFolder()) {}

PrivateFolder::~PrivateFolder() {
    // A destructor must not throw, so a folder that cannot be removed completely is left without a
    // word.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::chrono::milliseconds limitOfSeconds(double seconds) {
    // The steady clock counts nanoseconds in 64 bits: some 292 years from its start.
    constexpr double clockHoldsSeconds = 9.2e9;
    // Written with the negation so that a NaN, which compares false with everything, also means no
    // limit.
    if (!(seconds < clockHoldsSeconds)) {
        return noTimeLimit;
    }
    // 1.5 seconds give 1500 ms. 0.0004 would round to 0 and is raised to 1 ms, as are 0 and -5.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

// Puts a PT card with -1, which turns off the printing of currents, before the first FR, RP, XQ or
// EN card. The scan goes on past that place, because a deck with a PT card of its own anywhere is
// returned unchanged.
std::string withoutCurrentListing(const std::string& deck) {
    std::size_t insertAt = std::string::npos;
    for (std::size_t start = 0; start < deck.size();) {
        // A last line without a line break ends at the deck's size; the next start then lies
        // beyond it and ends the loop.
        const std::size_t end = std::min(deck.find('\n', start), deck.size());
        const std::string_view card =
            std::string_view(deck).substr(start, std::min<std::size_t>(2, end - start));
        if (card == "PT") {
            return deck;
        }
        if (insertAt == std::string::npos &&
            (card == "FR" || card == "RP" || card == "XQ" || card == "EN")) {
            // nec2c works through the cards in order, so the setting must come before the cards
            // that make it compute.
            insertAt = start;
        }
        start = end + 1;
    }
    if (insertAt == std::string::npos) {
        return deck;
    }
    return deck.substr(0, insertAt) + "PT -1 0 0 0\n" + deck.substr(insertAt);
}

std::vector<FrequencyResult> simulate(const Model& model, const std::vector<std::string>& comments,
                                      const RunSettings& settings) {
    // Declared before `runs`, hence destroyed after them: the runs remove their files first, then
    // the folder goes. It stays empty where a folder was given or none is needed.
    std::optional<PrivateFolder> own;
    const fs::path& folder = settings.folder.empty() && process::runFilesNeedAFolder()
                                 ? own.emplace().path()
                                 : settings.folder;
    const std::vector<SegmentedPiece> parts = piecesFor(model, model.sweeps, settings.parallelRuns);
    std::vector<Run> runs(parts.size());
    int segments = 0;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        Run& run = runs[index];
        run.files = std::make_unique<process::RunFiles>(folder, "part" + std::to_string(index + 1));
        for (const auto& sweep : parts[index].sweeps) {
            run.frequencies += sweep.points;
        }
        // Each piece is computed on the model as segmented for its own frequency, so the decks can
        // differ in more than their sweeps.
        const Model segmented = segmentedFor(model, parts[index].segmentedMHz);
        run.files->writeDeck(
            withoutCurrentListing(deckText(segmented, comments, parts[index].sweeps)));
        // The largest model of all pieces, used for the memory estimate in a failure message.
        segments = std::max(segments, parts[index].segments);
    }
    // The costliest first, so that the last to finish are short.
    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Costs of 3, 9 and 5 give the order 1, 2, 0, and equal costs keep the order of the pieces.
    // Only the starts follow it; `runs` itself is not rearranged.
    std::stable_sort(order.begin(), order.end(), [&parts](std::size_t a, std::size_t b) {
        return parts[a].cost > parts[b].cost;
    });
    auto results = runAll(runs, settings.nec2c, settings, segments, settings.parallelRuns, order);
    // nec2c prints the frequency to five digits; the sweep knows it exactly.
    std::size_t next = 0;
    // Relies on the pieces, taken in turn, covering the model's sweeps point by point in the same
    // order. A change to the splitting that broke this would label results with wrong frequencies.
    for (const auto& sweep : model.sweeps) {
        for (int point = 0; point < sweep.points && next < results.size(); ++point) {
            results[next++].frequencyMHz = sweep.frequencyMHz(point);
        }
    }
    return results;
}

std::string runDeck(const fs::path& nec2c, const fs::path& folder, const std::string& deck,
                    std::chrono::milliseconds timeLimit) {
    std::vector<Run> runs(1);
    runs[0].files = std::make_unique<process::RunFiles>(folder, "whole");
    runs[0].files->writeDeck(withoutCurrentListing(deck));
    RunSettings settings;
    settings.timeLimit = timeLimit;
    // The whole deck is held to the overall time limit alone, however long a single frequency
    // takes.
    settings.silenceLimit = noTimeLimit;
    // Count what the deck asks for, so the parse check below holds.
    std::istringstream lines(deck);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("FR ", 0) == 0) {
            std::istringstream fields(line);
            std::string card, type;
            int points = 0;
            // "FR 0 11 0 0 14 0.1" adds 11: the second field is read just to get past it. Several
            // FR cards add up.
            fields >> card >> type >> points;
            runs[0].frequencies += points;
        }
    }
    // The parsed results are dropped, but parsing them makes an unreadable or incomplete output
    // throw before its text is returned. 0 segments leaves the memory estimate out of a failure
    // message, as the model is not known here.
    runAll(runs, nec2c, settings, 0, 1, {0});
    return runs[0].files->output();
}

}  // namespace lpda::nec
