// The data set file: five items (the dual-band answer and four numbers), read with the
// lenient rules that accept files of other programs, written whole or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "console/cp437.h"
#include "console/failure.h"
#include "console/number_text.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"

namespace lpda {

namespace data_set_io {

namespace {

constexpr char endOfData = 0x1A;

[[noreturn]] void fail(int code) {
    throw Failure{.code = code};
}

[[noreturn]] void failWithSystemError(int systemError) {
    fail(failureCodeFor(systemError));
}

/// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    /// Closes now, reporting the error a close can bring (a delayed write failing).
    int close() {
        const int status = ::close(descriptor_);
        descriptor_ = -1;
        return status;
    }

  private:
    int descriptor_;
};

/// The bytes of a data set file, read in chunks. The data ends at the end of the file or at
/// the first 0x1A, whatever follows it.
class DataReader {
  public:
    explicit DataReader(int descriptor) : descriptor_(descriptor) {}

    /// The next byte, not consumed; nothing at the end of the data.
    std::optional<char> peek() {
        if (position_ == filled_ && !refill()) {
            return std::nullopt;
        }
        if (buffer_[position_] == endOfData) {
            ended_ = true;
            return std::nullopt;
        }
        return buffer_[position_];
    }

    void consume() { ++position_; }

    void skipWhile(std::string_view characters) {
        for (auto c = peek(); c && characters.find(*c) != std::string_view::npos; c = peek()) {
            consume();
        }
    }

  private:
    bool refill() {
        if (ended_) {
            return false;
        }
        for (;;) {
            const ssize_t count = ::read(descriptor_, buffer_.data(), buffer_.size());
            if (count > 0) {
                position_ = 0;
                filled_ = static_cast<std::size_t>(count);
                return true;
            }
            if (count == 0) {
                ended_ = true;
                return false;
            }
            if (errno != EINTR) {
                failWithSystemError(errno);
            }
        }
    }

    int descriptor_;
    std::array<char, 64 * 1024> buffer_{};
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
};

/// Collects an item's characters up to maxItemBytes; the rest is read but not kept.
class ItemText {
  public:
    void add(char c) {
        if (text_.size() < maxItemBytes) {
            text_.push_back(c);
        }
    }
    std::string& text() { return text_; }

  private:
    std::string text_;
};

/// Blanks before an item are skipped; an item that finds only the end is input past end.
void startItem(DataReader& reader) {
    reader.skipWhile(" ");
    if (!reader.peek()) {
        fail(failure_code::inputPastEnd);
    }
}

/// After an item: blanks, TABs and LFs, then one comma or one CR (with its LF).
void finishItem(DataReader& reader) {
    reader.skipWhile(" \t\n");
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

std::string readTextItem(DataReader& reader) {
    startItem(reader);
    // TAB and LF are dropped wherever they stand, so blanks after them still stand before the
    // text: kept, they would make a text that no written line gives back.
    reader.skipWhile(" \t\n");
    ItemText item;
    if (reader.peek() == '"') {
        reader.consume();
        // A missing closing quote takes the rest of the data.
        for (auto c = reader.peek(); c; c = reader.peek()) {
            reader.consume();
            if (*c == '"') {
                break;
            }
            item.add(*c);
        }
    } else {
        for (auto c = reader.peek(); c && *c != ',' && *c != '\r'; c = reader.peek()) {
            reader.consume();
            if (*c != '\t' && *c != '\n') {
                item.add(*c);
            }
        }
    }
    finishItem(reader);
    return std::move(item.text());
}

float readNumberItem(DataReader& reader) {
    startItem(reader);
    ItemText item;
    for (auto c = reader.peek(); c && *c != ' ' && *c != ',' && *c != '\r'; c = reader.peek()) {
        reader.consume();
        if (*c != '\t' && *c != '\n') {
            item.add(*c);
        }
    }
    finishItem(reader);
    return numberFromLine(item.text());
}

/// Opening failed with ENOENT: the file is missing (53), or already its folder (76).
int missingFileCode(const std::filesystem::path& diskPath) {
    std::error_code error;
    const std::filesystem::path folder =
        diskPath.has_parent_path() ? diskPath.parent_path() : std::filesystem::path(".");
    return std::filesystem::is_directory(folder, error) ? failure_code::fileNotFound
                                                        : failure_code::pathNotFound;
}

bool isControlCode(unsigned char code) {
    return code < 0x20 || code == 0x7F;
}

/// The unquoted form of line 1 is ambiguous when the answer holds a separator; quoting it
/// keeps the four numbers after it in their places.
bool needsQuotes(std::string_view text) {
    if (text.find('"') != std::string_view::npos) {
        return false;  // cannot be quoted; an answer as typed never has both
    }
    return text.find_first_of(",\r\n\t\x1A") != std::string_view::npos ||
           (!text.empty() && text.front() == ' ');
}

/// A temporary file beside the target, removed again unless it was renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& folder) {
        std::random_device randomSource;
        std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
        constexpr int attempts = 64;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            std::array<char, 16> suffix{};
            std::snprintf(suffix.data(), suffix.size(), "%06x", digits(randomSource));
            path_ = folder / (std::string(".lpdacalc-") + suffix.data() + ".tmp");
            descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ >= 0) {
                return;
            }
            if (errno != EEXIST) {
                failWithSystemError(errno);
            }
        }
        failWithSystemError(EEXIST);
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return descriptor_; }

    void close() {
        const int status = ::close(descriptor_);
        descriptor_ = -1;
        if (status != 0) {
            failWithSystemError(errno);
        }
    }

    void renameTo(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            failWithSystemError(errno);
        }
        renamed_ = true;
    }

  private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    bool renamed_ = false;
};

/// Write permission as the owner's bit says (which stops root as well) and as the system
/// says for this user (which covers files of others and read-only mounts).
bool writable(const std::filesystem::path& path, const struct stat& info) {
    return (info.st_mode & S_IWUSR) != 0 && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

long FileOutput::write(int fileDescriptor, const char* bytes, std::size_t count) {
    return ::write(fileDescriptor, bytes, count);
}

int FileOutput::sync(int fileDescriptor) {
    return ::fsync(fileDescriptor);
}

int failureCodeFor(int systemError) {
    switch (systemError) {
        case ENOSPC:
        case EDQUOT:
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
    if (dataSetName.empty() || dataSetName.find_first_of("*?") != std::string_view::npos) {
        fail(failure_code::badFileName);
    }
    std::string name(dataSetName);
    for (const char c : name) {
        if (isControlCode(static_cast<unsigned char>(c))) {
            fail(failure_code::badFileName);  // a key without a character, say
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

std::string dataSetBytes(const DesignParameters& parameters) {
    std::string bytes;
    if (needsQuotes(parameters.dualBand)) {
        bytes += '"' + parameters.dualBand + '"';
    } else {
        bytes += parameters.dualBand;
    }
    bytes += "\r\n";
    for (const float value : {parameters.lowerMHz, parameters.upperMHz, parameters.shorteningFactor,
                              parameters.spacingFactor}) {
        bytes += plainNumberText(value);
        bytes += "\r\n";
    }
    return bytes;
}

void replaceFile(const std::string& diskName, std::string_view bytes, FileOutput& output) {
    std::filesystem::path target(diskName);
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Replace the file a link names, not the link.
        std::error_code error;
        target = std::filesystem::canonical(target, error);
        if (error) {
            failWithSystemError(error.value());
        }
    }
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (::stat(folder.c_str(), &info) != 0) {
        failWithSystemError(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        failWithSystemError(ENOTDIR);
    }
    if (!writable(folder, info)) {
        fail(failure_code::permissionDenied);
    }
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        failWithSystemError(errno);
    }
    if (exists) {
        if (!S_ISREG(info.st_mode)) {
            failWithSystemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        }
        if (!writable(target, info)) {
            fail(failure_code::permissionDenied);
        }
    }

    TemporaryFile temporary(folder);
    if (exists) {
        // The new file takes the old one's place with its owner and permissions. A change
        // of owner needs privileges; without them the file is the writer's own.
        [[maybe_unused]] const int ownerKept =
            ::fchown(temporary.descriptor(), info.st_uid, info.st_gid);
        if (::fchmod(temporary.descriptor(), info.st_mode & 07777) != 0) {
            failWithSystemError(errno);
        }
    }
    while (!bytes.empty()) {
        const long count = output.write(temporary.descriptor(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithSystemError(errno);
        }
        if (count == 0) {
            fail(failure_code::diskFull);  // nothing more fits
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    // EINVAL: the file system keeps nothing to flush.
    if (output.sync(temporary.descriptor()) != 0 && errno != EINVAL) {
        failWithSystemError(errno);
    }
    temporary.close();
    temporary.renameTo(target);
    // The rename itself reaches the disk with the folder's next flush; try it now.
    FileDescriptor folderDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderDescriptor.get() >= 0) {
        [[maybe_unused]] const int synced = ::fsync(folderDescriptor.get());
    }
}

}  // namespace data_set_io

void readDataSet(const std::string& dataSetName, DesignParameters& parameters) {
    const std::filesystem::path diskPath(data_set_io::diskNameFor(dataSetName));
    // Non-blocking, so that a pipe of that name cannot hold the program.
    data_set_io::FileDescriptor file(::open(diskPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            data_set_io::fail(data_set_io::missingFileCode(diskPath));
        }
        data_set_io::failWithSystemError(errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        data_set_io::failWithSystemError(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        data_set_io::failWithSystemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    data_set_io::DataReader reader(file.get());
    // Each field is set as soon as it is read: a short file leaves the rest as they were.
    parameters.dualBand = data_set_io::readTextItem(reader);
    parameters.lowerMHz = data_set_io::readNumberItem(reader);
    parameters.upperMHz = data_set_io::readNumberItem(reader);
    parameters.shorteningFactor = data_set_io::readNumberItem(reader);
    parameters.spacingFactor = data_set_io::readNumberItem(reader);
}

void writeDataSet(const std::string& dataSetName, const DesignParameters& parameters) {
    data_set_io::FileOutput output;
    data_set_io::replaceFile(data_set_io::diskNameFor(dataSetName),
                             data_set_io::dataSetBytes(parameters), output);
}

void storeCurrentDataSet(DesignParameters& parameters) {
    // A failed read closed its file already when it failed; nothing is left open here.
    parameters.dataSetName = data_set_io::dataSetNameFor(parameters.enteredName);
    writeDataSet(parameters.dataSetName, parameters);
}

}  // namespace lpda
