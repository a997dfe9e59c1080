/*
 * Runs a job so that a signal which would end the program asks nec to stop instead, and turns that
 * signal into the exit status. The handler and `runStoppable` share one flag: the handler sets it,
 * and `runStoppable` reads it once the body has returned or thrown. Apart from that, the code
 * checks a time given in seconds and words an estimate of how long a sweep will take.
 */
#include "lpda/run_control.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "nec/nec_runner.h"
#include "nec/run_estimate.h"

namespace lpda::cli {

namespace {

// 0 means no signal yet, as signal numbers start at 1; the type is one a handler may write while
// other code reads it.
volatile std::sig_atomic_t receivedSignal = 0;

void onSignal(int signal) {
    if (receivedSignal == 0) {
        // The first signal decides the exit status; later ones only repeat the stop request.
        receivedSignal = signal;
    }
    nec::requestStop();
}

/// The signals whose default is to end the program and that come from outside it (a fault of
/// the program itself ends it as before; its nec2c die with it all the same).
constexpr int endingSignals[] = {SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGIO,  SIGPROF, SIGPWR,  SIGVTALRM, SIGXCPU, SIGXFSZ};

/// The handlers for the time of a run, and the ones before it back afterwards.
class CaughtSignals {
  public:
    CaughtSignals() {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Slow system calls that can be restarted resume after the handler rather than fail with
        // EINTR.
        action.sa_flags = SA_RESTART;
        for (std::size_t index = 0; index < std::size(endingSignals); ++index) {
            sigaction(endingSignals[index], nullptr, &before_[index]);
            // A signal already ignored, as SIGHUP is under nohup, stays ignored.
            if (before_[index].sa_handler != SIG_IGN) {
                sigaction(endingSignals[index], &action, nullptr);
            }
        }
    }
    ~CaughtSignals() {
        for (std::size_t index = 0; index < std::size(endingSignals); ++index) {
            sigaction(endingSignals[index], &before_[index], nullptr);
        }
    }
    CaughtSignals(const CaughtSignals&) = delete;
    CaughtSignals& operator=(const CaughtSignals&) = delete;

  private:
    struct sigaction before_[std::size(endingSignals)]{};
};

int interrupted(int signal) {
    if (signal != SIGPIPE) {
        const char* name = sigabbrev_np(signal);
        std::fprintf(stderr, "lpda: interrupted (SIG%s)\n", name ? name : "?");
    }
    // The shell's convention: SIGINT, number 2, gives 130.
    return 128 + signal;
}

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

// Returns the complaint, or an empty text when the number will do.
std::string secondsCheck(const std::string& text) {
    std::string_view number = text;
    // `from_chars` takes no leading plus.
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), seconds);
    const bool whole = end == number.data() + number.size() && !number.empty();
    // Both 1e999 and 1e-999 end here and pass; -1e999 does not.
    if (error == std::errc::result_out_of_range && whole && number.front() != '-') {
        return {};  // beyond a double's range: no limit, or the shortest one
    }
    if (error != std::errc{} || !whole || std::isnan(seconds)) {
        return "must be a decimal number of seconds, not " + text;
    }
    // Infinity passes this test, zero does not.
    if (!(seconds > 0)) {
        return "must be more than 0 seconds, not " + text;
    }
    return {};
}

std::string runTimeNote(const nec::Model& model, int parallelRuns, int cores) {
    const int frequencies = model.frequencyCount();
    // The inner max keeps the upper bound at 1 or more, which clamp needs; 8 parallel runs for 5
    // frequencies count as 5.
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

int runStoppable(const std::function<int()>& body) {
    CaughtSignals caught;
    int status = 0;
    try {
        status = body();
    } catch (...) {
        // After a signal the exception is taken as a result of the stop; without one it goes on to
        // the caller.
        if (receivedSignal != 0) {
            return interrupted(receivedSignal);
        }
        throw;
    }
    // A signal outranks the body's own status, even a 0.
    return receivedSignal != 0 ? interrupted(receivedSignal) : status;
}

}  // namespace lpda::cli
