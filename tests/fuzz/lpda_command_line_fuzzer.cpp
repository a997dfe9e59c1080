// lpda's whole command line, as main() takes it: the arguments (split at NUL bytes) go
// through the option checks into the design, the model and the files written. No crash and
// no exception escapes; the exit status is 0, 1 or 2; a refusal is a message that starts
// "lpda: " and prints nothing on standard output; a table holds no overflow mark of a mask;
// a deck written holds only finite numbers and wires of a radius above 0.
//
// The program runs in a folder of its own with a few data sets, and never reaches nec2c:
// PATH names no folder that exists. No argument holds a "/" (each becomes "_"), so nothing
// is read or written outside that folder.
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_check.h"

// The program itself, its main() renamed so that libFuzzer's stands: the target calls what
// main() calls before it closes standard output, which it may do once only.
#define main lpdaMain
#include "lpda/command/main.cpp"
#undef main

namespace {

namespace fs = std::filesystem;
using lpda::fuzz::require;

constexpr std::size_t mostArguments = 40;

/// The data sets of the folder: the sample, a foreign dual-band answer, a factor whose
/// guide the form refuses, one cut short, and one whose spacing is not its guide.
const std::pair<const char*, const char*> dataSets[] = {
    {"INI.DAT", "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n"},
    {"X.DAT", "x\r\n 144 \r\n 146 \r\n .95 \r\n 0 \r\n"},
    {"J.DAT", "j\r\n 50 \r\n 54 \r\n .9 \r\n .05 \r\n"},
    {"WIDE.DAT", "n\r\n 144 \r\n 146 \r\n 1.2 \r\n 0 \r\n"},
    {"SHORT.DAT", "n\r\n 144 \r\n"},
    {"OLD.DAT", "n\r\n 14 \r\n 30 \r\n .9 \r\n .1 \r\n"},
};

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "lpda-command-line-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
        fs::current_path(path);
        ::setenv("PATH", "/nonexistent-lpda-fuzz-path", 1);
    }
    ~Folder() {
        std::error_code ignored;
        fs::current_path(path.parent_path(), ignored);
        fs::remove_all(path, ignored);
    }
    /// Back to the data sets alone, whatever the last run wrote.
    void reset() const {
        for (const auto& entry : fs::directory_iterator(path)) {
            fs::remove_all(entry.path());
        }
        for (const auto& [name, bytes] : dataSets) {
            std::ofstream(path / name, std::ios::binary) << bytes;
        }
    }
};

const Folder& folder() {
    static const Folder made;
    return made;
}

std::vector<std::string> argumentsOf(std::string_view input) {
    std::vector<std::string> arguments{"lpda"};
    while (arguments.size() <= mostArguments) {
        const std::size_t nul = input.find('\0');
        std::string argument(input.substr(0, nul));
        for (char& c : argument) {
            if (c == '/') {
                c = '_';
            }
        }
        arguments.push_back(argument);
        if (nul == std::string_view::npos) {
            break;
        }
        input.remove_prefix(nul + 1);
    }
    return arguments;
}

bool holdsWordStartingWith(const std::vector<std::string>& arguments, std::string_view start) {
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index].rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

bool holdsWord(const std::vector<std::string>& arguments, const char* word) {
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index] == word) {
            return true;
        }
    }
    return false;
}

/// Every number on the deck's cards is finite, and each wire's radius (its last field) is
/// above 0.
void checkDeck(const std::string& deck, std::string_view input) {
    std::istringstream lines(deck);
    std::string line;
    bool ended = false;
    while (std::getline(lines, line)) {
        if (line.rfind("CM", 0) == 0 || line == "CE") {
            continue;
        }
        std::istringstream fields(line);
        std::string card;
        fields >> card;
        std::string field;
        std::string last;
        while (fields >> field) {
            const double value = std::strtod(field.c_str(), nullptr);
            require(std::isfinite(value) && field.find_first_of("nN") == std::string::npos,
                    "every number on a card is finite", input);
            last = field;
        }
        if (card == "GW") {
            require(std::strtod(last.c_str(), nullptr) > 0, "every wire has a radius", input);
        }
        ended = ended || card == "EN";
    }
    require(ended, "a deck ends with its EN card", input);
}

void checkRun(const std::vector<std::string>& arguments, int status, const std::string& out,
              const std::string& err, std::string_view input) {
    if (status != 0 && status != 1 && status != 2) {
        const std::string broken = "the status is 0, 1 or 2 (it was " + std::to_string(status) +
                                   ", with " + err.substr(0, 200) + ")";
        require(false, broken.c_str(), input);
    }
    if (status != 0) {
        require(err.rfind("lpda: ", 0) == 0, "a refusal is a message of lpda", input);
        require(out.empty(), "a refusal prints nothing on standard output", input);
        return;
    }
    // A help page or the version (CLI11 takes "-h" among other flags too) is no result.
    if (out.find("Usage:") != std::string::npos || out.rfind("lpda ", 0) == 0 ||
        arguments.size() < 2) {
        return;
    }
    const std::string& command = arguments[1];
    if (command == "table") {
        require(out.find('%') == std::string::npos, "a table shows no overflow mark", input);
        // A flag takes a value too ("--json=0" or "--json=-3" turns it off again).
        if (holdsWord(arguments, "--json") && !holdsWordStartingWith(arguments, "--json=")) {
            require(nlohmann::json::accept(out), "--json is JSON", input);
        }
    } else if (command == "nec") {
        // The deck is on standard output, or in the one file -o named (which may be a data
        // set's): whichever file of the folder begins as a deck does.
        bool found = !out.empty();
        if (found) {
            checkDeck(out, input);
        }
        for (const auto& entry : fs::directory_iterator(folder().path)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            if (bytes.str().rfind("CM ", 0) == 0) {
                checkDeck(bytes.str(), input);
                found = true;
            }
        }
        require(found, "the deck is written", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    folder().reset();
    std::vector<std::string> arguments = argumentsOf(input);
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* const keptOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const keptErr = std::cerr.rdbuf(err.rdbuf());
    // libFuzzer's SIGALRM measures how long a run takes, and lpda ends on a SIGALRM from
    // outside as on any other (status 142). Ignored while lpda runs (lpda leaves an ignored
    // signal alone, whichever thread it would reach), libFuzzer's next one comes after it.
    struct sigaction ignore {};
    struct sigaction libFuzzers {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGALRM, &ignore, &libFuzzers);
    const int status = runCommandLine(static_cast<int>(arguments.size()), argv.data());
    sigaction(SIGALRM, &libFuzzers, nullptr);
    std::cout.rdbuf(keptOut);
    std::cerr.rdbuf(keptErr);
    std::cout.clear();
    std::cerr.clear();
    checkRun(arguments, status, out.str(), err.str(), input);
    return 0;
}
