// Running nec2c: a private temporary folder, child processes without a shell, a time limit,
// the frequencies split among parallel runs and merged in order.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "nec/nec_model.h"
#include "nec/nec_output.h"

namespace lpda::nec {

struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The program of that name in a folder of PATH (absolute folders only: never the current
/// one by an empty or relative entry); empty when there is none.
std::optional<std::filesystem::path> findOnPath(const std::string& name);

/// A folder of our own under TMPDIR (or /tmp), made by mkdtemp, removed with its contents.
class PrivateFolder {
  public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct RunSettings {
    std::filesystem::path nec2c;  // the program to run
    int parallelRuns = 1;         // at most this many nec2c at once (never more than points)
    std::chrono::milliseconds timeLimit{600'000};
    /// Called now and then with the frequencies finished so far and their total.
    std::function<void(int done, int total)> progress;
};

/// Asks a running simulate() to stop its nec2c runs and throw RunError("interrupted");
/// async-signal-safe, so a signal handler may call it.
void requestStop();

/// Writes the deck of each part of the sweeps, runs nec2c on them side by side and returns
/// every frequency in the order of the sweeps. Throws RunError with nec2c's last output line
/// when a run fails, or when it exceeds the time limit (the runs still going are killed).
std::vector<FrequencyResult> simulate(const Model& model, const std::vector<std::string>& comments,
                                      const RunSettings& settings);

/// One nec2c run of a complete deck in `folder`; the output file's text.
std::string runDeck(const std::filesystem::path& nec2c, const std::filesystem::path& folder,
                    const std::string& deck, std::chrono::milliseconds timeLimit);

}  // namespace lpda::nec
