#include "nec/nec_runner.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "nec/nec_process.h"

namespace lpda::nec {

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        throw RunError("cannot write " + path.string());
    }
}

/// One nec2c process of ours, with its files.
struct Run {
    process::Id pid = 0;
    fs::path deck;
    fs::path output;
    fs::path log;
    int frequencies = 0;
    bool finished = false;
    int status = 0;
    // For the progress count: how far the output file has been read, and what was found.
    std::uintmax_t readBytes = 0;
    std::string tail;
    int done = 0;
};

constexpr std::string_view finishedMarker = "RADIATION PATTERNS";

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void start(Run& run, const fs::path& nec2c) {
    run.pid = process::start(nec2c, run.deck, run.output, run.log);
}

/// Reaps the run if it has ended; true when it has.
bool poll(Run& run) {
    if (run.finished) {
        return true;
    }
    if (const std::optional<int> status = process::ended(run.pid)) {
        run.finished = true;
        run.status = *status;
        return true;
    }
    return false;
}

void stop(std::vector<Run>& runs) {
    for (auto& run : runs) {
        if (run.pid != 0 && !run.finished) {
            process::kill(run.pid);
            run.finished = true;
        }
    }
}

/// Counts the frequencies the run has finished so far from what its output file holds.
void countProgress(Run& run) {
    std::error_code error;
    const auto size = fs::file_size(run.output, error);
    if (error || size <= run.readBytes) {
        return;
    }
    std::ifstream in(run.output, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(run.readBytes));
    std::string chunk(size - run.readBytes, '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.resize(static_cast<std::size_t>(in.gcount()));
    run.readBytes += chunk.size();
    std::string text = run.tail + chunk;
    for (std::size_t at = text.find(finishedMarker); at != std::string::npos;
         at = text.find(finishedMarker, at + finishedMarker.size())) {
        ++run.done;
    }
    const std::size_t keep = finishedMarker.size() - 1;
    run.tail = text.size() > keep ? text.substr(text.size() - keep) : text;
}

/// The message of a failed run: its output file's last line, else its own messages'.
std::string failureMessage(const Run& run) {
    std::string message = "nec2c " + process::statusText(run.status);
    std::string last = lastLineOf(readFile(run.output));
    if (last.empty()) {
        last = lastLineOf(readFile(run.log));
    }
    if (!last.empty()) {
        message += ": " + last;
    }
    return message;
}

std::vector<FrequencyResult> runAll(std::vector<Run>& runs, const fs::path& nec2c,
                                    const RunSettings& settings) {
    int total = 0;
    for (const auto& run : runs) {
        total += run.frequencies;
    }
    const auto deadline = std::chrono::steady_clock::now() + settings.timeLimit;
    try {
        for (auto& run : runs) {
            start(run, nec2c);
        }
        auto nextProgress = std::chrono::steady_clock::now();
        for (;;) {
            bool allDone = true;
            for (auto& run : runs) {
                if (!poll(run)) {
                    allDone = false;
                } else if (!process::succeeded(run.status)) {
                    const std::string message = failureMessage(run);
                    stop(runs);
                    throw RunError(message);
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (settings.progress && (allDone || now >= nextProgress)) {
                int done = 0;
                for (auto& run : runs) {
                    countProgress(run);
                    done += std::min(run.done, run.frequencies);
                }
                settings.progress(done, total);
                nextProgress = now + std::chrono::milliseconds(100);
            }
            if (allDone) {
                break;
            }
            if (stopRequested.load()) {
                stop(runs);
                throw RunError("interrupted; nec2c was stopped");
            }
            if (now >= deadline) {
                stop(runs);
                throw RunError("nec2c did not finish within " +
                               std::to_string(settings.timeLimit.count() / 1000) +
                               " s and was stopped");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } catch (...) {
        stop(runs);
        throw;
    }
    std::vector<FrequencyResult> merged;
    for (const auto& run : runs) {
        const std::string text = readFile(run.output);
        std::vector<FrequencyResult> part;
        try {
            part = parseNecOutput(text);
        } catch (const OutputError& error) {
            throw RunError(std::string("nec2c output unreadable: ") + error.what());
        }
        if (static_cast<int>(part.size()) != run.frequencies) {
            std::string message = "nec2c reported " + std::to_string(part.size()) + " of " +
                                  std::to_string(run.frequencies) + " frequencies";
            const std::string last = lastLineOf(text);
            if (!last.empty()) {
                message += ": " + last;
            }
            throw RunError(message);
        }
        merged.insert(merged.end(), part.begin(), part.end());
    }
    return merged;
}

}  // namespace

void requestStop() {
    stopRequested.store(true);
}

std::optional<fs::path> findOnPath(const std::string& name) {
    return process::findProgram(name);
}

PrivateFolder::PrivateFolder() : path_(process::makePrivateFolder()) {}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<FrequencyResult> simulate(const Model& model, const std::vector<std::string>& comments,
                                      const RunSettings& settings) {
    PrivateFolder folder;
    const auto parts = splitSweeps(model.sweeps, settings.parallelRuns);
    std::vector<Run> runs(parts.size());
    for (std::size_t index = 0; index < parts.size(); ++index) {
        Run& run = runs[index];
        const std::string stem = "part" + std::to_string(index + 1);
        run.deck = folder.path() / (stem + ".nec");
        run.output = folder.path() / (stem + ".out");
        run.log = folder.path() / (stem + ".log");
        for (const auto& sweep : parts[index]) {
            run.frequencies += sweep.points;
        }
        writeFile(run.deck, deckText(model, comments, parts[index]));
    }
    auto results = runAll(runs, settings.nec2c, settings);
    // nec2c prints the frequency to five digits; the sweep knows it exactly.
    std::size_t next = 0;
    for (const auto& sweep : model.sweeps) {
        for (int point = 0; point < sweep.points && next < results.size(); ++point) {
            results[next++].frequencyMHz = sweep.frequencyMHz(point);
        }
    }
    return results;
}

std::string runDeck(const fs::path& nec2c, const fs::path& folder, const std::string& deck,
                    std::chrono::milliseconds timeLimit) {
    std::vector<Run> runs(1);
    runs[0].deck = folder / "whole.nec";
    runs[0].output = folder / "whole.out";
    runs[0].log = folder / "whole.log";
    writeFile(runs[0].deck, deck);
    RunSettings settings;
    settings.timeLimit = timeLimit;
    // Count what the deck asks for, so the parse check below holds.
    std::istringstream lines(deck);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("FR ", 0) == 0) {
            std::istringstream fields(line);
            std::string card, type;
            int points = 0;
            fields >> card >> type >> points;
            runs[0].frequencies += points;
        }
    }
    runAll(runs, nec2c, settings);
    return readFile(runs[0].output);
}

}  // namespace lpda::nec
