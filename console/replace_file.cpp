#include "console/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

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

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::string replaceFile(const std::filesystem::path& file, std::string_view temporaryPrefix,
                        const std::function<std::string(std::FILE*)>& write) {
    const std::string cannot = "cannot write " + file.string();
    std::filesystem::path temporary;
    const int descriptor =
        createUniqueFile(folderOf(file), temporaryPrefix, temporaryExtension, temporary);
    if (descriptor < 0) {
        return describeErrno(cannot, errno);
    }
    std::unique_ptr<std::FILE, FileClose> out(::fdopen(descriptor, "wb"));
    if (!out) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return describeErrno(cannot, error);
    }
    const std::string problem = write(out.get());
    const bool flushed = std::fflush(out.get()) == 0 && std::ferror(out.get()) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(out.release()) == 0;
    const int closeError = errno;
    if (!problem.empty()) {
        ::unlink(temporary.c_str());
        return cannot + ": " + problem;
    }
    if (!flushed || !closed) {
        ::unlink(temporary.c_str());
        return describeErrno(cannot, flushed ? closeError : flushError);
    }
    // The rename replaces whatever bears the name, a link included, never what a link names.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return describeErrno(cannot, error);
    }
    return {};
}

std::string replaceableFileProblem(const std::filesystem::path& file,
                                   std::string_view temporaryPrefix) {
    const std::string cannot = "cannot write " + file.string();
    if (file.empty()) {
        return "cannot write a file without a name";
    }
    struct stat named {};
    if (::lstat(file.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        struct stat target {};
        const bool link = S_ISLNK(named.st_mode);
        if (!link) {
            return cannot + ": " + (S_ISDIR(named.st_mode) ? "it is a folder" : "it is no file");
        }
        // A link is replaced by the new file; one to a folder, a device or a pipe was more
        // likely meant to be written through, so it is left alone.
        if (::stat(file.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
            return cannot + ": it is a link to " +
                   (S_ISDIR(target.st_mode) ? "a folder" : "something that is no file");
        }
    }
    std::filesystem::path temporary;
    const int descriptor =
        createUniqueFile(folderOf(file), temporaryPrefix, temporaryExtension, temporary);
    if (descriptor < 0) {
        return describeErrno(cannot, errno);
    }
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return {};
}

}  // namespace lpda
