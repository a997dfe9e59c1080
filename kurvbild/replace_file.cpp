#include "kurvbild/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

namespace kurvbild {
namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string describeErrno(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

/// A name part nobody can guess beforehand.
std::string randomSuffix() {
    static std::random_device randomSource;
    std::uniform_int_distribution<unsigned long long> digits;
    std::array<char, 24> suffix{};
    std::snprintf(suffix.data(), suffix.size(), "%016llx", digits(randomSource));
    return suffix.data();
}

/// A new file of a fresh name in `folder`, created by this call alone: never an existing
/// file, nor one a link of that name points to. The descriptor, or -1 with errno set.
int createTemporary(const std::filesystem::path& folder, std::filesystem::path& path) {
    constexpr int attempts = 64;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        path = folder / (".kurvbild-" + randomSuffix() + ".part");
        const int descriptor =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string replaceFile(const std::filesystem::path& file,
                        const std::function<std::string(std::FILE*)>& write) {
    const std::string cannot = "cannot write " + file.string();
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::filesystem::path temporary;
    const int descriptor = createTemporary(folder, temporary);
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

}  // namespace kurvbild
