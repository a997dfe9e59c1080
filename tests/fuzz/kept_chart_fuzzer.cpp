// kurvbild's kept chart on arbitrary bytes. Read as a file's contents, they give a picture
// only when they are exactly what the writer makes of that picture; and a picture made from
// them, of any size up to 40 x 40 and kept under any key, reads back pixel for pixel.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kurvbild/chart_cache.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;

// The key and size of the seeds in the corpus, so that mutations start from files that read.
constexpr std::string_view kKey = "program fuzz\nfont /f.ttf\nfile 1 2 3 4.5\n";
constexpr int kWidth = 13;
constexpr int kHeight = 5;

void checkRead(std::span<const unsigned char> bytes, std::string_view input) {
    const std::optional<kurvbild::ChartPicture> picture =
        kurvbild::decodeChartCache(bytes, kKey, kWidth, kHeight);
    if (!picture) {
        return;
    }
    require(picture->width == kWidth && picture->height == kHeight,
            "a picture read has the size asked for", input);
    const std::vector<unsigned char> again = kurvbild::encodeChartCache(kKey, *picture);
    require(std::vector<unsigned char>(bytes.begin(), bytes.end()) == again,
            "only what the writer makes is read", input);
}

void checkRoundTrip(std::string_view input) {
    if (input.size() < 3) {
        return;
    }
    const int width = 1 + static_cast<unsigned char>(input[0]) % 40;
    const int height = 1 + static_cast<unsigned char>(input[1]) % 40;
    const std::size_t keyLength = static_cast<unsigned char>(input[2]) % 64;
    std::string_view rest = input.substr(3);
    const std::string key(rest.substr(0, keyLength));
    rest.remove_prefix(std::min(keyLength, rest.size()));
    kurvbild::ChartPicture picture(width, height);
    for (std::size_t i = 0; i < picture.bits.size(); ++i) {
        const std::size_t bit = i % (8 * std::max<std::size_t>(rest.size(), 1));
        if (!rest.empty() && ((static_cast<unsigned char>(rest[bit / 8]) >> (bit % 8)) & 1u)) {
            picture.bits[i] = 1;
        }
    }
    const std::vector<unsigned char> kept = kurvbild::encodeChartCache(key, picture);
    const std::optional<kurvbild::ChartPicture> back =
        kurvbild::decodeChartCache(kept, key, width, height);
    require(back && back->bits == picture.bits, "a kept picture reads back unchanged", input);
    require(!kurvbild::decodeChartCache(kept, key + "x", width, height),
            "a picture is read only under its own key", input);
    require(!kurvbild::decodeChartCache(kept, key, width + 1, height),
            "a picture is read only at its own size", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkRead({data, size}, input);
    checkRoundTrip(input);
    return 0;
}
