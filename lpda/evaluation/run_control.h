// What controls a simulation from the command line: the check of --time-limit, the note of how
// long a large run takes, and the signals that stop it.
#pragma once

#include <functional>
#include <string>

#include "nec/nec_model.h"

namespace lpda::cli {

/// The check of a number of seconds as --time-limit takes it: a decimal number above 0 (inf
/// and numbers beyond what the clock holds mean no limit); the refusal's text, or empty.
std::string secondsCheck(const std::string& text);

/// What a run of `parallelRuns` nec2c at once on `cores` cores will take, said before a run
/// estimated at half a minute or more; empty for a shorter one.
std::string runTimeNote(const nec::Model& model, int parallelRuns, int cores);

/// Runs `body` with the signals that would end lpda caught. The first one stops the nec2c
/// runs (their temporary folder is removed as they end) and the result is 128 + its number,
/// with "interrupted" on standard error; a closed output pipe (SIGPIPE) ends quietly. Signals
/// ignored when lpda started stay ignored, as nohup wants for a hangup. On Windows the console's
/// events (Ctrl+C, Ctrl+Break, its closing, the end of the session) stop it alike, as SIGINT.
/// One source for each system.
int runStoppable(const std::function<int()>& body);

}  // namespace lpda::cli
