/*
 * Turns candidate antenna designs into figures such as gain, SWR and boom length by simulating
 * them. For one candidate, workWith prepares a model and simulates its whole sweep. For a batch,
 * evaluate prepares every model first, cuts the sweeps into pieces of similar cost, lets worker
 * threads take them from a shared counter, and joins the results by design. A candidate that
 * cannot be built carries its reason in whyNot and is not simulated, while a failed simulation is
 * thrown to the caller.
 */
#include "lpda/evaluation/nec_evaluator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <numeric>
#include <optional>
#include <thread>

#include "console/translation.h"
#include "console/translation_state.h"
#include "lpda/evaluation/simulation.h"

namespace lpda::cli {

namespace {

// Counts evenly spaced points so that neighbours lie at most `fraction` of the centre frequency
// apart. From 100 to 200 MHz at 0.02 the step is 3 MHz: 33.3 gaps round up to 34, which need 35
// points.
int pointsApart(double lowerMHz, double upperMHz, double fraction, int least) {
    const double centreMHz = (lowerMHz + upperMHz) / 2;
    // The 1e-9 keeps a quotient that rounding left just above a whole number from adding a point.
    return std::max(
        least,
        static_cast<int>(std::ceil((upperMHz - lowerMHz) / (fraction * centreMHz) - 1e-9)) + 1);
}

/// The runs' progress as the evaluations use it: no count of their own, only the question
/// whether they are still wanted.
std::function<void(int, int)> progressOf(const std::function<void()>& stillWanted) {
    // An empty function has to stay empty: wrapped in the lambda it would look callable and throw
    // when called.
    if (!stillWanted) {
        return nullptr;
    }
    return [stillWanted](int, int) { stillWanted(); };
}

}  // namespace

int searchPointsFor(double lowerMHz, double upperMHz) {
    // A narrow band falls back on the least count: 144 to 146 MHz would need 2 points and gets 11.
    return pointsApart(lowerMHz, upperMHz, 0.02, 11);
}

int finePointsFor(double lowerMHz, double upperMHz) {
    return pointsApart(lowerMHz, upperMHz, 0.002, 21);
}

// Throws when no design can be made of the candidate, so both callers here run it inside a try
// block.
Design designOf(const Candidate& candidate, double lowerMHz, double upperMHz) {
    DesignInput input;
    input.lowerMHz = lowerMHz;
    input.upperMHz = upperMHz;
    input.shorteningFactor = candidate.tau;
    input.spacingFactor = candidate.sigma;
    input.dualBand = "n";
    input.series = candidate.series;
    return designFor(input);
}

// Reduces a sweep to its extremes. Without any performances `built` is false and the gain and F/B
// figures stay infinite, so check `built` before using them.
Figures figuresOf(const Design& design, const std::vector<nec::Performance>& performances,
                  double boomLineCm) {
    Figures figures;
    figures.built = !performances.empty();
    figures.elements = design.result.elementCount;
    // A single element has no boom length, and the index elements - 2 would fall outside the list.
    figures.boomCm =
        (figures.elements > 1 ? design.result.boomLengthsCm[figures.elements - 2] : 0) + boomLineCm;
    figures.worstGainDbi = INFINITY;
    figures.bestGainDbi = -INFINITY;
    figures.minFrontToBackDb = INFINITY;
    for (const auto& p : performances) {
        figures.worstGainDbi = std::min(figures.worstGainDbi, p.gainDbi);
        figures.bestGainDbi = std::max(figures.bestGainDbi, p.gainDbi);
        figures.maxSwr = std::max(figures.maxSwr, p.swr);
        figures.minFrontToBackDb = std::min(figures.minFrontToBackDb, p.frontToBackDb);
        if (std::isfinite(p.loadLossPercent)) {
            figures.worstLoadLossPercent =
                std::max(figures.worstLoadLossPercent, p.loadLossPercent);
        }
        // Until a finite angle has been stored the point's own is taken as it is, since std::max
        // with a NaN as its first argument would keep the NaN.
        if (p.overGround && std::isfinite(p.takeoffDeg)) {
            figures.highestTakeoffDeg = std::isfinite(figures.highestTakeoffDeg)
                                            ? std::max(figures.highestTakeoffDeg, p.takeoffDeg)
                                            : p.takeoffDeg;
        }
    }
    return figures;
}

NecEvaluator::NecEvaluator(EvaluationSetup setup, int searchPoints)
    : setup_(std::move(setup)), searchPoints_(searchPoints) {}

// Estimates a feeder from the model's mean element impedance and spacing, without a simulation. A
// candidate that cannot be built gives NaN, which the caller has to test for.
double NecEvaluator::startingFeederOhm(const Candidate& candidate) const {
    try {
        const Design design = designOf(candidate, setup_.lowerMHz, setup_.upperMHz);
        nec::ModelOptions options = setup_.model;
        // Only values of the whole model are read, so one frequency per band is enough.
        options.pointsPerBand = 1;
        const nec::Model model = nec::buildModel(design.parameters, design.result, options);
        return nec::feederOhmFor(setup_.referenceOhm, model.meanElementOhm, model.relativeSpacing);
    } catch (const std::exception&) {
        return std::nan("");
    }
}

// Decides into how many pieces each design's sweep is cut, aiming at pieces of a quarter of one
// run's fair share. Costs of 30 and 10 on 2 runs give a grain of 5, hence 6 and 2 pieces if the
// sweep has that many points.
std::vector<int> piecesOf(const std::vector<double>& costs, int points, int runs) {
    double total = 0;
    for (const double cost : costs) {
        total += cost;
    }
    const double grain = total / std::max(1, runs) / 4;
    std::vector<int> pieces(costs.size());
    for (std::size_t index = 0; index < costs.size(); ++index) {
        // A cost of 0 marks a design that could not be built; evaluate skips it by this 0. It also
        // avoids dividing by a grain of 0 when every cost is 0.
        if (costs[index] <= 0) {
            pieces[index] = 0;
        } else if (runs <= 1 || points <= 1) {
            pieces[index] = 1;
        } else {
            // A piece needs at least one frequency, so there are never more pieces than points.
            pieces[index] = static_cast<int>(
                std::clamp(std::ceil(costs[index] / grain - 1e-9), 1.0, double(points)));
        }
    }
    return pieces;
}

double NecEvaluator::lineOf(const nec::Model& model) const {
    // Every candidate's model has its stub given; the booms carry it where the user gave it.
    return boomLineCm(model.termination, model.terminationLineM * 100, setup_.lineGiven);
}

Worked NecEvaluator::work(const Candidate& candidate, int points) const {
    return workWith(candidate, points, setup_.run.parallelRuns, nec::PatternReach::whole);
}

// Builds the design and its model but simulates nothing. Design and model errors end up in whyNot,
// which callers must check before using the model; other exceptions pass through.
Worked NecEvaluator::prepare(const Candidate& candidate, int points,
                             nec::PatternReach reach) const {
    // Why a design cannot be built is said in the caller's language: English for JSON.
    Worked worked;
    try {
        worked.design = designOf(candidate, setup_.lowerMHz, setup_.upperMHz);
        nec::ModelOptions options = setup_.model;
        options.feederOhm = candidate.feederOhm;
        options.stubLengthM = candidate.stubCm / 100;
        options.pointsPerBand = points;
        options.pattern = reach;
        worked.model = nec::buildModel(worked.design.parameters, worked.design.result, options);
        // Given bands replace the model's own sweeps, while the design itself still spans lowerMHz
        // to upperMHz.
        if (!setup_.bands.empty()) {
            worked.model.sweeps = bandSweeps(setup_.bands, points);
        }
    } catch (const DesignError& error) {
        worked.figures.whyNot = error.what();
    } catch (const nec::ModelError& error) {
        worked.figures.whyNot = error.what();
    }
    return worked;
}

Worked NecEvaluator::workWith(const Candidate& candidate, int points, int parallelRuns,
                              nec::PatternReach reach) const {
    Worked worked = prepare(candidate, points, reach);
    if (!worked.figures.whyNot.empty()) {
        return worked;
    }
    nec::RunSettings run = setup_.run;
    run.parallelRuns = std::max(1, parallelRuns);
    // Replaces whatever progress function the settings held, so a run only asks whether it is
    // still wanted.
    run.progress = progressOf(setup_.stillWanted);
    worked.results = nec::simulate(worked.model, designComments(worked.design), run);
    worked.performances =
        performancesOf(worked.results, setup_.referenceOhm, !worked.model.ground.isFree());
    worked.figures = figuresOf(worked.design, worked.performances, lineOf(worked.model));
    return worked;
}

// Returns one entry per candidate, in the order given, whatever order the threads finish in.
std::vector<Figures> NecEvaluator::evaluate(const std::vector<Candidate>& candidates) {
    std::vector<Figures> figures(candidates.size());
    if (candidates.empty()) {
        return figures;
    }
    const int runs = std::max(1, setup_.run.parallelRuns);
    const std::size_t count = candidates.size();
    std::vector<Worked> prepared(count);
    std::vector<double> costs(count);
    for (std::size_t index = 0; index < count; ++index) {
        prepared[index] =
            prepare(candidates[index], searchPoints_, nec::PatternReach::forwardAndBack);
        costs[index] = prepared[index].figures.whyNot.empty()
                           ? nec::sweepCost(prepared[index].model, prepared[index].model.sweeps)
                           : 0;
    }
    // Every design's sweep cut as piecesOf says (and where its segmentation steps), the pieces
    // run costliest first on whichever run is free: a batch's large designs (nec2c's time grows
    // with the cube of the segments) would otherwise run last, or alone, while the other runs
    // idle.
    struct Piece {
        std::size_t design;
        nec::Model model;  // the design's, with this piece's frequencies
        double cost;
        std::vector<nec::FrequencyResult> results;
    };
    std::vector<Piece> pieces;
    const std::vector<int> cuts = piecesOf(costs, searchPoints_, runs);
    for (std::size_t index = 0; index < count; ++index) {
        if (cuts[index] == 0) {
            continue;
        }
        const nec::Model& model = prepared[index].model;
        for (auto& part : nec::segmentedPieces(model, model.sweeps, costs[index] / cuts[index])) {
            Piece piece{index, model, part.cost, {}};
            // Each piece has its own copy of the model, so narrowing its sweeps leaves the
            // design's model and the other pieces alone.
            piece.model.sweeps = std::move(part.sweeps);
            pieces.push_back(std::move(piece));
        }
    }
    // Indices are sorted instead of the pieces, because the joining at the end relies on the
    // pieces staying in sweep order.
    std::vector<std::size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&pieces](std::size_t a, std::size_t b) {
        return pieces[a].cost > pieces[b].cost;
    });

    // There are never more threads than pieces; if no candidate could be built there are none, and
    // the loops below do nothing.
    const int workers = static_cast<int>(std::min<std::size_t>(std::size_t(runs), pieces.size()));
    // The folders are made before any thread starts, so the workers only read the list. They are
    // kept for later batches, so one evaluator must not run two batches at once.
    while (nec::filesNeedAFolder() && static_cast<int>(folders_.size()) < workers) {
        folders_.push_back(std::make_unique<nec::PrivateFolder>());
    }
    std::vector<std::vector<std::string>> comments(count);
    for (std::size_t index = 0; index < count; ++index) {
        if (cuts[index] > 0) {
            comments[index] = designComments(prepared[index].design);
        }
    }
    std::atomic<std::size_t> next{0};
    // One slot per worker, so storing an error needs no lock.
    std::vector<std::exception_ptr> errors(workers);
    std::vector<std::thread> threads;
    // The workers speak the caller's language: their failures reach the user, or JSON.
    const bool english = translationHeld();
    for (int worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&, worker] {
            std::optional<EnglishOnly> held;
            if (english) {
                held.emplace();
            }
            nec::RunSettings run = setup_.run;
            // The workers already provide the parallel runs; more inside each would exceed the
            // number asked for.
            run.parallelRuns = 1;
            run.progress = progressOf(setup_.stillWanted);
            if (nec::filesNeedAFolder()) {
                run.folder = folders_[worker]->path();
            }
            try {
                // The atomic increment gives each piece to exactly one worker.
                for (std::size_t taken = next++; taken < order.size(); taken = next++) {
                    Piece& piece = pieces[order[taken]];
                    piece.results = nec::simulate(piece.model, comments[piece.design], run);
                }
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // and thrown again by the caller's thread.
                errors[worker] = std::current_exception();
                next = order.size();  // the others stop after their current one
            }
        });
    }
    // The workers use this function's local variables, so all of them must end before an error is
    // thrown.
    for (auto& thread : threads) {
        thread.join();
    }
    // If several workers failed, the error of the lowest numbered one is thrown, not necessarily
    // the first to happen.
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    std::vector<std::vector<nec::FrequencyResult>> results(count);
    for (auto& piece : pieces) {  // in the order of each design's sweep
        auto& whole = results[piece.design];
        whole.insert(whole.end(), piece.results.begin(), piece.results.end());
    }
    for (std::size_t index = 0; index < count; ++index) {
        if (cuts[index] == 0) {
            // Keeps the figures from prepare, with the reason in whyNot.
            figures[index] = prepared[index].figures;
        } else {
            figures[index] = figuresOf(prepared[index].design,
                                       performancesOf(results[index], setup_.referenceOhm,
                                                      !prepared[index].model.ground.isFree()),
                                       lineOf(prepared[index].model));
        }
    }
    return figures;
}

}  // namespace lpda::cli
