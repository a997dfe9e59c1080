/*
 * Puts new contents in a file's place by way of a temporary file in the same folder, and can test
 * beforehand whether that would work. Writing keeps a fixed order: create, let the callback fill
 * the stream, flush, close, rename. A failure reported after creation removes the temporary and
 * becomes the returned text. The test makes the same kind of temporary and deletes it at once.
 */
#include "console/replace_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "console/file_system.h"
#include "console/translation.h"
#include "console/unique_file.h"

namespace lpda {
namespace {

constexpr std::string_view temporaryExtension = ".part";

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string describeErrno(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// A bare name such as "a.txt" has no parent path and gives ".", so the temporary still lies beside
// its target.
std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::string replaceFile(const std::filesystem::path& file, std::string_view temporaryPrefix,
                        const std::function<std::string(std::FILE*)>& write) {
    const std::string cannot = tr("cannot write ") + file.string();
    std::filesystem::path temporary;
    const int descriptor =
        createUniqueFile(folderOf(file), temporaryPrefix, temporaryExtension, temporary);
    if (descriptor < 0) {
        return describeErrno(cannot, errno);
    }
    // Once this succeeds the stream owns the descriptor and fclose closes both; only after a
    // failed fdopen must the descriptor be closed by hand.
    std::unique_ptr<std::FILE, FileClose> out(::fdopen(descriptor, "wb"));
    if (!out) {
        const int error = errno;
        ::close(descriptor);
        lpda::removeFile(temporary);
        return describeErrno(cannot, error);
    }
    const std::string problem = write(out.get());
    const bool flushed = std::fflush(out.get()) == 0 && std::ferror(out.get()) == 0;
    const int flushError = errno;
    // release() keeps FileClose from closing a second time, and closing here lets a late write
    // error show before the rename.
    const bool closed = std::fclose(out.release()) == 0;
    const int closeError = errno;
    if (!problem.empty()) {
        lpda::removeFile(temporary);
        return cannot + ": " + problem;
    }
    if (!flushed || !closed) {
        lpda::removeFile(temporary);
        // The earlier failure is told: when the flush failed, its errno is used even if the close
        // failed too.
        return describeErrno(cannot, flushed ? closeError : flushError);
    }
    // The rename replaces whatever bears the name, a link included, never what a link names.
    if (replaceByRename(temporary, file) != 0) {
        // Kept first, since removing the temporary may change errno.
        const int error = errno;
        lpda::removeFile(temporary);
        return describeErrno(cannot, error);
    }
    return {};
}

std::string replaceableFileProblem(const std::filesystem::path& file,
                                   std::string_view temporaryPrefix) {
    const std::string cannot = tr("cannot write ") + file.string();
    if (file.empty()) {
        return tr("cannot write a file without a name");
    }
    namespace fs = std::filesystem;
    std::error_code error;
    // Looks at the name itself, not through a link. A missing name or a failed look-up skips these
    // checks and leaves the answer to the trial file below.
    const fs::file_status named = fs::symlink_status(file, error);
    if (!error && fs::exists(named) && !fs::is_regular_file(named)) {
        if (!fs::is_symlink(named)) {
            return cannot + ": " +
                   (fs::is_directory(named) ? tr("it is a folder") : tr("it is no file"));
        }
        // A link is replaced by the new file; one to a folder, a device or a pipe was more
        // likely meant to be written through, so it is left alone.
        const fs::file_status target = fs::status(file, error);
        if (!error && fs::exists(target) && !fs::is_regular_file(target)) {
            return cannot + tr(": it is a link to ") +
                   (fs::is_directory(target) ? tr("a folder") : tr("something that is no file"));
        }
    }
    std::filesystem::path temporary;
    const int descriptor =
        createUniqueFile(folderOf(file), temporaryPrefix, temporaryExtension, temporary);
    if (descriptor < 0) {
        return describeErrno(cannot, errno);
    }
    ::close(descriptor);
    lpda::removeFile(temporary);
    return {};
}

}  // namespace lpda
