// A whole run on the headless device going back and forth between the result screen and the
// info pages ("b") or the gain chart ("g") a thousand times: the time of one round trip, and
// the memory after 10 and after 1000 round trips, which must be the same (the cycle does not
// nest and keeps nothing behind).
//
// The chart goes through the real command interpreter and chart program of the build; with
// SDL_VIDEODRIVER=dummy the chart finds no display and ends at once. Its round trip is then
// compared with its floor, measured in the same run: the same two programs ("lpdashell /C
// kurvbild") started with posix_spawn and reaped with waitpid, without any sleep.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <fcntl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/main_cycle.h"
#include "console/console.h"
#include "console/failure.h"
#include "console/headless_device.h"
#include "design/design_records.h"

namespace {

namespace fs = std::filesystem;

constexpr int firstRoundTrips = 10;
constexpr int allRoundTrips = 1000;

/// A data folder of its own, with the sample data set, current while the run lasts.
class DataFolder {
  public:
    DataFolder() {
        std::string pattern = (fs::temp_directory_path() / "lpda-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a data folder");
        }
        path_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(path_);
        std::ofstream("INI.DAT", std::ios::binary) << "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n";
    }
    ~DataFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

  private:
    fs::path path_;
    fs::path previous_;
};

/// The headless device with the keys taken from a small ring of its own: `onUsedUp` is
/// called whenever the program waits for a key and the ring is empty, and what it types
/// there is read next. The ring never allocates, so all memory that changes is the program's.
class RoundTripDevice : public lpda::HeadlessDevice {
  public:
    std::function<void()> onUsedUp;

    void typeKey(char code) {
        keys_[(first_ + count_) % keys_.size()] = lpda::Key{static_cast<std::uint8_t>(code), 0};
        ++count_;
    }
    void typeEnter() { typeKey('\r'); }

    std::optional<lpda::Key> waitKey() override {
        if (count_ == 0 && onUsedUp) {
            onUsedUp();
        }
        if (count_ == 0) {
            throw lpda::ScriptExhausted("the round trips are done");
        }
        const lpda::Key key = keys_[first_];
        first_ = (first_ + 1) % keys_.size();
        --count_;
        return key;
    }

  private:
    std::array<lpda::Key, 16> keys_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

enum class Trip { alternate, infoPages, chart };

void typeRoundTrip(RoundTripDevice& device, Trip trip, int index) {
    const bool info = trip == Trip::infoPages || (trip == Trip::alternate && index % 2 == 0);
    device.typeKey(info ? 'b' : 'g');
    device.typeEnter();
    if (info) {
        device.typeEnter();  // explanation page
        device.typeEnter();  // construction page
    }
    device.typeEnter();  // the result screen again
}

struct Memory {
    long peakResidentKiB = 0;
    long residentKiB = 0;
    std::size_t heapInUseBytes = 0;
};

long residentKiBNow() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    statm >> sizePages >> residentPages;
    return residentPages * (::sysconf(_SC_PAGESIZE) / 1024);
}

Memory memoryNow() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_maxrss, residentKiBNow(), mallinfo2().uordblks};
}

/// Microseconds of one g round trip, kept for the comparison with the floor.
double chartRoundTripUs = 0;

void MenuRoundTrips(benchmark::State& state, Trip trip) {
    ::unsetenv("COMSPEC");
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);

    for (auto _ : state) {
        const DataFolder folder;
        RoundTripDevice device;
        lpda::Console console(device, lpda::Console::Options{.programDirectory = LPDA_BIN_DIR});
        lpda::DesignParameters parameters;
        lpda::DesignResult result;

        for (int i = 0; i < 7; ++i) {
            device.typeEnter();  // load dialog, five fields, first result screen
        }
        // One round trip at a time, each typed at the menu: the script itself then stays
        // the same size and cannot be mistaken for memory the program keeps.
        Memory afterFirst;
        Memory afterAll;
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::time_point stop;
        int tripsDone = -1;  // the first wait with an empty script is the first menu
        device.onUsedUp = [&] {
            ++tripsDone;
            if (tripsDone == firstRoundTrips) {
                afterFirst = memoryNow();
                start = std::chrono::steady_clock::now();
            }
            if (tripsDone == allRoundTrips) {
                stop = std::chrono::steady_clock::now();
                afterAll = memoryNow();
                return;  // nothing more typed: the run ends here
            }
            typeRoundTrip(device, trip, tripsDone);
        };
        try {
            lpda::mainCycle(console, parameters, result);
        } catch (const lpda::ScriptExhausted&) {
            // The end of the script, at the menu after the last round trip.
        } catch (const lpda::ProgramEnd&) {
            state.SkipWithError("the program ended before the last round trip");
            return;
        }
        if (tripsDone != allRoundTrips || !result.calculable) {
            state.SkipWithError("the run did not reach the menu after every round trip");
            return;
        }

        const double seconds = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(seconds);
        const int timedTrips = allRoundTrips - firstRoundTrips;
        state.counters["us_per_round_trip"] = seconds * 1e6 / timedTrips;
        if (trip == Trip::chart) {
            chartRoundTripUs = seconds * 1e6 / timedTrips;
        }
        state.counters["peak_KiB_after_10"] = static_cast<double>(afterFirst.peakResidentKiB);
        state.counters["peak_KiB_after_1000"] = static_cast<double>(afterAll.peakResidentKiB);
        state.counters["resident_KiB_after_10"] = static_cast<double>(afterFirst.residentKiB);
        state.counters["resident_KiB_after_1000"] = static_cast<double>(afterAll.residentKiB);
        state.counters["heap_B_after_10"] = static_cast<double>(afterFirst.heapInUseBytes);
        state.counters["heap_B_after_1000"] = static_cast<double>(afterAll.heapInUseBytes);
        if (afterFirst.peakResidentKiB != afterAll.peakResidentKiB ||
            afterFirst.heapInUseBytes != afterAll.heapInUseBytes) {
            state.SetLabel("MEMORY GREW between 10 and 1000 round trips");
        }
    }
}
BENCHMARK_CAPTURE(MenuRoundTrips, b_and_g_in_turn, Trip::alternate)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MenuRoundTrips, b_info_pages, Trip::infoPages)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MenuRoundTrips, g_gain_chart, Trip::chart)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The floor of a g round trip: lpdashell started on "kurvbild" and reaped, no console.
double floorRoundTripUs(int runs) {
    std::string shell = std::string(LPDA_BIN_DIR) + "/lpdashell";
    std::string slash = "/C";
    std::string line = "kurvbild";
    char* argv[] = {shell.data(), slash.data(), line.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        pid_t pid = -1;
        if (posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ) != 0) {
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
               .count() /
           runs;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The floor before and after the round trips, so that both see the machine alike.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    const double floorBeforeUs = floorRoundTripUs(300);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (chartRoundTripUs > 0) {
        const double floorUs = (floorBeforeUs + floorRoundTripUs(300)) / 2;
        const double ratio = chartRoundTripUs / floorUs;
        std::printf("menu g round trip (lpdashell, then kurvbild without a display)\n");
        std::printf(
            "  round trip %8.0f us   floor: lpdashell /C kurvbild by posix_spawn + waitpid "
            "%8.0f us   ratio %.2f  goal <= 1.20: %s\n",
            chartRoundTripUs, floorUs, ratio, ratio <= 1.20 ? "meets the goal" : "MISSES the goal");
    }
    return 0;
}
