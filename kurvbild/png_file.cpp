#include "kurvbild/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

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

std::string writePng(const ChartPicture& picture, const std::filesystem::path& file) {
    std::vector<png_byte> grey(picture.bits.size());
    for (std::size_t i = 0; i < grey.size(); ++i) {
        grey[i] = picture.bits[i] != 0 ? 255 : 0;
    }
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::filesystem::path temporary;
    const int descriptor = createTemporary(folder, temporary);
    if (descriptor < 0) {
        return describeErrno("cannot write " + file.string(), errno);
    }
    std::unique_ptr<std::FILE, FileClose> out(::fdopen(descriptor, "wb"));
    if (!out) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return describeErrno("cannot write " + file.string(), error);
    }
    // libpng's simplified interface reports errors through its result, without long jumps.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_GRAY;
    const int written =
        png_image_write_to_stdio(&image, out.get(), 0, grey.data(), picture.width, nullptr);
    const std::string pngMessage = image.message;
    png_image_free(&image);
    const bool flushed = std::fflush(out.get()) == 0 && std::ferror(out.get()) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(out.release()) == 0;
    const int closeError = errno;
    if (written == 0) {
        ::unlink(temporary.c_str());
        return "cannot write " + file.string() + ": " + pngMessage;
    }
    if (!flushed || !closed) {
        ::unlink(temporary.c_str());
        return describeErrno("cannot write " + file.string(), flushed ? closeError : flushError);
    }
    // The rename replaces whatever bears the name, a link included, never what a link names.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return describeErrno("cannot write " + file.string(), error);
    }
    return {};
}

}  // namespace kurvbild
