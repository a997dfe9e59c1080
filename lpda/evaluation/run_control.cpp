/*
 * Checks a time limit given as text, decides how many nec2c runs go side by side, and words the
 * estimate for a long sweep. planRuns and runTimeNote both take the memory of a run from
 * runMemoryBytes and write it with bytesText, so the limit applied and the figure shown agree.
 * Nothing here keeps state between calls; secondsCheck and runTimeNote return an empty string when
 * there is nothing to say.
 */
#include "lpda/evaluation/run_control.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "console/translation.h"
#include "nec/nec_runner.h"
#include "nec/run_estimate.h"

namespace lpda::cli {

namespace {

// The unit changes at 120 seconds and at 2 hours, so 90 s stays "90 seconds", 5400 s becomes "90
// minutes" and 9000 s "2.5 hours".
std::string durationText(double seconds) {
    char text[64];
    if (seconds < 120) {
        std::snprintf(text, sizeof text, "%.0f", seconds);
        return text + tr(" seconds");
    }
    if (seconds < 2 * 3600) {
        std::snprintf(text, sizeof text, "%.0f", seconds / 60);
        return text + tr(" minutes");
    }
    std::snprintf(text, sizeof text, "%.1f", seconds / 3600);
    return text + tr(" hours");
}

}  // namespace

std::string secondsCheck(const std::string& text) {
    std::string_view number = text;
    // std::from_chars takes no leading plus sign, so one is stripped here; with "++5" the second
    // one remains and the text is refused as no number.
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), seconds);
    const bool whole = end == number.data() + number.size() && !number.empty();
    // from_chars reports numbers too large and too small for a double alike. Both pass if the
    // whole text was read, while a negative one falls through to the refusal below.
    if (error == std::errc::result_out_of_range && whole && number.front() != '-') {
        return {};  // beyond a double's range: no limit, or the shortest one
    }
    if (error != std::errc{} || !whole || std::isnan(seconds)) {
        return tr("must be a decimal number of seconds, not ") + text;
    }
    if (!(seconds > 0)) {
        return tr("must be more than 0 seconds, not ") + text;
    }
    if (seconds < 0.001) {
        return tr("must be at least 0.001 seconds (the step of the limit), not ") + text;
    }
    return {};
}

std::string runTimeNote(const nec::Model& model, int parallelRuns, int cores) {
    const int frequencies = model.frequencyCount();
    // A run needs at least one frequency, so more runs than frequencies bring nothing. The inner
    // max keeps the clamp's upper bound at 1 for a model without frequencies.
    const int runs = std::clamp(parallelRuns, 1, std::max(frequencies, 1));
    std::vector<std::pair<int, int>> steps;
    for (const auto& step : nec::segmentedPieces(model, model.sweeps, 0)) {
        // Sweeps that share a segment count are added up: two of 11 and 21 points make one step of
        // 32 frequencies.
        int count = 0;
        for (const auto& sweep : step.sweeps) {
            count += sweep.points;
        }
        steps.emplace_back(step.segments, count);
    }
    const double seconds = nec::steppedSweepSeconds(steps, runs, cores);
    if (seconds < 30) {
        return {};
    }
    // One run uses one core, however many there are.
    const std::string where = runs == 1 ? tr(" run")
                                        : tr(" runs at once") + tr(" on ") + std::to_string(cores) +
                                              (cores == 1 ? tr(" core") : tr(" cores"));
    return "lpda: " + std::to_string(model.segmentCount()) + tr(" segments at ") +
           std::to_string(frequencies) + tr(" frequencies in ") + std::to_string(runs) + where +
           tr(" take about ") + durationText(seconds) + tr(" and ") +
           bytesText(runMemoryBytes(model.segmentCount())) + tr(" of memory a run") +
           tr(" (an estimate from the segments and frequencies)") + "\n";
}

double runMemoryBytes(int segments) {
    const double n = std::max(segments, 1);
    // 1000 segments give 16 MB for the matrix and 16 MB on top, 32 MB in all. The square is taken
    // in double, where it can't overflow as an int would.
    return 16 * n * n + 16e6;
}

RunPlan planRuns(int asked, int cores, int segments, std::optional<double> availableBytes,
                 int runsTheFilesAllow) {
    RunPlan plan;
    plan.runs = asked > 0 ? asked : std::max(cores, 1);
    const double perRun = runMemoryBytes(segments);
    if (availableBytes) {
        // The quotient is clamped before the cast, so a huge one still fits an int. With 4 GB
        // available and 8000 segments at about 1.04 GB a run, 3.8 is floored to 3 runs.
        const int fit = static_cast<int>(
            std::clamp(std::floor(*availableBytes / perRun), 1.0, static_cast<double>(plan.runs)));
        if (fit < plan.runs) {
            plan.notes.push_back(
                std::to_string(segments) + tr(" segments take about ") + bytesText(perRun) +
                tr(" a nec2c run and ") + bytesText(*availableBytes) +
                tr(" of memory is available: ") + std::to_string(fit) +
                (fit == 1 ? tr(" run at once instead of ") : tr(" runs at once instead of ")) +
                std::to_string(plan.runs));
            plan.runs = fit;
        }
    }
    const int files = std::max(runsTheFilesAllow, 1);
    // The comparison is with the count that memory may already have lowered, so the smaller limit
    // wins and the note's "instead of" names that lowered count.
    if (files < plan.runs) {
        plan.notes.push_back(
            tr("the open files allowed to lpda (its limit raised as far as the "
               "system lets) hold ") +
            std::to_string(files) +
            (files == 1 ? tr(" run at once instead of ") : tr(" runs at once instead of ")) +
            std::to_string(plan.runs));
        plan.runs = files;
    }
    return plan;
}

std::string bytesText(double bytes) {
    char text[32];
    if (bytes >= 1e9) {
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.0f MB", std::max(bytes / 1e6, 1.0));
    }
    return text;
}

}  // namespace lpda::cli
