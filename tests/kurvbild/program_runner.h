// Starting the built kurvbild (and the X tools of the window tests) as a child process with a
// changed environment, and waiting for it without ever waiting for good.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kurvbild::testing {

struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;  // nothing: removed
};

class ChildProgram {
  public:
    /// Starts argv[0] (a path, or a name looked up on PATH) with its output and error going to
    /// `outputFile`, and its input from /dev/null.
    ChildProgram(const std::vector<std::string>& argv,
                 const std::vector<EnvironmentChange>& changes,
                 const std::filesystem::path& outputFile);
    /// Ends the program if it still runs: asked first, so that a server can tidy up, then
    /// forced.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return pid_ > 0; }
    /// Its exit status once it has ended by itself within `patience`; nothing if it is still
    /// running then (or was killed by a signal).
    std::optional<int> waitForExit(std::chrono::seconds patience);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

/// Runs a program to its end (at most two minutes) and gives its exit status and output.
struct ProgramResult {
    std::optional<int> exitStatus;
    std::string output;
};
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::vector<EnvironmentChange>& changes = {});

/// Where `name` is found on PATH; nothing when it is not.
std::optional<std::filesystem::path> findOnPath(const std::string& name);

/// Calls `done` every 50 ms until it holds or `patience` has passed; whether it held.
bool eventually(const std::function<bool()>& done, std::chrono::seconds patience);

std::string readFile(const std::filesystem::path& file);

}  // namespace kurvbild::testing
