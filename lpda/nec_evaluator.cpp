/*
 * Turns candidates into figures: a candidate becomes a design, the design a NEC model, the
 * simulated model performances, and these the worst and best values over the band. workWith() is
 * that whole path; work() runs it with the full pattern, evaluate() for a batch with the reduced
 * one. evaluate() spreads the batch over threads that share one budget of parallel runs, kept
 * under a mutex, while each result goes to its candidate's own slot.
 */
#include "lpda/nec_evaluator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "console/translation.h"
#include "lpda/simulation.h"

namespace lpda::cli {

namespace {

// Points, both ends included, that lie no further apart than `fraction` of the centre frequency.
// For 100 to 200 MHz and 0.02 the gap is 3 MHz, 100 / 3 rounds up to 34 intervals, so 35 points.
// The 1e-9 keeps rounding noise on a whole quotient from adding an interval.
int pointsApart(double lowerMHz, double upperMHz, double fraction, int least) {
    const double centreMHz = (lowerMHz + upperMHz) / 2;
    return std::max(
        least,
        static_cast<int>(std::ceil((upperMHz - lowerMHz) / (fraction * centreMHz) - 1e-9)) + 1);
}

}  // namespace

int searchPointsFor(double lowerMHz, double upperMHz) {
    return pointsApart(lowerMHz, upperMHz, 0.02, 11);
}

int finePointsFor(double lowerMHz, double upperMHz) {
    return pointsApart(lowerMHz, upperMHz, 0.002, 21);
}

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

Figures figuresOf(const Design& design, const std::vector<nec::Performance>& performances) {
    Figures figures;
    // With no performances the infinities below stay in the figures, so `built` has to be looked
    // at before them.
    figures.built = !performances.empty();
    figures.elements = design.result.elementCount;
    // A single element has no boom, and the index would be -1.
    figures.boomCm = figures.elements > 1 ? design.result.boomLengthsCm[figures.elements - 2] : 0;
    figures.worstGainDbi = INFINITY;
    figures.bestGainDbi = -INFINITY;
    figures.minFrontToBackDb = INFINITY;
    for (const auto& p : performances) {
        figures.worstGainDbi = std::min(figures.worstGainDbi, p.gainDbi);
        figures.bestGainDbi = std::max(figures.bestGainDbi, p.gainDbi);
        figures.maxSwr = std::max(figures.maxSwr, p.swr);
        figures.minFrontToBackDb = std::min(figures.minFrontToBackDb, p.frontToBackDb);
    }
    return figures;
}

NecEvaluator::NecEvaluator(EvaluationSetup setup, int searchPoints)
    : setup_(std::move(setup)), searchPoints_(searchPoints) {}

// Builds the model only for its mean element impedance and relative spacing, at one frequency and
// without any simulation. NaN tells that the candidate cannot be built.
double NecEvaluator::startingFeederOhm(const Candidate& candidate) const {
    try {
        const Design design = designOf(candidate, setup_.lowerMHz, setup_.upperMHz);
        nec::ModelOptions options = setup_.model;
        options.pointsPerBand = 1;
        const nec::Model model = nec::buildModel(design.parameters, design.result, options);
        return nec::feederOhmFor(setup_.referenceOhm, model.meanElementOhm, model.relativeSpacing);
    } catch (const std::exception&) {
        return std::nan("");
    }
}

double NecEvaluator::costOf(const Candidate& candidate) const {
    try {
        const Design design = designOf(candidate, setup_.lowerMHz, setup_.upperMHz);
        nec::ModelOptions options = setup_.model;
        options.pointsPerBand = 1;
        const double segments =
            nec::buildModel(design.parameters, design.result, options).segmentCount();
        // A relative cost that grows with the square of the segments at first and with the cube
        // later: 300 segments give 180,000, 600 give 1,080,000, six times as much. Only the order
        // matters to evaluate().
        return segments * segments * (1 + segments / 300);
    } catch (const std::exception&) {
        return 0;  // refused before nec2c: no time at all
    }
}

Worked NecEvaluator::work(const Candidate& candidate, int points) const {
    return workWith(candidate, points, setup_.run.parallelRuns, nec::PatternReach::whole);
}

Worked NecEvaluator::workWith(const Candidate& candidate, int points, int parallelRuns,
                              nec::PatternReach reach) const {
    // Why a design cannot be built goes into the search's JSON too: in English, on every thread.
    const EnglishOnly english;
    Worked worked;
    try {
        worked.design = designOf(candidate, setup_.lowerMHz, setup_.upperMHz);
        nec::ModelOptions options = setup_.model;
        options.feederOhm = candidate.feederOhm;
        options.stubLengthM = candidate.stubCm / 100;
        options.pointsPerBand = points;
        options.pattern = reach;
        worked.model = nec::buildModel(worked.design.parameters, worked.design.result, options);
    } catch (const DesignError& error) {
        worked.figures.whyNot = error.what();
        return worked;
    } catch (const nec::ModelError& error) {
        worked.figures.whyNot = error.what();
        return worked;
    }
    // A copy, so that the share of runs can differ per call while setup_ stays as it is for the
    // other threads.
    nec::RunSettings run = setup_.run;
    run.parallelRuns = std::max(1, parallelRuns);
    run.progress = nullptr;
    worked.results = nec::simulate(worked.model, designComments(worked.design), run);
    worked.performances = performancesOf(worked.results, setup_.referenceOhm);
    worked.figures = figuresOf(worked.design, worked.performances);
    return worked;
}

std::vector<Figures> NecEvaluator::evaluate(const std::vector<Candidate>& candidates) {
    std::vector<Figures> figures(candidates.size());
    if (candidates.empty()) {
        return figures;
    }
    const int total = std::max(1, setup_.run.parallelRuns);
    const std::size_t count = candidates.size();
    // The costliest first: a batch's large designs (nec2c's time grows with the square and
    // cube of the segments) would otherwise run last, each alone, while the other runs idle.
    std::vector<std::size_t> order(count);
    std::vector<double> cost(count);
    for (std::size_t index = 0; index < count; ++index) {
        order[index] = index;
        cost[index] = costOf(candidates[index]);
    }
    // Candidates of equal cost keep their given order.
    std::stable_sort(order.begin(), order.end(),
                     [&cost](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
    // One run each, but the candidates of the last, partial round share out the runs the
    // others leave: with 64 designs on 15 runs, the last 4 take 3 runs each instead of
    // leaving 11 idle while they finish.
    const std::size_t lastRound = count % static_cast<std::size_t>(total);
    const int tailShare = lastRound == 0 ? 1 : std::max(1, total / static_cast<int>(lastRound));
    const auto shareOf = [&](std::size_t taken) {
        return taken >= count - lastRound ? tailShare : 1;
    };

    std::mutex lock;
    std::condition_variable released;
    int freeRuns = total;
    std::atomic<std::size_t> next{0};
    // No more threads than candidates, and no more than runs, since each needs at least one.
    const int workers =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(total), count));
    std::vector<std::exception_ptr> errors(workers);
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&, worker] {
            try {
                // The atomic increment hands each position of `order` to one worker only.
                for (std::size_t taken = next++; taken < count; taken = next++) {
                    const int share = shareOf(taken);
                    {
                        std::unique_lock<std::mutex> held(lock);
                        // A share is never larger than `total`, so the wait ends once enough
                        // others have given their runs back.
                        released.wait(held, [&] { return freeRuns >= share; });
                        freeRuns -= share;
                    }
                    const std::size_t index = order[taken];
                    try {
                        figures[index] = workWith(candidates[index], searchPoints_, share,
                                                  nec::PatternReach::forwardAndBack)
                                             .figures;
                    } catch (...) {
                        // The runs go back before the exception leaves, or workers waiting for
                        // them would never wake and the join below would hang.
                        const std::lock_guard<std::mutex> held(lock);
                        freeRuns += share;
                        released.notify_all();
                        throw;
                    }
                    const std::lock_guard<std::mutex> held(lock);
                    freeRuns += share;
                    // All are woken because the waiters may need different shares.
                    released.notify_all();
                }
            } catch (...) {
                // An exception leaving a thread would end the program, so it is kept in this
                // worker's own slot, which needs no lock.
                errors[worker] = std::current_exception();
                next = count;  // the others stop after their current one
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Only after every thread has ended; the first error by worker number is thrown, further ones
    // are dropped.
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    return figures;
}

}  // namespace lpda::cli
