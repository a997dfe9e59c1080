// The designer page's long answers (a simulation, a pattern, a file to take away, a search):
// each runs in one of the server's places and streams its progress as lines, then its answer:
//   waiting               (while other runs take every place)
//   progress DONE TOTAL   (as nec2c's frequencies finish)
//   design JSON           (a search's designs, as each is evaluated)
//   running               (about every 200 ms while nothing else is said)
//   result                (followed by the answer's bytes)
//   error                 (followed by lpda's message)
// A closed connection (a closed tab, Cancel) or a stopping server fails the next line: what
// the run was saying throws, and its nec2c runs end.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>

namespace httplib {
class DataSink;
class Response;
}  // namespace httplib

namespace lpda::cli {

/// The lines of one streamed answer; every line goes out under one lock, so the runs' threads
/// may say them.
class ProgressLines {
  public:
    ProgressLines(httplib::DataSink& sink, const std::atomic<bool>& stopping);

    /// Sends a line (ending in its line feed); throws when the page has gone.
    void say(const std::string& line);
    /// Throws when the page has gone; sends "running" when nothing was said for a while.
    void stillWanted();
    /// nec2c's progress as "progress DONE TOTAL" lines.
    std::function<void(int done, int total)> progress();
    bool gone() const;

  private:
    httplib::DataSink& sink_;
    const std::atomic<bool>& stopping_;
    mutable std::mutex writing_;
    bool gone_ = false;
    std::chrono::steady_clock::time_point lastLine_;
};

/// Answers with the lines above: waits for a place of `places`, then runs `work`, whose
/// result follows "result"; what it throws is said after "error" (the page's language English
/// when `english`, else the locale's).
void streamRun(httplib::Response& response, std::counting_semaphore<>& places,
               const std::atomic<bool>& stopping, bool english,
               std::function<std::string(ProgressLines& lines)> work);

}  // namespace lpda::cli
