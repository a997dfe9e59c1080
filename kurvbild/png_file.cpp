/*
 * Widens the chart's bits to one grey byte per pixel and has libpng encode them into the stream
 * that lpda::replaceFile hands to the callback.
 */
#include "kurvbild/png_file.h"

#include <png.h>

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
        // Stride 0 tells libpng that the rows are packed without gaps, so bits must hold at least
        // width x height entries.
        const int written =
            png_image_write_to_stdio(&image, out, 0, grey.data(), picture.width, nullptr);
        const std::string message = image.message;
        png_image_free(&image);
        // libpng gives 0 on failure. The fallback keeps a failure without a message from giving an
        // empty text, which would pass for success.
        return written != 0 ? std::string() : message.empty() ? "libpng failed" : message;
    });
}

}  // namespace kurvbild
