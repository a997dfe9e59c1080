// The parts of the data set file code below readDataSet and writeDataSet: names, the file's
// bytes, and the replacing writer with its output seam (which tests use to fail a write).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "design/design_records.h"

namespace lpda::data_set_io {

/// An item longer than this is cut to it while reading; the rest of it is skipped, so a
/// file without separators costs no more memory than this.
inline constexpr std::size_t maxItemBytes = 64 * 1024;

/// The file name of a data set: the entered name, or "INI" when it is empty, plus ".dat".
std::string dataSetNameFor(std::string_view enteredName);

/// The name handed to the file system (UTF-8): the letters a-z of the file-name component
/// (after the last '/') capitalised, the folders kept as typed. Throws Failure 64 for an
/// empty name, one holding "*" or "?", or one holding control codes.
std::string diskNameFor(std::string_view dataSetName);

/// The five lines of the data set file, each ending in CR LF.
std::string dataSetBytes(const DesignParameters& parameters);

/// The failure code for a system error of a file operation.
int failureCodeFor(int systemError);

/// The two calls of the writer that touch the disk, so a test can fail one part-way.
class FileOutput {
  public:
    virtual ~FileOutput() = default;
    /// Writes some of the bytes; returns how many, or -1 with errno set.
    virtual long write(int fileDescriptor, const char* bytes, std::size_t count);
    /// Flushes the file to the disk; 0, or -1 with errno set.
    virtual int sync(int fileDescriptor);
};

/// Writes the bytes to a new file beside the target and renames it over the target, so the
/// old file stays whole until the new one is complete. An existing target (or its folder)
/// without write permission for its owner is refused with 70, as root too. Throws Failure
/// with the code of the first error; the temporary file never outlives a failure.
void replaceFile(const std::string& diskName, std::string_view bytes, FileOutput& output);

}  // namespace lpda::data_set_io
