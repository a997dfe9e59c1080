// The end of a program's standard output: a help text written to a full disk must not end
// with the status of success. stdio reports a failed write only when its buffer is flushed,
// which the C library does at exit without telling anyone; so each program flushes and closes
// standard output where it ends, and looks at the result.
#pragma once

#include <string_view>

namespace lpda {

/// Writes what standard output still holds and closes it. When a write to it failed, says so
/// on standard error ("PROGRAM: cannot write to standard output: REASON") and gives the status
/// 1 in place of a `status` of 0; a program that ends with a failure of its own keeps its
/// status and message. A reader that has gone (a closed pipe) is not told of on standard
/// error, as a program ended by SIGPIPE says nothing either; standard output closed from the
/// start, with nothing written to it, is no failure.
int finishStandardOutput(std::string_view program, int status);

}  // namespace lpda
