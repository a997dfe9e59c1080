// The writer and the reader through real files: five generated values are written with
// writeDataSet into a private folder and read back with readDataSet. Whatever the writer
// writes reads back; an answer as a user can type it reads back as typed (unless it holds a
// quote together with a TAB, LF or Ctrl+Z, which the format cannot hold: those characters
// are left out), every number as its seven-digit text; a second store of the same values
// writes the same bytes, and nothing but the data set is left in the folder.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/failure.h"
#include "console/number_text.h"
#include "dataset/data_set_file.h"
#include "dataset/data_set_file_io.h"
#include "design/design_records.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using lpda::fuzz::require;

/// A private folder for the data set, removed when the fuzzer ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "lpda-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// A finite binary32 from any bits: an all-ones exponent is taken as the largest finite one.
float finiteFrom(std::uint32_t bits) {
    if ((bits & 0x7F800000u) == 0x7F800000u) {
        bits &= ~0x00800000u;
    }
    return std::bit_cast<float>(bits);
}

/// What the format keeps of an answer that holds a quote: the characters that cannot stand
/// unquoted are left out, and so are blanks and quotes in front.
std::string keptOfQuoted(std::string_view answer) {
    std::string kept;
    for (const char c : answer) {
        if (std::string_view(",\r\n\t\x1A").find(c) == std::string_view::npos) {
            kept += c;
        }
    }
    const std::size_t start = kept.find_first_not_of(" \"");
    return start == std::string::npos ? std::string() : kept.substr(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider provider(data, size);
    lpda::DesignParameters written;
    // The answer as the form takes it from a typed line, or any text at all.
    const bool typed = provider.ConsumeBool();
    const std::string text = provider.ConsumeRandomLengthString(300);
    written.dualBand = typed ? lpda::textFromLine(text.substr(0, 255)) : text;
    written.lowerMHz = finiteFrom(provider.ConsumeIntegral<std::uint32_t>());
    written.upperMHz = finiteFrom(provider.ConsumeIntegral<std::uint32_t>());
    written.shorteningFactor = finiteFrom(provider.ConsumeIntegral<std::uint32_t>());
    written.spacingFactor = finiteFrom(provider.ConsumeIntegral<std::uint32_t>());

    const std::string name = (scratch().path() / "round.dat").string();
    const fs::path file = scratch().path() / "ROUND.DAT";
    lpda::DesignParameters read;
    try {
        lpda::writeDataSet(name, written);
        lpda::readDataSet(name, read);
    } catch (const lpda::Failure& failure) {
        require(false,
                ("a written data set reads back whole: failure " + std::to_string(failure.code) +
                 ", " + failure.cause)
                    .c_str(),
                input);
    }

    const bool holdsQuote = written.dualBand.find('"') != std::string::npos;
    if (!holdsQuote) {
        require(read.dualBand == written.dualBand, "an answer without a quote reads back as held",
                input);
    } else {
        require(read.dualBand == keptOfQuoted(written.dualBand),
                "an answer with a quote keeps what the format can hold", input);
    }
    if (typed &&
        std::string_view(written.dualBand).find_first_of("\t\n\r\x1A") == std::string::npos) {
        require(read.dualBand == written.dualBand, "a typed answer reads back as typed", input);
    }
    // The last four lines of the file (the answer may hold line ends between its quotes),
    // read as numbers as a typed line would be.
    const std::string first = fileBytes(file);
    const std::string expected = lpda::data_set_io::dataSetBytes(written);
    require(first == expected, "the file holds what was written", input);
    std::vector<float> numbers;
    std::size_t lineEnd = first.size() - 2;
    for (int line = 0; line < 4; ++line) {
        const std::size_t start = first.rfind("\r\n", lineEnd - 1) + 2;
        numbers.insert(numbers.begin(), lpda::numberFromLine(first.substr(start, lineEnd - start)));
        lineEnd = start - 2;
    }
    const std::string numberLines = first.substr(lineEnd);
    require(numbers.size() == 4 && read.lowerMHz == numbers[0] && read.upperMHz == numbers[1] &&
                read.shorteningFactor == numbers[2] && read.spacingFactor == numbers[3],
            "every number reads back as its text", input);

    // Stored again, the values read give the same numbers, and the answer as it came back.
    try {
        lpda::writeDataSet(name, read);
    } catch (const lpda::Failure&) {
        require(false, "the data set can be stored again", input);
    }
    const std::string second = fileBytes(file);
    require(second.ends_with(numberLines), "storing again changes no number", input);
    lpda::DesignParameters again;
    lpda::readDataSet(name, again);
    require(again.dualBand == read.dualBand, "storing again changes the answer no more", input);

    // This run wrote the file itself: no backup, and no temporary file outlives a store.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch().path())) {
        ++entries;
    }
    require(entries == 1, "only the data set is left in the folder", input);
    return 0;
}
