/*
 * Runs a long piece of work inside an HTTP response and streams its lines as they come. The
 * content provider first takes a place from the semaphore, then calls the work with a
 * ProgressLines, and ends with the result or the error. A failed write or the stopping flag sets
 * gone_ and throws, which unwinds the work; the catch reads gone_ to tell a lost page from a
 * failure worth reporting.
 */
#include "lpda/command/serve_stream.h"

#include <httplib.h>

#include <exception>
#include <optional>
#include <stdexcept>

#include "console/translation.h"

namespace lpda::cli {
namespace {

/// What ends a run when its page has gone.
struct PageGone : std::runtime_error {
    PageGone() : std::runtime_error("the page has gone") {}
};

// Both the silence allowed before "running" is sent and the time between two "waiting" lines.
constexpr auto quietLimit = std::chrono::milliseconds(200);

}  // namespace

ProgressLines::ProgressLines(httplib::DataSink& sink, const std::atomic<bool>& stopping)
    : sink_(sink), stopping_(stopping), lastLine_(std::chrono::steady_clock::now()) {}

void ProgressLines::say(const std::string& line) {
    const std::lock_guard lock(writing_);
    // Once gone_ is set it stays set, so later calls from other threads throw without touching the
    // sink.
    if (gone_ || stopping_ || !sink_.write(line.data(), line.size())) {
        gone_ = true;
        throw PageGone();
    }
    lastLine_ = std::chrono::steady_clock::now();
}

void ProgressLines::stillWanted() {
    const std::lock_guard lock(writing_);
    const auto now = std::chrono::steady_clock::now();
    const bool quiet = now - lastLine_ > quietLimit;
    // Only a write shows that the connection has closed, so a quiet stream is probed with one;
    // otherwise the flags alone are checked.
    if (gone_ || stopping_ || (quiet && !sink_.write("running\n", 8))) {
        gone_ = true;
        throw PageGone();
    }
    if (quiet) {
        lastLine_ = now;
    }
}

std::function<void(int done, int total)> ProgressLines::progress() {
    // The function holds this, so it must not outlive the ProgressLines.
    return [this](int done, int total) {
        say("progress " + std::to_string(done) + " " + std::to_string(total) + "\n");
    };
}

bool ProgressLines::gone() const {
    const std::lock_guard lock(writing_);
    return gone_;
}

void streamRun(httplib::Response& response, std::counting_semaphore<>& places,
               const std::atomic<bool>& stopping, bool english,
               std::function<std::string(ProgressLines& lines)> work) {
    // Its own type: a browser holds back text/plain to sniff it, and the progress with it.
    response.set_chunked_content_provider(
        "application/x-lpda-progress", [&places, &stopping, english, work = std::move(work)](
                                           std::size_t, httplib::DataSink& sink) {
            // Held here because httplib calls the provider after streamRun has returned.
            std::optional<EnglishOnly> inEnglish;
            if (english) {
                inEnglish.emplace();
            }
            ProgressLines lines(sink, stopping);
            try {
                if (!places.try_acquire()) {
                    lines.say("waiting\n");
                    // Each timeout says a line, so a page that leaves while queued throws here and
                    // never takes a place.
                    while (!places.try_acquire_for(quietLimit)) {
                        lines.say("waiting\n");
                    }
                }
                // Built only once a place is held, so its destructor returns exactly that place,
                // whether the work returns or throws.
                struct Release {
                    std::counting_semaphore<>& places;
                    ~Release() { places.release(); }
                } release{places};
                const std::string answer = work(lines);
                lines.say("result\n" + answer);
            } catch (const std::exception& error) {
                // A run ended because its page went (whatever its threads made of that) says
                // nothing more.
                if (lines.gone()) {
                    return false;
                }
                const std::string text = std::string("error\n") + error.what() + "\n";
                sink.write(text.data(), text.size());
            }
            // Ends the chunked body; httplib would otherwise call the provider again and repeat
            // the run.
            sink.done();
            return true;
        });
}

}  // namespace lpda::cli
