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
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), seconds);
    const bool whole = end == number.data() + number.size() && !number.empty();
    if (error == std::errc::result_out_of_range && whole && number.front() != '-') {
        return {};  // beyond a double's range: no limit, or the shortest one
    }
    if (error != std::errc{} || !whole || std::isnan(seconds)) {
        return tr("must be a decimal number of seconds, not ") + text;
    }
    if (!(seconds > 0)) {
        return tr("must be more than 0 seconds, not ") + text;
    }
    return {};
}

std::string runTimeNote(const nec::Model& model, int parallelRuns, int cores) {
    const int frequencies = model.frequencyCount();
    const int runs = std::clamp(parallelRuns, 1, std::max(frequencies, 1));
    std::vector<std::pair<int, int>> steps;
    for (const auto& step : nec::segmentedPieces(model, model.sweeps, 0)) {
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
    return "lpda: " + std::to_string(model.segmentCount()) + tr(" segments at ") +
           std::to_string(frequencies) + tr(" frequencies in ") + std::to_string(runs) +
           (runs == 1 ? tr(" run") : tr(" runs at once")) + tr(" on ") + std::to_string(cores) +
           (cores == 1 ? tr(" core") : tr(" cores")) + tr(" take about ") + durationText(seconds) +
           tr(" (an estimate from the segments and frequencies)") + "\n";
}

}  // namespace lpda::cli
