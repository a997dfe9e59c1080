/*
 * Computes the radiation pattern of a document's design at one frequency and answers with one line
 * of JSON. The frequency arrives as text and is checked against the model's sweeps, which
 * therefore have to be built first. A model for that single frequency then goes through nec2c, and
 * the resulting JSON is extended with the wires and the height taken from the full model. The
 * route copies its inputs and lets streamRun carry the run and its progress.
 */
#include "lpda/command/serve_pattern.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <thread>

#include "console/translation.h"
#include "lpda/command/design_run.h"
#include "lpda/command/serve_design.h"
#include "lpda/command/serve_stream.h"
#include "lpda/evaluation/simulation.h"
#include "lpda/evaluation/simulation_json.h"
#include "nec/nec_runner.h"
#include "nec/run_estimate.h"

namespace lpda::cli {
namespace {

/// The frequency of the request: a plain decimal number within the sweep's frequencies (whose
/// segmentation it gets), else lpda's refusal.
double frequencyOf(const std::string& text, const nec::Model& model) {
    // Opposite infinities let the first sweep set both ends. With no sweep they stay, and the test
    // below refuses every number.
    double lowest = INFINITY;
    double highest = -INFINITY;
    for (const auto& sweep : model.sweeps) {
        // One range covers all sweeps together: sweeps of 100 to 200 and 400 to 500 MHz give 100
        // to 500.
        for (const double mhz : {sweep.frequencyMHz(0), sweep.frequencyMHz(sweep.points - 1)}) {
            lowest = std::min(lowest, mhz);
            highest = std::max(highest, mhz);
        }
    }
    double mhz = NAN;
    const char* end = text.data() + text.size();
    // The fixed format takes no exponent: "1.5e2" stops at the e, so stop is not end and the text
    // is refused. "inf" and "nan" do parse, hence the isfinite test.
    const auto [stop, error] = std::from_chars(text.data(), end, mhz, std::chars_format::fixed);
    // A little beyond the ends: a frequency read off a chart or typed with its rounding.
    const double slack = 1e-6 * highest;
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(mhz) ||
        mhz < lowest - slack || mhz > highest + slack) {
        char range[96];
        std::snprintf(range, sizeof range, "%g", lowest);
        // Copied out because the same buffer is overwritten with the highest frequency next.
        std::string from = range;
        std::snprintf(range, sizeof range, "%g", highest);
        throw std::runtime_error(tr("the pattern is drawn at a frequency from ") + from +
                                 tr(" to ") + range + tr(" MHz, not ") + text);
    }
    // Brings a value let in by the slack back to the range: with 500 MHz highest the slack is
    // 0.0005, so 500.0004 passes and becomes 500.
    return std::clamp(mhz, lowest, highest);
}

}  // namespace

std::string patternAnswer(const std::string& text, const std::string& mhzText,
                          const std::function<void(int done, int total)>& progress) {
    const DocumentInForce subject = documentInForce(text);
    const nec::Model necModel = modelForFeed(subject.document, subject.design);
    const double mhz = frequencyOf(mhzText, necModel);
    const double referenceOhm = subject.document.referenceOhm.value_or(necModel.targetFeedOhm);
    if (!(referenceOhm > 0)) {
        throw std::runtime_error(tr("--z0 must be positive"));
    }
    // As `lpda simulate --at` runs its patterns, with the sphere besides.
    const nec::RunSettings settings = pageRunSettingsOrRefuse(necModel, progress);
    const nec::Model points = patternModel(necModel, {mhz}, nec::PatternReach::withFullSphere);
    const auto results = nec::simulate(points, designComments(subject.design), settings);
    // Guards results[0] below: one frequency was asked for, so one result must come back.
    if (results.size() != 1) {
        throw std::runtime_error("nec2c gave no pattern at " + mhzText + " MHz");
    }
    const bool overGround = !necModel.ground.isFree();
    // Parsed back into an ordered object so that the keys added below follow the existing ones in
    // a fixed order.
    nlohmann::ordered_json answer =
        nlohmann::ordered_json::parse(patternJson(patternOf(results[0], referenceOhm, overGround)));
    nlohmann::ordered_json wires = nlohmann::ordered_json::array();
    for (const auto& element : necModel.elements) {
        wires.push_back({{"x_m", element.positionM}, {"half_length_m", element.halfLengthM}});
    }
    answer["wires"] = wires;
    // In free space the height is given as 0, whatever heightM holds.
    answer["height_m"] = overGround ? necModel.heightM : 0.0;
    return answer.dump() + "\n";
}

void addPatternRoute(httplib::Server& server, std::counting_semaphore<>& simulations,
                     const std::atomic<bool>& stopping) {
    server.Post("/api/pattern", [&simulations, &stopping](const httplib::Request& request,
                                                          httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        const bool english = request.get_header_value("X-LPDA-Language") == "en";
        const std::string document = request.body;
        const std::string mhz = request.get_param_value("mhz");
        streamRun(response, simulations, stopping, english, [document, mhz](ProgressLines& lines) {
            return patternAnswer(document, mhz, lines.progress());
        });
    });
}

}  // namespace lpda::cli
