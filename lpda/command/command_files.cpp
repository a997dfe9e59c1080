/*
 * Guards the outputs of a command at two moments. Before the work, refuseSharedFiles compares the
 * paths pair by pair through sameFile. During it, writeOutput runs each write it is given unless
 * an interrupt was seen, and adds the file's name to a list shared by the whole process, from
 * which writtenBeforeInterrupt builds its message.
 */
#include "lpda/command/command_files.h"

#include <filesystem>
#include <system_error>

#include "console/translation.h"
#include "lpda/command/lpda_system.h"
#include "lpda/command/optimise_command.h"

namespace lpda::cli {

namespace {

bool isFile(const CommandFile& file) {
    // Standard output may thus be named by several options at once without counting as a clash.
    return !file.path.empty() && file.path != "-";
}

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    // Made absolute first, because weakly_canonical may leave a relative path relative when
    // nothing of it exists, and "out.csv" would then differ from its full path. On an error the
    // path is tidied as text alone, without following links.
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path.lexically_normal();
    }
    const auto canonical = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

std::vector<std::string>& writtenFiles() {
    static std::vector<std::string> files;
    return files;
}

}  // namespace

void writeOutput(const std::string& file, const std::function<void()>& write) {
    if (interruptSeen()) {
        throw std::runtime_error(tr("interrupted"));
    }
    // The name is recorded after the write returns, so a write that throws is not reported as
    // written.
    write();
    if (!file.empty()) {
        writtenFiles().push_back(file);
    }
}

std::string writtenBeforeInterrupt() {
    std::string files;
    for (const auto& file : writtenFiles()) {
        files += (files.empty() ? "" : ", ") + file;
    }
    return files.empty() ? std::string()
                         : "lpda: " + tr("written before the interrupt: ") + files + "\n";
}

bool sameFile(const std::string& first, const std::string& second) {
    const std::filesystem::path a(first);
    const std::filesystem::path b(second);
    std::error_code error;
    // With an error code, exists returns false on failure instead of throwing, so a path that
    // cannot be examined counts as not there.
    const bool aExists = std::filesystem::exists(a, error);
    const bool bExists = std::filesystem::exists(b, error);
    if (aExists && bExists) {
        return std::filesystem::equivalent(a, b, error) && !error;
    }
    if (aExists != bExists) {
        return false;
    }
    return resolved(a) == resolved(b);
}

void refuseSharedFiles(const std::vector<CommandFile>& inputs,
                       const std::vector<CommandFile>& outputs) {
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        const CommandFile& output = outputs[index];
        if (!isFile(output)) {
            continue;
        }
        for (const CommandFile& input : inputs) {
            if (isFile(input) && sameFile(output.path, input.path)) {
                throw UsageError(output.option + " " + output.path + tr(" is the file ") +
                                 input.option + " " + input.path +
                                 tr(" reads; writing it would lose it: name another file"));
            }
        }
        // Looking back at earlier outputs alone tests each pair once and never an output against
        // itself: the third is compared with the first and second.
        for (std::size_t other = 0; other < index; ++other) {
            if (isFile(outputs[other]) && sameFile(output.path, outputs[other].path)) {
                throw UsageError(output.option + " " + output.path + tr(" is the file of ") +
                                 outputs[other].option + " " + outputs[other].path +
                                 tr(": each output needs a file of its own"));
            }
        }
    }
}

}  // namespace lpda::cli
