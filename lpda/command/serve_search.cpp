/*
 * Runs the optimiser's search on a document and reports each design while the search goes on. The
 * route reads the three counts from the query and answers 400 itself if one is wrong; after that
 * streamRun owns the answer. searchAnswer fills the optimiser's options from the document, then
 * from the run, and collects the final JSON through a pointer. Its two callbacks are the way back
 * to the page during the run.
 */
#include "lpda/command/serve_search.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "console/translation.h"
#include "lpda/antenna/design_document.h"
#include "lpda/command/optimise_command.h"
#include "lpda/command/search_options.h"
#include "lpda/command/serve_stream.h"

namespace lpda::cli {
namespace {

/// A whole number of the query within its limits, or none when it is not given.
std::optional<int> countOf(const httplib::Request& request, const char* name, int least, int most) {
    // Absent and empty differ: an absent count leaves the caller's default, an empty one is
    // refused below.
    if (!request.has_param(name)) {
        return std::nullopt;
    }
    const std::string text = request.get_param_value(name);
    int value = 0;
    std::size_t used = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        // Text without a number and a number too large for int both end here; used = 0 then fails
        // the length test, so they get the same message as "12x", where 2 of 3 characters are
        // used.
        used = 0;
    }
    if (text.empty() || used != text.size() || value < least || value > most) {
        throw std::invalid_argument(std::string(name) + ": a whole number from " +
                                    std::to_string(least) + " to " + std::to_string(most) +
                                    ", not " + text);
    }
    return value;
}

}  // namespace

std::string searchAnswer(const std::string& text, const SearchRun& run,
                         const std::function<void(const Evaluated&)>& each,
                         const std::function<void()>& stillWanted) {
    const DesignDocument document = readDesignDocument(text);
    OptimiseOptions options;
    takeDocumentPlan(options, document, designInputOf(document));
    // Set after takeDocumentPlan so that the run's counts stand over whatever it put there.
    options.search.gridSteps = run.gridSteps;
    options.search.polishStarts = run.polishStarts;
    options.search.polishBudget = run.polishBudget;
    options.search.evaluated = each;
    options.stillWanted = stillWanted;
    options.json = true;
    std::string json;
    // runOptimise writes through this pointer, so json must live until it returns.
    options.jsonText = &json;
    runOptimise(options);
    return json;
}

void addSearchRoute(httplib::Server& server, std::counting_semaphore<>& simulations,
                    const std::atomic<bool>& stopping) {
    server.Post("/api/search", [&simulations, &stopping](const httplib::Request& request,
                                                         httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        const bool english = request.get_header_value("X-LPDA-Language") == "en";
        const std::string document = request.body;
        SearchRun run;
        try {
            // With grid=7 the grid has 7 steps; without it value_or keeps the 5 of SearchRun.
            run.gridSteps = countOf(request, "grid", 2, 25).value_or(run.gridSteps);
            run.polishStarts = countOf(request, "starts", 0, 10).value_or(run.polishStarts);
            run.polishBudget = countOf(request, "evaluations", 1, 500).value_or(run.polishBudget);
        } catch (const std::invalid_argument& error) {
            response.status = 400;
            response.set_content(nlohmann::json{{"error", error.what()}}.dump(),
                                 "application/json");
            return;
        }
        streamRun(response, simulations, stopping, english, [document, run](ProgressLines& lines) {
            return searchAnswer(
                document, run,
                [&lines](const Evaluated& evaluated) {
                    // One design is one line of the stream, so the JSON must hold no line break of
                    // its own.
                    lines.say("design " + evaluatedJson(evaluated) + "\n");
                },
                [&lines] { lines.stillWanted(); });
        });
    });
}

}  // namespace lpda::cli
