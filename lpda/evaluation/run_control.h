// What controls a simulation from the command line: the check of --time-limit, the note of how
// long a large run takes, and the signals that stop it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nec/nec_model.h"

namespace lpda::cli {

/// The check of a number of seconds as --time-limit takes it: a decimal number above 0 (inf
/// and numbers beyond what the clock holds mean no limit); the refusal's text, or empty.
std::string secondsCheck(const std::string& text);

/// What a run of `parallelRuns` nec2c at once on `cores` cores will take, and the memory each
/// needs, said before a run estimated at half a minute or more; empty for a shorter one.
std::string runTimeNote(const nec::Model& model, int parallelRuns, int cores);

/// The memory one nec2c run of a model of `segments` segments takes: its interaction matrix,
/// a complex number of two doubles for each pair of segments, and a little more.
double runMemoryBytes(int segments);

/// How many nec2c run at once, and why fewer than asked.
struct RunPlan {
    int runs = 1;
    std::vector<std::string> notes;  // each limit that took runs away, in words
};

/// The runs at once: `asked` (0: one per core), no more than the memory available holds at
/// runMemoryBytes each (at least one run whatever it holds), nor than the open files allow.
RunPlan planRuns(int asked, int cores, int segments, std::optional<double> availableBytes,
                 int runsTheFilesAllow);

/// A number of bytes as people read it: "850 MB", "1.1 GB".
std::string bytesText(double bytes);

/// Runs `body` with the signals that would end lpda caught. The first one stops the nec2c
/// runs (their temporary folder is removed as they end) and the result is 128 + its number,
/// with "interrupted" on standard error; a closed output pipe (SIGPIPE) ends quietly. Signals
/// ignored when lpda started stay ignored, as nohup wants for a hangup. On Windows the console's
/// events (Ctrl+C, Ctrl+Break, its closing, the end of the session) stop it alike, as SIGINT.
/// One source for each system.
int runStoppable(const std::function<int()>& body);

}  // namespace lpda::cli
