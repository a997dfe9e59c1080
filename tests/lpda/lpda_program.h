// Running the real lpda from the build tree, with its output and status captured.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace lpda::testing {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when ended by a signal
    std::string out;
    std::string err;
};

/// A number field of the program's output; the field must hold the number and nothing else.
inline double numberIn(const std::string& field) {
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    EXPECT_TRUE(error == std::errc{} && end == field.data() + field.size()) << field;
    return value;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// Runs lpda with the arguments in the current folder; `path` replaces PATH when given;
/// `whileRunning` is called with its process id before it is waited for; `standardOutput`,
/// when given, is lpda's standard output instead of the captured one.
inline ProgramRun runLpda(const std::vector<std::string>& arguments,
                          const std::string* path = nullptr,
                          const std::function<void(pid_t)>& whileRunning = {},
                          int standardOutput = -1) {
    const std::filesystem::path program = std::filesystem::path(LPDA_BIN_DIR) / "lpda";
    char outName[] = "/tmp/lpda-test-out-XXXXXX";
    char errName[] = "/tmp/lpda-test-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    if (outFd < 0 || errFd < 0) {
        throw std::runtime_error("cannot make the capture files");
    }
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (path == nullptr || text.rfind("PATH=", 0) != 0) {
            environment.push_back(text);
        }
    }
    if (path != nullptr) {
        environment.push_back("PATH=" + *path);
    }
    std::vector<char*> environmentPointers;
    for (auto& entry : environment) {
        environmentPointers.push_back(entry.data());
    }
    environmentPointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, standardOutput >= 0 ? standardOutput : outFd,
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(),
                                  environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    ProgramRun run;
    if (error == 0) {
        if (whileRunning) {
            whileRunning(pid);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.out = fileText(outName);
    run.err = fileText(errName);
    unlink(outName);
    unlink(errName);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program.string());
    }
    return run;
}

/// The sample data set of the README: single band, 144 to 146 MHz, .95, .1805.
inline void writeSampleDataSet(const std::filesystem::path& file) {
    writeText(file, "n\r\n 144 \r\n 146 \r\n .95 \r\n .1805 \r\n");
}

/// Splits a CSV text into rows of fields (no quoting in our files; an empty field stays).
inline std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace lpda::testing
