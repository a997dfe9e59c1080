#include "kurvbild/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/replace_file.h"

namespace kurvbild {

std::string writePng(const ChartPicture& picture, const std::filesystem::path& file) {
    std::vector<png_byte> grey(picture.bits.size());
    for (std::size_t i = 0; i < grey.size(); ++i) {
        grey[i] = picture.bits[i] != 0 ? 255 : 0;
    }
    return lpda::replaceFile(file, ".kurvbild-", [&](std::FILE* out) -> std::string {
        // libpng's simplified interface reports errors through its result, without long jumps.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(picture.width);
        image.height = static_cast<png_uint_32>(picture.height);
        image.format = PNG_FORMAT_GRAY;
        errno = 0;
        const int written =
            png_image_write_to_stdio(&image, out, 0, grey.data(), picture.width, nullptr);
        const int writeError = errno;
        // libpng says only "Write Error" when the file refuses the bytes: the system's reason
        // (a full disk, say) is what the user can act on.
        const std::string message = std::ferror(out) != 0 && writeError != 0
                                        ? std::string(std::strerror(writeError))
                                        : std::string(image.message);
        png_image_free(&image);
        return written != 0 ? std::string() : message.empty() ? "libpng failed" : message;
    });
}

}  // namespace kurvbild
