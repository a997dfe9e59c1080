#include "kurvbild/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace kurvbild {
namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string describeErrno(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace

std::string writePng(const ChartPicture& picture, const std::filesystem::path& file) {
    std::vector<png_byte> grey(picture.bits.size());
    for (std::size_t i = 0; i < grey.size(); ++i) {
        grey[i] = picture.bits[i] != 0 ? 255 : 0;
    }
    std::filesystem::path temporary = file;
    temporary += ".part";

    std::unique_ptr<std::FILE, FileClose> out(std::fopen(temporary.string().c_str(), "wb"));
    if (!out) {
        return describeErrno("cannot write " + temporary.string(), errno);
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
    std::error_code ignored;
    if (written == 0) {
        std::filesystem::remove(temporary, ignored);
        return "cannot write " + file.string() + ": " + pngMessage;
    }
    if (!flushed || !closed) {
        std::filesystem::remove(temporary, ignored);
        return describeErrno("cannot write " + file.string(), flushed ? closeError : flushError);
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, file, renameError);
    if (renameError) {
        std::filesystem::remove(temporary, ignored);
        return "cannot write " + file.string() + ": " + renameError.message();
    }
    return {};
}

}  // namespace kurvbild
