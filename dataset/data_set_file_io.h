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

/// Where a reader finds more of a data set's bytes once those it holds are used up.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    /// The next bytes; empty at the end.
    virtual std::string_view more() = 0;
};

/// What reading a data set's bytes found.
struct DataSetRead {
    /// The five items were there; otherwise the read ran short (readDataSet makes that 62).
    bool complete = false;
    /// Complete, and storing the values read loses nothing of the bytes: no item was cut to
    /// maxItemBytes, and after the fifth item come only blanks, TABs, CRs, LFs, commas and
    /// 0x1A bytes (anything else counts, past a 0x1A too). Every file the writer makes is
    /// whole; a file with notes below its five lines is not.
    bool whole = false;
    explicit operator bool() const { return complete; }
};

/// Reads the five items from `bytes` (then from `more`, when given) by the reading rules,
/// setting each field as soon as it is read. The data ends at the end of the bytes or at a
/// 0x1A outside a quoted text; to see whether the read was whole the rest is looked at up
/// to its first byte of content. Only a failing source throws. readDataSet reads a file
/// through it.
[[nodiscard]] DataSetRead readDataSetBytes(std::string_view bytes, DesignParameters& parameters,
                                           ByteSource* more = nullptr);

/// The file name of a data set: the entered name, or "INI" when it is empty, plus ".dat".
std::string dataSetNameFor(std::string_view enteredName);

/// The name handed to the file system (UTF-8): the letters a-z of the file-name component
/// (after the last '/') capitalised, the folders kept as typed. Throws Failure 64 for an
/// empty name, one holding "*" or "?", or one holding control codes.
std::string diskNameFor(std::string_view dataSetName);

/// The file on disk for a disk name: the name itself when something of that name exists (or
/// its folder cannot be read), otherwise the entry of the same folder whose name differs
/// from it only in the case of a-z (the first in byte order of several), as a file system
/// without case would find it. Nothing found: the name itself, so a new file gets capitals.
std::string existingDiskName(const std::string& diskName);

/// Line 1 of the file for this answer, without its CR LF, as the reader gives it back: as
/// it is, or quoted where it holds a separator, a TAB, LF or 0x1A, or starts with a blank
/// or a quote. An answer that holds a quote itself cannot be quoted: the characters the
/// unquoted form cannot hold are left out of it, and so are blanks and quotes in front, so
/// that the four numbers keep their places.
std::string firstLineFor(std::string_view answer);

/// The five lines of the data set file, each ending in CR LF; line 1 is firstLineFor.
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
    /// Gives a file a second name (for its backup), never replacing one; 0, or -1 with errno
    /// set.
    virtual int link(const char* existing, const char* newName);
};

/// Writes the bytes to a new file beside the target and renames it over the target, so the
/// old file stays whole until the new one is complete. An existing target (or its folder)
/// without write permission for its owner is refused with 70, as root too. Throws Failure
/// with the code of the first error; the temporary file never outlives a failure.
/// An existing target whose content this run has neither read whole (readDataSet) nor
/// written is kept before it is replaced: beside `diskName` (not beside the file a link
/// names) as NAME.BAK, replacing only an earlier backup of this data set made there;
/// where NAME.BAK is another file, as NAME.BA1, NAME.BA2, ..., said on standard error.
void replaceFile(const std::string& diskName, std::string_view bytes, FileOutput& output);

}  // namespace lpda::data_set_io
