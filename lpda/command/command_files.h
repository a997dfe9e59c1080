// The files a subcommand reads and writes, checked against each other before any work: no
// output replaces an input or another output of the same command.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lpda::cli {

/// A file of the command line: the option that names it ("NAME" for the data set) and its
/// path; an empty path or "-" (standard output) is no file.
struct CommandFile {
    std::string option;
    std::string path;
};

/// Whether the two paths name one file: by identity (device and file number) where both
/// exist, by the same resolved path where neither does yet.
bool sameFile(const std::string& first, const std::string& second);

/// Refuses (UsageError) an output that is one of the inputs or another output, whatever
/// spelling or link names it.
void refuseSharedFiles(const std::vector<CommandFile>& inputs,
                       const std::vector<CommandFile>& outputs);

/// Writes an output unless lpda was interrupted before it (then throws, and runStoppable
/// ends with the signal's status): once an interrupt is seen, nothing more is written. A
/// file written (`file` not empty) is remembered for writtenBeforeInterrupt.
void writeOutput(const std::string& file, const std::function<void()>& write);

/// The line that names the files written before an interrupt ended lpda; empty when none was.
std::string writtenBeforeInterrupt();

}  // namespace lpda::cli
