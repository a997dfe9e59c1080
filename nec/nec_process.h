// The nec2c processes of a simulation as the system runs them. One source for each system.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lpda::nec::process {

/// A started process; 0 is none.
using Id = std::intptr_t;

/// The files of one nec2c run: the deck it reads, the output it writes and its own messages.
/// On Linux they are kept in memory and nec2c opens them as /proc/self/fd/N, so that a run
/// costs the file system nothing (creating, emptying and removing files on a disk took more
/// of lpda's time than anything else); elsewhere they are files named after `stem` in
/// `folder`, removed with this. Throws RunError when they cannot be made.
class RunFiles {
  public:
    RunFiles(const std::filesystem::path& folder, const std::string& stem);
    ~RunFiles();
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    /// Throws RunError when it cannot be written.
    void writeDeck(const std::string& text);
    /// What nec2c has written to its output so far, from byte `from` on.
    std::string output(std::uintmax_t from = 0) const;
    /// What it has said on its standard output and error.
    std::string messages() const;

  private:
    friend Id start(const std::filesystem::path& program, const RunFiles& files);
    std::filesystem::path folder_;
    std::string stem_;
    int deck_ = -1;  // in memory: the descriptors
    int output_ = -1;
    int messages_ = -1;
};

/// Whether RunFiles keep their files in the folder they are given (else it may be empty).
bool runFilesNeedAFolder();

/// Starts `program -i deck -o output` on the files (in their folder, with names relative to
/// it where they are files: nec2c refuses file names longer than about 80 characters, which a
/// long temporary folder reaches), reading nothing, its own messages into theirs. The process
/// dies with this one where the system can do that. Throws RunError naming the step when it
/// cannot be started.
Id start(const std::filesystem::path& program, const RunFiles& files);

/// Without waiting: the process's status once it has ended (-1: lost), else nothing. An
/// ended process is reaped and its id no longer used.
std::optional<int> ended(Id process);

/// Waits until one of the processes has ended or `most` has passed; at once when one has ended
/// already. It reaps none: ended() tells which.
void awaitAny(const std::vector<Id>& processes, std::chrono::milliseconds most);

/// Kills the process and reaps it.
void kill(Id process);

/// Whether the status is a success (exit status 0).
bool succeeded(int status);

/// The status in words: "ended with status 3", "was ended by signal 9 (SIGKILL)", "was lost".
std::string statusText(int status);

/// The program `name` on PATH (or as named, when it names a folder too).
std::optional<std::filesystem::path> findProgram(const std::string& name);

/// Makes a new folder for this user alone in the system's temporary folder; throws RunError.
std::filesystem::path makePrivateFolder();

}  // namespace lpda::nec::process
