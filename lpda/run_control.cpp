#include "lpda/run_control.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "nec/nec_runner.h"
#include "nec/run_estimate.h"

namespace lpda::cli {

namespace {

std::string durationText(double seconds) {
    char text[64];
    if (seconds < 120) {
        std::snprintf(text, sizeof text, "%.0f seconds", seconds);
    } else if (seconds < 2 * 3600) {
        std::snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
    } else {
        std::snprintf(text, sizeof text, "%.1f hours", seconds / 3600);
    }
    return text;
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
        return "must be a decimal number of seconds, not " + text;
    }
    if (!(seconds > 0)) {
        return "must be more than 0 seconds, not " + text;
    }
    return {};
}

std::string runTimeNote(const nec::Model& model, int parallelRuns, int cores) {
    const int frequencies = model.frequencyCount();
    const int runs = std::clamp(parallelRuns, 1, std::max(frequencies, 1));
    const double seconds = nec::sweepSeconds(model.segmentCount(), frequencies, runs, cores);
    if (seconds < 30) {
        return {};
    }
    return "lpda: " + std::to_string(model.segmentCount()) + " segments at " +
           std::to_string(frequencies) + " frequencies in " + std::to_string(runs) +
           (runs == 1 ? " run" : " runs at once") + " on " + std::to_string(cores) +
           (cores == 1 ? " core" : " cores") + " take about " + durationText(seconds) +
           " (an estimate from the segments and frequencies)\n";
}

}  // namespace lpda::cli
