// The data set file: five items (the dual-band answer and four numbers), read with the
// lenient rules that accept files of other programs, written whole or not at all.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/cp437.h"
#include "console/failure.h"
#include "console/file_system.h"
#include "console/number_text.h"
#include "console/unique_file.h"
#include "dataset/backup_mark.h"
#include "dataset/data_set_disk.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"

namespace lpda {

namespace data_set_io {

namespace {

constexpr char endOfData = 0x1A;

[[noreturn]] void fail(int code, std::string cause) {
    throw Failure{.code = code, .cause = std::move(cause)};
}

/// The cause in words: the name and what the system said of it.
std::string systemCause(const std::filesystem::path& path, int systemError) {
    switch (systemError) {
        case EISDIR:
            return path.string() + " is a directory";
        case ENOTDIR:
            return "a folder of " + path.string() + " is a file";
        default:
            return path.string() + ": " + std::strerror(systemError);
    }
}

[[noreturn]] void failWithSystemError(int systemError, const std::filesystem::path& path) {
    fail(failureCodeFor(systemError), systemCause(path, systemError));
}

/// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            disk::closeFile(descriptor_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    /// Closes now, reporting the error a close can bring (a delayed write failing).
    int close() {
        const int status = disk::closeFile(descriptor_);
        descriptor_ = -1;
        return status;
    }

  private:
    int descriptor_;
};

/// Collects an item's characters up to maxItemBytes; the rest is read but not kept.
class ItemText {
  public:
    void add(std::string_view run) {
        const std::size_t room = maxItemBytes - std::min(maxItemBytes, text_.size());
        cut_ = cut_ || run.size() > room;
        text_.append(run.substr(0, room));
    }
    std::string& text() { return text_; }
    std::size_t size() const { return text_.size(); }
    void cutTo(std::size_t size) { text_.resize(std::min(size, text_.size())); }
    /// Whether characters were left out for its length.
    bool cut() const { return cut_; }

  private:
    std::string text_;
    bool cut_ = false;
};

/// A set of bytes, tested by one look-up.
class ByteSet {
  public:
    constexpr explicit ByteSet(std::string_view bytes) {
        for (const char c : bytes) {
            in_[static_cast<unsigned char>(c)] = true;
        }
    }
    constexpr bool holds(char c) const { return in_[static_cast<unsigned char>(c)]; }

  private:
    std::array<bool, 256> in_{};
};

/// The bytes of a data set: the chunk at hand, then what the source gives. The data ends at
/// the end of the bytes or at the first 0x1A outside a quoted text. Items are taken in runs
/// of a chunk, not byte by byte.
class DataReader {
  public:
    DataReader(std::string_view bytes, ByteSource* more) : chunk_(bytes), more_(more) {}

    /// The next byte, not consumed; nothing at the end of the data.
    std::optional<char> peek() {
        if (!available()) {
            return std::nullopt;
        }
        if (chunk_[position_] == endOfData) {
            ended_ = true;
            return std::nullopt;
        }
        return chunk_[position_];
    }

    void consume() { ++position_; }

    /// Skips the bytes of `skipped` (never 0x1A).
    void skip(const ByteSet& skipped) {
        while (available()) {
            while (position_ < chunk_.size() && skipped.holds(chunk_[position_])) {
                ++position_;
            }
            if (position_ < chunk_.size()) {
                return;
            }
        }
    }

    /// Adds the bytes up to the first of `stops` (not consumed; 0x1A among them) or the end to
    /// `item`, leaving out those of `dropped`.
    void take(const ByteSet& stops, const ByteSet& dropped, ItemText& item) {
        while (available()) {
            std::size_t runStart = position_;
            while (position_ < chunk_.size() && !stops.holds(chunk_[position_])) {
                if (dropped.holds(chunk_[position_])) {
                    item.add(chunk_.substr(runStart, position_ - runStart));
                    runStart = position_ + 1;
                }
                ++position_;
            }
            item.add(chunk_.substr(runStart, position_ - runStart));
            if (position_ < chunk_.size()) {
                return;
            }
        }
    }

    /// Adds the bytes up to the next double quote (consumed, not added) to `item`, a 0x1A
    /// included. True when the quote came; otherwise the data is used up.
    /// `firstEndMark` receives where in the item the first 0x1A stands.
    bool takeQuoted(ItemText& item, std::optional<std::size_t>& firstEndMark) {
        while (available()) {
            const std::string_view rest = chunk_.substr(position_);
            const std::size_t quote = rest.find('"');
            const std::string_view run = rest.substr(0, quote);
            if (!firstEndMark) {
                if (const std::size_t mark = run.find(endOfData); mark != std::string_view::npos) {
                    firstEndMark = item.size() + mark;
                }
            }
            item.add(run);
            position_ += run.size();
            if (quote != std::string_view::npos) {
                ++position_;
                return true;
            }
        }
        return false;
    }

    /// Whether the bytes from here to the end of the bytes, past a 0x1A too, hold any byte
    /// other than those of `nothing`. Reads no further than the first such byte.
    bool holdsOtherThan(const ByteSet& nothing) {
        ended_ = false;
        while (available()) {
            for (; position_ < chunk_.size(); ++position_) {
                if (!nothing.holds(chunk_[position_])) {
                    return true;
                }
            }
        }
        return false;
    }

  private:
    /// Whether a byte is at hand (0x1A included), refilling the chunk when it is used up.
    bool available() {
        if (ended_) {
            return false;
        }
        if (position_ < chunk_.size()) {
            return true;
        }
        while (more_ != nullptr) {
            chunk_ = more_->more();
            position_ = 0;
            if (chunk_.empty()) {
                more_ = nullptr;
            } else {
                return true;
            }
        }
        ended_ = true;
        return false;
    }

    std::string_view chunk_;
    std::size_t position_ = 0;
    ByteSource* more_;
    bool ended_ = false;
};

/// A file's bytes in chunks of 64 KiB, so that a file of any length costs one chunk.
class FileSource : public ByteSource {
  public:
    FileSource(int descriptor, std::filesystem::path path)
        : descriptor_(descriptor), path_(std::move(path)) {}

    std::string_view more() override {
        for (;;) {
            const long count = disk::readFile(descriptor_, buffer_.data(), buffer_.size());
            if (count >= 0) {
                return {buffer_.data(), static_cast<std::size_t>(count)};
            }
            if (errno != EINTR) {
                failWithSystemError(errno, path_);
            }
        }
    }

  private:
    int descriptor_;
    std::filesystem::path path_;
    std::array<char, 64 * 1024> buffer_;  // filled by read before it is looked at
};

constexpr ByteSet blanks(" ");
constexpr ByteSet blanksTabsLineFeeds(" \t\n");
constexpr ByteSet tabsLineFeeds("\t\n");
constexpr ByteSet endOfText(",\r\x1A");
constexpr ByteSet endOfNumber(" ,\r\x1A");
/// What may follow the fifth item in a file read whole: blanks, line ends, separators and
/// end-of-file marks, none of which a store loses anything by.
constexpr ByteSet nothingToKeep(" \t\r\n,\x1A");

/// Blanks before an item are skipped; false when only the end is left (input past end).
bool startItem(DataReader& reader) {
    reader.skip(blanks);
    return reader.peek().has_value();
}

/// After an item: blanks, TABs and LFs, then one comma or one CR (with its LF).
void finishItem(DataReader& reader) {
    reader.skip(blanksTabsLineFeeds);
    const auto c = reader.peek();
    if (c == ',') {
        reader.consume();
    } else if (c == '\r') {
        reader.consume();
        if (reader.peek() == '\n') {
            reader.consume();
        }
    }
}

/// The items read are those of the file; `cut` is set when one of them was too long to keep.
std::optional<std::string> readTextItem(DataReader& reader, bool& cut) {
    if (!startItem(reader)) {
        return std::nullopt;
    }
    // TAB and LF are dropped wherever they stand, so blanks after them still stand before the
    // text: kept, they would make a text that no written line gives back.
    reader.skip(blanksTabsLineFeeds);
    ItemText item;
    if (reader.peek() == '"') {
        reader.consume();
        // A 0x1A between the quotes is a character of the text, as the writer quotes an answer
        // that holds one. Without a closing quote the text takes the rest of the data, which
        // then ends at its first 0x1A as anywhere else.
        std::optional<std::size_t> firstEndMark;
        if (!reader.takeQuoted(item, firstEndMark) && firstEndMark) {
            item.cutTo(*firstEndMark);
        }
    } else {
        reader.take(endOfText, tabsLineFeeds, item);
    }
    finishItem(reader);
    cut = cut || item.cut();
    return std::move(item.text());
}

std::optional<float> readNumberItem(DataReader& reader, bool& cut) {
    if (!startItem(reader)) {
        return std::nullopt;
    }
    ItemText item;
    reader.take(endOfNumber, tabsLineFeeds, item);
    finishItem(reader);
    cut = cut || item.cut();
    return numberFromLine(item.text());
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

/// Opening failed with ENOENT: the file is missing (53), or already its folder (76).
[[noreturn]] void failAsMissing(const std::filesystem::path& diskPath) {
    std::error_code error;
    if (std::filesystem::is_directory(folderOf(diskPath), error)) {
        fail(failure_code::fileNotFound, diskPath.string() + " does not exist");
    }
    fail(failure_code::pathNotFound, "the folder of " + diskPath.string() + " does not exist");
}

bool isControlCode(unsigned char code) {
    return code < 0x20 || code == 0x7F;
}

/// What the unquoted form of line 1 cannot hold: separators, and what the reader drops or
/// stops at.
constexpr std::string_view notUnquoted = ",\r\n\t\x1A";

constexpr int nameAttempts = 64;

/// A temporary file beside the target, removed again unless it was renamed into place.
/// Failures name the target: the temporary name means nothing to the user.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
        descriptor_ = createUniqueFile(folderOf(target), ".lpdacalc-", ".tmp", path_);
        if (descriptor_ < 0) {
            failWithSystemError(errno, target_);
        }
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0) {
            disk::closeFile(descriptor_);
        }
        if (!renamed_) {
            removeFile(path_);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return descriptor_; }

    void close() {
        const int status = disk::closeFile(descriptor_);
        descriptor_ = -1;
        if (status != 0) {
            failWithSystemError(errno, target_);
        }
    }

    const std::filesystem::path& path() const { return path_; }

    /// Puts the complete file in the target's place.
    void rename() {
        if (replaceByRename(path_, target_) != 0) {
            failWithSystemError(errno, target_);
        }
        renamed_ = true;
    }

    /// Gives the complete file the target's name only where nothing has it yet; false when
    /// something has.
    bool renameIfFree() {
        if (disk::renameIfFree(path_, target_) == 0) {
            renamed_ = true;
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
        failWithSystemError(errno, target_);
    }

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int descriptor_ = -1;
    bool renamed_ = false;
};

/// Write permission as the owner's bit says (which stops root as well) and as the system
/// says for this user (which covers files of others and read-only mounts); refused with 70.
void requireWritable(const std::filesystem::path& path, const disk::Status& info,
                     const std::string& name) {
    if (!info.ownerWritable) {
        fail(failure_code::permissionDenied, name + " is write-protected");
    }
    if (!disk::systemAllowsWriting(path)) {
        fail(failure_code::permissionDenied, name + ": " + std::strerror(errno));
    }
}

/// Writes all the bytes through the seam; a write that takes nothing means a full disk.
void writeAll(FileOutput& output, int descriptor, std::string_view bytes,
              const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const long count = output.write(descriptor, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithSystemError(errno, path);
        }
        if (count == 0) {
            fail(failure_code::diskFull, path.string() + ": no space left");
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

/// Flushes the file; EINVAL: the file system keeps nothing to flush.
void syncFile(FileOutput& output, int descriptor, const std::filesystem::path& path) {
    if (output.sync(descriptor) != 0 && errno != EINVAL) {
        failWithSystemError(errno, path);
    }
}

/// What tells one content of a file from another: the file, its length and the times of its
/// last change (disk::Status). A file written again by anyone has another.
using ContentStamp = std::array<long long, 7>;

ContentStamp stampOf(const disk::Status& info) {
    return info.stamp;
}

/// The contents this run has read whole or written itself: only these are replaced without
/// a backup. A run deals with one or two data sets; the oldest stamps go first.
std::vector<ContentStamp>& knownContents() {
    static std::vector<ContentStamp> stamps;
    return stamps;
}

constexpr std::size_t keptStamps = 64;

bool contentKnown(const disk::Status& info) {
    const std::vector<ContentStamp>& stamps = knownContents();
    return std::find(stamps.begin(), stamps.end(), stampOf(info)) != stamps.end();
}

void noteContentKnown(const disk::Status& info) {
    std::vector<ContentStamp>& stamps = knownContents();
    if (stamps.size() >= keptStamps) {
        stamps.erase(stamps.begin());
    }
    stamps.push_back(stampOf(info));
}

/// The names a backup of NAME.DAT may take beside it, in this order: NAME.BAK, then NAME.BA1,
/// NAME.BA2, ... for when NAME.BAK is a file of another kind.
std::filesystem::path backupName(const std::filesystem::path& dataSet, int number) {
    std::filesystem::path name = dataSet.parent_path() / dataSet.stem();
    name += number == 0 ? std::string(".BAK") : ".BA" + std::to_string(number);
    return name;
}

constexpr int backupNames = 1000;  // NAME.BAK and NAME.BA1 to NAME.BA999

/// Where the backups of one data set go: beside the name it was opened by, which may be a
/// link to a file elsewhere.
struct BackupPlace {
    std::filesystem::path dataSet;
    disk::Status folder;

    void mark(const std::filesystem::path& backup) const {
        markAsBackup(backup, folder, disk::nameOf(dataSet.filename()));
    }
    bool holdsEarlierBackup(const std::filesystem::path& candidate,
                            const disk::Status& candidateInfo) const {
        return isEarlierBackup(candidate, candidateInfo, folder, disk::nameOf(dataSet.filename()));
    }
};

/// Errors of link() that say only that this file system (or this file) takes no second name.
bool linkNotOffered(int error) {
    return error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EXDEV || error == ENOSYS;
}

/// Copies the old file's bytes into the backup, for file systems without hard links (or a
/// link's target on another one). Replacing: over what `backup` names; otherwise only while
/// the name is free (false when it no longer is).
bool copyToBackup(const std::filesystem::path& target, const disk::Status& info,
                  const std::filesystem::path& backup, const BackupPlace& place, bool replacing,
                  FileOutput& output) {
    FileDescriptor source(disk::openForReading(target));
    if (source.get() < 0) {
        failWithSystemError(errno, target);
    }
    TemporaryFile copy(backup);
    if (disk::takeOver(copy.descriptor(), info, false) != 0) {
        failWithSystemError(errno, backup);
    }
    FileSource bytes(source.get(), target);
    for (std::string_view chunk = bytes.more(); !chunk.empty(); chunk = bytes.more()) {
        writeAll(output, copy.descriptor(), chunk, backup);
    }
    syncFile(output, copy.descriptor(), backup);
    copy.close();
    place.mark(copy.path());
    if (!replacing) {
        return copy.renameIfFree();
    }
    copy.rename();
    return true;
}

/// Makes `backup` the old content of `target`. Replacing: over an earlier backup, through a
/// second name for the old file renamed over it. Otherwise the name must be free, and the
/// backup never replaces what took it meanwhile (false then).
bool makeBackup(const std::filesystem::path& target, const disk::Status& info,
                const std::filesystem::path& backup, const BackupPlace& place, bool replacing,
                FileOutput& output) {
    if (!replacing) {
        if (output.link(disk::nameOf(target).c_str(), disk::nameOf(backup).c_str()) == 0) {
            place.mark(backup);
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
        if (!linkNotOffered(errno)) {
            failWithSystemError(errno, backup);
        }
        return copyToBackup(target, info, backup, place, false, output);
    }
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const std::filesystem::path second =
            folderOf(backup) / (".lpdacalc-" + unguessableNamePart() + ".bak");
        if (output.link(disk::nameOf(target).c_str(), disk::nameOf(second).c_str()) == 0) {
            place.mark(second);
            if (replaceByRename(second, backup) != 0) {
                const int error = errno;
                removeFile(second);
                failWithSystemError(error, backup);
            }
            return true;
        }
        if (linkNotOffered(errno)) {
            return copyToBackup(target, info, backup, place, true, output);
        }
        if (errno != EEXIST) {
            failWithSystemError(errno, backup);
        }
    }
    failWithSystemError(EEXIST, backup);
}

/// Keeps the old content of `target`, the file that `dataSet` names (through a link,
/// perhaps), beside `dataSet`: as NAME.BAK, over an earlier backup of this data set made
/// there and nothing else. Where NAME.BAK is another file, the first of NAME.BA1, NAME.BA2,
/// ... that is free or such a backup takes it, and standard error says so. A second name for
/// the old file needs neither reading (a write-only file) nor room for a copy; where the file
/// system has no such names, the bytes are copied.
void keepBackup(const std::filesystem::path& dataSet, const std::filesystem::path& target,
                const disk::Status& info, FileOutput& output) {
    BackupPlace place{.dataSet = dataSet, .folder = {}};
    const std::filesystem::path folder = folderOf(dataSet);
    if (const std::optional<disk::Status> folderInfo = disk::lookUp(folder, true)) {
        place.folder = *folderInfo;
    } else {
        failWithSystemError(errno, dataSet);
    }
    requireWritable(folder, place.folder, "the folder of " + dataSet.string());
    for (int number = 0; number < backupNames; ++number) {
        const std::filesystem::path backup = backupName(dataSet, number);
        bool made = false;
        if (const std::optional<disk::Status> found = disk::lookUp(backup, false)) {
            if (!place.holdsEarlierBackup(backup, *found)) {
                continue;
            }
            made = makeBackup(target, info, backup, place, true, output);
        } else if (errno == ENOENT) {
            made = makeBackup(target, info, backup, place, false, output);
        } else {
            failWithSystemError(errno, backup);
        }
        if (made) {
            if (number > 0) {
                const std::string note = "lpdacalc: " + backupName(dataSet, 0).string() +
                                         " is not a backup of " + dataSet.string() +
                                         " made here and stays as it is; the old " +
                                         dataSet.string() + " is kept as " + backup.string();
                std::fprintf(stderr, "%s\n", note.c_str());
            }
            return;
        }
    }
    fail(failure_code::pathFileAccessError, "no name is free for a backup of " + dataSet.string());
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

long FileOutput::write(int fileDescriptor, const char* bytes, std::size_t count) {
    return disk::writeFile(fileDescriptor, bytes, count);
}

int FileOutput::sync(int fileDescriptor) {
    return lpda::syncFile(fileDescriptor);
}

int FileOutput::link(const char* existing, const char* newName) {
    return disk::linkFile(existing, newName);
}

int failureCodeFor(int systemError) {
    switch (systemError) {
        case ENOSPC:
#ifdef EDQUOT  // not on Windows
        case EDQUOT:
#endif
            return failure_code::diskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return failure_code::permissionDenied;
        case ENOENT:
        case ENOTDIR:
            return failure_code::pathNotFound;
        case ENAMETOOLONG:
            return failure_code::badFileName;
        default:
            return failure_code::pathFileAccessError;
    }
}

std::string dataSetNameFor(std::string_view enteredName) {
    return std::string(enteredName.empty() ? "INI" : enteredName) + ".dat";
}

std::string diskNameFor(std::string_view dataSetName) {
    const auto refuse = [&] {
        fail(failure_code::badFileName,
             "\"" + utf8FromCp437(dataSetName) + "\" is not a usable file name");
    };
    if (dataSetName.empty() || dataSetName.find_first_of("*?") != std::string_view::npos) {
        refuse();
    }
    std::string name(dataSetName);
    for (const char c : name) {
        if (isControlCode(static_cast<unsigned char>(c))) {
            refuse();  // a key without a character, say
        }
    }
    // Folders stay as typed: on a case-sensitive file system capitals would name others.
    const std::size_t fileStart = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    for (std::size_t i = fileStart; i < name.size(); ++i) {
        if (name[i] >= 'a' && name[i] <= 'z') {
            name[i] = static_cast<char>(name[i] - 'a' + 'A');
        }
    }
    return utf8FromCp437(name);
}

std::string existingDiskName(const std::string& diskName) {
    if (disk::lookUp(disk::pathOf(diskName), false) || errno != ENOENT) {
        return diskName;
    }
    // The folder exactly as typed, so the file found can only lie in it.
    const std::size_t slash = diskName.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : diskName.substr(0, slash + 1);
    const std::string_view fileName = std::string_view(diskName).substr(folder.size());
    if (fileName.empty() || fileName == "." || fileName == "..") {
        return diskName;
    }
    const std::optional<std::vector<std::string>> entries = disk::entriesOf(folder);
    if (!entries) {
        return diskName;
    }
    // Of several spellings the first in byte order, so the choice never changes by itself.
    std::optional<std::string> found;
    for (const std::string& entry : *entries) {
        const std::string_view name(entry);
        if (sameIgnoringCase(name, fileName) && (!found || name < *found)) {
            found = std::string(name);
        }
    }
    return found ? folder + *found : diskName;
}

std::string firstLineFor(std::string_view text) {
    if (text.find_first_of(notUnquoted) == std::string_view::npos &&
        (text.empty() || (text.front() != ' ' && text.front() != '"'))) {
        return std::string(text);
    }
    if (text.find('"') == std::string_view::npos) {
        return '"' + std::string(text) + '"';
    }
    std::string kept;
    for (const char c : text) {
        if (notUnquoted.find(c) == std::string_view::npos) {
            kept += c;
        }
    }
    const std::size_t start = kept.find_first_not_of(" \"");
    return start == std::string::npos ? std::string() : kept.substr(start);
}

std::string dataSetBytes(const DesignParameters& parameters) {
    std::string bytes;
    bytes += firstLineFor(parameters.dualBand);
    bytes += "\r\n";
    for (const float value : {parameters.lowerMHz, parameters.upperMHz, parameters.shorteningFactor,
                              parameters.spacingFactor}) {
        bytes += plainNumberText(value);
        bytes += "\r\n";
    }
    return bytes;
}

DataSetRead readDataSetBytes(std::string_view bytes, DesignParameters& parameters,
                             ByteSource* more) {
    DataReader reader(bytes, more);
    bool cut = false;
    // Each field is set as soon as it is read: a short file leaves the rest as they were.
    std::optional<std::string> text = readTextItem(reader, cut);
    if (!text) {
        return {};
    }
    parameters.dualBand = std::move(*text);
    for (float* field : {&parameters.lowerMHz, &parameters.upperMHz, &parameters.shorteningFactor,
                         &parameters.spacingFactor}) {
        const std::optional<float> number = readNumberItem(reader, cut);
        if (!number) {
            return {};
        }
        *field = *number;
    }
    // The values are read; what a store would drop of the file decides whether it was whole.
    return {.complete = true, .whole = !cut && !reader.holdsOtherThan(nothingToKeep)};
}

void replaceFile(const std::string& diskName, std::string_view bytes, FileOutput& output) {
    const std::filesystem::path dataSet = disk::pathOf(diskName);
    std::filesystem::path target = dataSet;
    if (const auto link = disk::lookUp(target, false); link && link->kind == disk::Kind::link) {
        // Replace the file a link names, not the link.
        std::error_code error;
        target = std::filesystem::canonical(target, error);
        if (error) {
            failWithSystemError(error.value(), diskName);
        }
    }
    const std::filesystem::path folder = folderOf(target);
    const std::optional<disk::Status> folderInfo = disk::lookUp(folder, true);
    if (!folderInfo) {
        if (errno == ENOENT) {
            fail(failure_code::pathNotFound,
                 "the folder of " + target.string() + " does not exist");
        }
        failWithSystemError(errno, target);
    }
    if (folderInfo->kind != disk::Kind::directory) {
        failWithSystemError(ENOTDIR, target);
    }
    requireWritable(folder, *folderInfo, "the folder of " + target.string());
    const std::optional<disk::Status> old = disk::lookUp(target, true);
    const bool exists = old.has_value();
    if (!exists && errno != ENOENT) {
        failWithSystemError(errno, target);
    }
    disk::Status info;
    if (exists) {
        info = *old;
        if (info.kind != disk::Kind::regular) {
            if (info.kind == disk::Kind::directory) {
                failWithSystemError(EISDIR, target);
            }
            fail(failure_code::pathFileAccessError, target.string() + " is not a plain file");
        }
        requireWritable(target, info, target.string());
    }

    TemporaryFile temporary(target);
    if (exists) {
        // The new file takes the old one's place with its owner and permissions. A change
        // of owner needs privileges; without them the file is the writer's own.
        if (disk::takeOver(temporary.descriptor(), info, true) != 0) {
            failWithSystemError(errno, target);
        }
    }
    writeAll(output, temporary.descriptor(), bytes, target);
    syncFile(output, temporary.descriptor(), target);
    temporary.close();
    // Only now that the new file is whole: content this run never read whole (a data set that
    // failed to load or held notes below its values, another data set saved over) is kept
    // beside the name typed first.
    if (exists && !contentKnown(info)) {
        keepBackup(dataSet, target, info, output);
    }
    temporary.rename();
    // The rename itself reaches the disk with the folder's next flush; try it now.
    disk::syncFolder(folder);
    if (const auto written = disk::lookUp(target, true)) {
        noteContentKnown(*written);
    }
}

}  // namespace data_set_io

void readDataSet(const std::string& dataSetName, DesignParameters& parameters) {
    namespace disk = data_set_io::disk;
    const std::filesystem::path diskPath =
        disk::pathOf(data_set_io::existingDiskName(data_set_io::diskNameFor(dataSetName)));
    // Non-blocking, so that a pipe of that name cannot hold the program.
    data_set_io::FileDescriptor file(disk::openForReading(diskPath));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            data_set_io::failAsMissing(diskPath);
        }
        data_set_io::failWithSystemError(errno, diskPath);
    }
    const std::optional<disk::Status> info = disk::lookUp(file.get());
    if (!info) {
        data_set_io::failWithSystemError(errno, diskPath);
    }
    if (info->kind != disk::Kind::regular) {
        if (info->kind == disk::Kind::directory) {
            data_set_io::failWithSystemError(EISDIR, diskPath);
        }
        data_set_io::fail(failure_code::pathFileAccessError,
                          diskPath.string() + " is not a plain file");
    }
    data_set_io::FileSource source(file.get(), diskPath);
    const data_set_io::DataSetRead read = data_set_io::readDataSetBytes({}, parameters, &source);
    if (!read) {
        data_set_io::fail(failure_code::inputPastEnd,
                          diskPath.string() + " holds fewer than five items");
    }
    // A file with more than the five values (notes below them, say) is kept as a backup
    // before its first replace, as a file that did not load is.
    if (read.whole) {
        data_set_io::noteContentKnown(*info);
    }
}

void writeDataSet(const std::string& dataSetName, const DesignParameters& parameters) {
    data_set_io::FileOutput output;
    data_set_io::replaceFile(data_set_io::existingDiskName(data_set_io::diskNameFor(dataSetName)),
                             data_set_io::dataSetBytes(parameters), output);
}

void storeCurrentDataSet(DesignParameters& parameters) {
    // A failed read closed its file already when it failed; nothing is left open here.
    parameters.dataSetName = data_set_io::dataSetNameFor(parameters.enteredName);
    writeDataSet(parameters.dataSetName, parameters);
}

}  // namespace lpda
