/*
 * Lets a callback fill a temporary file in the target's folder, then flushes, closes and renames
 * it over the target. A failure reported along the way removes the temporary and comes back as
 * text, so the target changes only in the last step.
 */
#include "kurvbild/replace_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "console/file_system.h"
#include "console/unique_file.h"

namespace kurvbild {
namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string describeErrno(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace

std::string replaceFile(const std::filesystem::path& file,
                        const std::function<std::string(std::FILE*)>& write) {
    const std::string cannot = "cannot write " + file.string();
    // A bare name such as "chart.png" has no parent path. The temporary must share the target's
    // folder because a rename cannot cross file systems.
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::filesystem::path temporary;
    const int descriptor = lpda::createUniqueFile(folder, ".kurvbild-", ".part", temporary);
    if (descriptor < 0) {
        return describeErrno(cannot, errno);
    }
    std::unique_ptr<std::FILE, FileClose> out(::fdopen(descriptor, "wb"));
    if (!out) {
        // Saved first, since closing and removing may overwrite errno. A failed fdopen leaves the
        // descriptor for us to close.
        const int error = errno;
        ::close(descriptor);
        lpda::removeFile(temporary);
        return describeErrno(cannot, error);
    }
    const std::string problem = write(out.get());
    // Buffered data may fail only here; ferror also catches an earlier failed write that the
    // callback did not report.
    const bool flushed = std::fflush(out.get()) == 0 && std::ferror(out.get()) == 0;
    const int flushError = errno;
    // release() gives up ownership, else the deleter would close the stream a second time.
    const bool closed = std::fclose(out.release()) == 0;
    const int closeError = errno;
    if (!problem.empty()) {
        lpda::removeFile(temporary);
        return cannot + ": " + problem;
    }
    if (!flushed || !closed) {
        lpda::removeFile(temporary);
        return describeErrno(cannot, flushed ? closeError : flushError);
    }
    // The rename replaces whatever bears the name, a link included, never what a link names.
    if (lpda::replaceByRename(temporary, file) != 0) {
        const int error = errno;
        lpda::removeFile(temporary);
        return describeErrno(cannot, error);
    }
    return {};
}

}  // namespace kurvbild
