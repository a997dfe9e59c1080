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

/// Starts `program -i input -o output` in `folder`, the three names relative to it (nec2c
/// refuses file names longer than about 80 characters, which a long temporary folder reaches),
/// reading nothing, its own messages into `log`. The process dies with this one where the
/// system can do that. Throws RunError naming the step when it cannot be started.
Id start(const std::filesystem::path& program, const std::filesystem::path& folder,
         const std::string& input, const std::string& output, const std::string& log);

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
