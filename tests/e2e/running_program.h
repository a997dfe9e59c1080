// A program of the build started as a user starts it: no arguments, in a folder of its own,
// with its standard error captured, and ended for good when the test is over.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lpda::e2e {

/// A fault of the program or of the X tools that makes the rest of a scenario pointless;
/// GoogleTest reports it with its message as a failure of the test.
struct E2eError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// How a process ended.
struct Ending {
    bool signalled = false;
    int code = 0;  // the exit status, or the signal number when signalled

    friend bool operator==(const Ending&, const Ending&) = default;
};

std::string describe(const Ending& ending);

class RunningProgram {
  public:
    /// Starts `program` in `folder`. It gets a process group of its own, so that whatever it
    /// starts (the command interpreter, the chart viewer) can be ended with it. "COMSPEC" and
    /// "SDL_VIDEODRIVER" are left out of its environment: it is to use the interpreter of the
    /// build and a real window.
    RunningProgram(const std::filesystem::path& program, const std::filesystem::path& folder);
    /// The same with a command line: the program (by its path) and its arguments, so that a
    /// program can be started through another one (a Windows build through wine).
    RunningProgram(const std::vector<std::string>& command, const std::filesystem::path& folder);
    /// Ends the program and everything it started if it is still running.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    /// Whether the program still runs; notes its ending once it has ended.
    bool running();
    /// Waits until the program has ended or `patience` has passed; its ending, if it ended.
    std::optional<Ending> waitForExit(std::chrono::milliseconds patience);
    /// What the program wrote to standard error so far.
    const std::string& standardError();

  private:
    void drainStandardError();

    pid_t pid_ = -1;
    int errorPipe_ = -1;
    std::optional<Ending> ending_;
    std::string errorText_;
};

}  // namespace lpda::e2e
