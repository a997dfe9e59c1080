// Running nec2c: a private temporary folder, child processes without a shell that die with
// their parent, limits on time and on silence, the frequencies split among parallel runs and
// merged in order.
#pragma once

#include <atomic>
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

/// Whether nec2c's files are files in a folder here (RunSettings::folder), not in memory.
bool filesNeedAFolder();

/// No limit; so is any time longer than the clock holds.
inline constexpr std::chrono::milliseconds noTimeLimit = std::chrono::milliseconds::max();

/// A limit of that many seconds (more than 0, not NaN: the caller refuses those); one beyond
/// what the clock holds is noTimeLimit.
std::chrono::milliseconds limitOfSeconds(double seconds);

/// What nec2c's runs reported of their time, added up over runs (and threads).
struct RunTimes {
    std::atomic<long long> fillMs{0};
    std::atomic<long long> factorMs{0};
    std::atomic<long long> totalMs{0};

    /// "matrix fill F s, factor G s, the rest (patterns) P s, as nec2c reports them"
    std::string text() const;
};

struct RunSettings {
    std::filesystem::path nec2c;  // the program to run
    int parallelRuns = 1;         // at most this many nec2c at once (never more than points)
    /// The whole sweep's time; by default none.
    std::chrono::milliseconds timeLimit = noTimeLimit;
    /// A run that finishes no new frequency for this long is stopped: this never stops a run
    /// that is progressing, however long it takes (silenceLimitFor scales it with the work).
    std::chrono::milliseconds silenceLimit{600'000};
    /// Where nec2c's files are files (not on Linux, which keeps them in memory): a private
    /// folder of the caller's for them, one simulate there at a time; empty: a new one for
    /// each simulate.
    std::filesystem::path folder;
    /// Called now and then with the frequencies finished so far and their total.
    std::function<void(int done, int total)> progress;
    /// Where the runs add what nec2c reports of its time; none when empty.
    RunTimes* times = nullptr;
};

/// Asks a running simulate() to stop its nec2c runs and throw RunError("interrupted");
/// async-signal-safe, so a signal handler may call it. It stays asked for the whole process.
void requestStop();

/// The deck as lpda runs it: a PT card before the first execution card keeps nec2c from
/// listing every segment's current, which lpda never reads. The deck a user is given lacks
/// it: not every NEC-2 program takes PT cards.
std::string withoutCurrentListing(const std::string& deck);

/// The pieces lpda's runs cut the sweeps into for `parallelRuns` runs at once: each step of the
/// segmentation alone; with one segmentation as many pieces of nearly equal point counts as
/// runs, with several pieces of at most half a run's share of the cost.
std::vector<SegmentedPiece> piecesFor(const Model& model, const std::vector<Sweep>& sweeps,
                                      int parallelRuns);

/// Writes the deck of each piece of the sweeps (piecesFor, each on its own segmentation), runs
/// nec2c on them side by side, at most parallelRuns at once, and returns every frequency in the
/// order of the sweeps. Each nec2c gets short file names (of its files
/// in memory, or relative ones in the private folder) and is killed should the thread that
/// started it end first (Linux's parent-death signal). Throws RunError naming the cause (nec2c's
/// own message, shown escaped) when a run fails, when the sweep exceeds the time limit or a run the
/// silence limit (the runs still going are killed), or when requestStop() was called.
std::vector<FrequencyResult> simulate(const Model& model, const std::vector<std::string>& comments,
                                      const RunSettings& settings);

/// One nec2c run of a complete deck in `folder` (as withoutCurrentListing() makes it); the
/// output file's text.
std::string runDeck(const std::filesystem::path& nec2c, const std::filesystem::path& folder,
                    const std::string& deck, std::chrono::milliseconds timeLimit);

}  // namespace lpda::nec
