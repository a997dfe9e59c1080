// The code page 437 conversions on arbitrary bytes: every code page 437 text survives the
// way to UTF-8 and back, and a child's output converts the same however the pipe splits it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using lpda::fuzz::require;

void checkRoundTrip(std::string_view bytes) {
    const std::string utf8 = lpda::utf8FromCp437(bytes);
    require(lpda::cp437FromUtf8(utf8) == bytes, "code page 437 survives UTF-8 and back", bytes);

    lpda::Utf8ToCp437Stream stream;
    std::string streamed;
    stream.feed(utf8, streamed);
    require(streamed == bytes, "the output stream gives back code page 437 texts", bytes);
}

/// The first byte chooses the piece lengths; the rest is the output as the child wrote it.
void checkSplitting(std::string_view input) {
    if (input.empty()) {
        return;
    }
    const auto seed = static_cast<unsigned char>(input.front());
    const std::string_view output = input.substr(1);

    lpda::Utf8ToCp437Stream whole;
    std::string wholeText;
    whole.feed(output, wholeText);

    lpda::Utf8ToCp437Stream pieces;
    std::string piecesText;
    std::size_t at = 0;
    for (unsigned step = 0; at < output.size(); ++step) {
        const std::size_t length = 1 + ((seed >> (step % 8)) & 0x03u);
        pieces.feed(output.substr(at, length), piecesText);
        at += length;
    }
    require(piecesText == wholeText, "the split of the output changes nothing", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkRoundTrip(input);
    checkSplitting(input);
    return 0;
}
