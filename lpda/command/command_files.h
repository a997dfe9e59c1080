// The files a subcommand reads and writes, checked against each other before any work: no
// output replaces an input or another output of the same command.
#pragma once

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

}  // namespace lpda::cli
